/*
 * Words the transfer status line from a translated text, a gap and an optional speed.
 */
#include "back/TransferText.h"

#include "back/TextMgr.h"
#include "widgets/DblValidator.h"

const TransferText TransferText::print{TextId{200}, " "};
const TransferText TransferText::firmware{TextId{201}, ""};

QString TransferText::speedText(float speed)
{
    // Written as a negation so that NaN gives no text either.
    if (!(speed > 0.0f))
        return QString();
    return QStringLiteral("(%1KB/S)").arg(DblValidator::fieldText(speed, 1));
}

QString TransferText::status(float speed) const
{
    return TextMgr::ts(text) + QLatin1String(gap) + speedText(speed);
}

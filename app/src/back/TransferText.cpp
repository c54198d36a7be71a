#include "back/TransferText.h"

#include "back/TextMgr.h"

const TransferText TransferText::print{TextId{200}, " "};
const TransferText TransferText::firmware{TextId{201}, ""};

QString TransferText::speedText(float speed)
{
    if (!(speed > 0.0f))
        return QString();
    return QStringLiteral("(%1KB/S)").arg(QString::number(double(speed), 'f', 1));
}

QString TransferText::status(float speed) const
{
    return TextMgr::ts(text) + QLatin1String(gap) + speedText(speed);
}

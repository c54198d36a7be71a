#include "widgets/IpValidator.h"

IpValidator::IpValidator(int bottom, int top, QObject* parent) : IntValidator(bottom, top, parent) {}

// The toolkit's integer validation lets a number above the top pass as unfinished while it
// has no more digits than the top (256 for 255), so the field refuses it here: no digit
// added to such a number could ever bring it back into range.
//
// A digit of another script (typed under Arabic or Persian, or pasted) is written as its ASCII
// digit, as an address is written in every language.
QValidator::State IpValidator::validate(QString& input, int& pos) const
{
    const QString plain = NumberRule::plain(input);
    if (plain != input) {
        pos = NumberRule::plain(input.left(pos)).size();
        input = plain;
    }
    for (const QChar c : input) {
        if (!c.isDigit())
            return Invalid;
    }
    bool ok = false;
    const qlonglong value = input.toLongLong(&ok, 10);
    if (ok && value > top())
        return Invalid;
    return QIntValidator::validate(input, pos);
}

void IpValidator::fixup(QString& input) const
{
    if (input.trimmed().isEmpty())
        input = text(bottom());
    else
        IntValidator::fixup(input);
}

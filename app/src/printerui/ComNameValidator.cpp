#include "printerui/ComNameValidator.h"

QValidator::State _ComNameValidator::validate(QString& input, int&) const
{
    return input.toUtf8().size() > 32 || !commandChars(input).isEmpty() ? Invalid : Acceptable;
}

QList<QChar> _ComNameValidator::commandChars(const QString& name)
{
    QList<QChar> found;
    for (QChar c : name)
        if ((c == QLatin1Char(';') || c.unicode() < 0x20 || c.unicode() == 0x7f) && !found.contains(c))
            found << c;
    return found;
}

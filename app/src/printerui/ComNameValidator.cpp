#include "printerui/ComNameValidator.h"

#include "ComText.h"

QValidator::State _ComNameValidator::validate(QString& input, int&) const
{
    return input.toUtf8().size() > 32 || !commandChars(input).isEmpty() ? Invalid : Acceptable;
}

QList<QChar> _ComNameValidator::commandChars(const QString& name)
{
    QList<QChar> found;
    // Beyond ASCII every byte of a character's UTF-8 is one the printer reads as text.
    for (QChar c : name)
        if (c.unicode() < 0x80 && com::is_command_char(static_cast<unsigned char>(c.unicode())) && !found.contains(c))
            found << c;
    return found;
}

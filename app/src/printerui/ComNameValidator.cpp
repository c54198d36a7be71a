#include "printerui/ComNameValidator.h"

#include <algorithm>

QValidator::State _ComNameValidator::validate(QString& input, int&) const
{
    if (input.toUtf8().size() > 32 || input.contains(QLatin1Char(';')))
        return Invalid;
    const bool control = std::any_of(input.cbegin(), input.cend(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7f;
    });
    return control ? Invalid : Acceptable;
}

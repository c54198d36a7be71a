#pragma once

#include <QList>
#include <QValidator>

// What may be typed as a printer's name: at most 32 bytes in UTF-8 and no character the
// printer's link would refuse because the printer reads it as more than a name (";", "*",
// "(", ")" and the control characters: a pasted line break or tab would end or break the
// command line).
class _ComNameValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;

    // The characters of `name` a printer would read as more than a name, by the link's own
    // rule, each once, in the order they come.
    static QList<QChar> commandChars(const QString& name);
};

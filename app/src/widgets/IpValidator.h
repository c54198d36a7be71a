#pragma once

#include "widgets/IntValidator.h"

// One number field of an address or port: digits only, so that signs, blanks and
// separators never enter the field, and nothing above the top while typing.
class IpValidator : public IntValidator
{
    Q_OBJECT

public:
    IpValidator(int bottom, int top, QObject* parent);

    State validate(QString& input, int& pos) const override;
    // A part left empty is the address's 0, and shows it.
    void fixup(QString& input) const override;
};

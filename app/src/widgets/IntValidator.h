#pragma once

#include <QIntValidator>

// An integer validator that corrects what it cannot accept: a line edit that loses the
// focus, or gets Return, with a text out of range or no number at all is given the nearest
// bound (0, clamped, for a text that is no number) instead of keeping a text it refuses.
class IntValidator : public QIntValidator
{
    Q_OBJECT

public:
    IntValidator(int bottom, int top, QObject* parent);

    void fixup(QString& input) const override;
};

#pragma once

#include <QIntValidator>

// An integer validator that corrects what it cannot accept: a line edit that loses the
// focus, or gets Return, with a text out of range or no number at all is given the nearest
// bound (0, clamped, for a text that is no number) instead of keeping a text it refuses.
//
// Texts are read and written in the validator's own locale only (without group
// separators), so that what passes the check is the number the field's owner reads back:
// "1,000" under English or "1.000" under German never enters a field to be read as 1.
class IntValidator : public QIntValidator
{
    Q_OBJECT

public:
    IntValidator(int bottom, int top, QObject* parent);

    void fixup(QString& input) const override;

    // A number in the validator's locale, and back; a text that is no number reads as 0.
    QString text(int value) const;
    int value(const QString& text) const;
};

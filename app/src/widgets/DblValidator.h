#pragma once

#include <QDoubleValidator>

// A decimal validator that corrects what it cannot accept: a line edit that loses the
// focus, or gets Return, with a text out of range or no number at all is given the nearest
// requested bound, written with the validator's decimals.
//
// Texts are read and written in the validator's own locale only (without group
// separators), so that what passes the check is the number the field's owner reads back:
// "12,5" under German is 12.5, never 0 or 125.
class DblValidator : public QDoubleValidator
{
    Q_OBJECT

public:
    explicit DblValidator(QObject* parent = nullptr);

    // The base's range is widened by a hundredth of the last shown digit, so that the bounds
    // themselves, written with `decimals` decimals, pass its check.
    void setRange(double bottom, double top, int decimals = 0) override;
    void fixup(QString& input) const override;

    // A number in the validator's locale with its decimals, and back; a text that is no
    // number reads as 0.
    QString text(double value) const;
    double value(const QString& text) const;

private:
    double m_bottom = 0.0;
    double m_top = 0.0;
};

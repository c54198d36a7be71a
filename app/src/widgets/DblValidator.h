#pragma once

#include <QDoubleValidator>

// A decimal validator that corrects what it cannot accept: a line edit that loses the
// focus, or gets Return, with a text out of range or no number at all is given the nearest
// requested bound, written with the validator's decimals.
//
// Texts are read and written in the validator's own locale only (without group
// separators), so that what passes the check is the number the field's owner reads back:
// "12,5" under German is 12.5, never 0 or 125. A dot is the decimal point in every locale,
// as on a number pad and in every printer's documentation: "12.5" under German becomes
// "12,5" as it is typed.
class DblValidator : public QDoubleValidator
{
    Q_OBJECT

public:
    explicit DblValidator(QObject* parent = nullptr);

    // The base's range is widened by a hundredth of the last shown digit, so that the bounds
    // themselves, written with `decimals` decimals, pass its check.
    void setRange(double bottom, double top, int decimals = 0) override;
    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

    // A number in the validator's locale with its decimals, and back; a text that is no
    // number reads as 0.
    QString text(double value) const;
    double value(const QString& text) const;
    // A number as the fields write it, for the lists, labels and messages beside them: in
    // the default locale, with `decimals` decimals and no group separators.
    static QString fieldText(double value, int decimals);
    // The same for a number no field rounded (read from a file or a printer, or worked out):
    // with the decimals it needs, up to six significant digits.
    static QString fieldText(double value);

    // Turns every dot of `text` from `from` on, up to `length` characters (all when
    // negative), into the decimal point of `locale`. Fields without group separators never
    // mean a dot as one.
    static void dotAsDecimalPoint(QString& text, const QLocale& locale, int from = 0, int length = -1);

private:
    double m_bottom = 0.0;
    double m_top = 0.0;
};

#pragma once

#include <QLocale>
#include <QString>

// How every number field of the program reads what is typed, and the message that refuses
// what it cannot take.
//
// An entry reads as its locale writes numbers: the locale's decimal mark, and thousands
// grouped by the locale's mark in groups of three ("1.000" is a thousand under German, one
// under English). A dot or comma the locale does not read that way is a decimal mark where
// it can be nothing else ("0,2" under English, "0.2" under German): a single mark, not
// followed by exactly three digits after a lone group. Where the locale groups with neither
// ("1.000" under French), such an entry could mean two numbers and is refused, naming both.
// The number is rounded to the field's decimals, half away from zero, before it is held
// against the range, so that what is taken is what the field shows; out of range is refused,
// never replaced by a bound.
class NumberRule
{
public:
    enum Reading { Number, Empty, NotNumber, TwoMeanings, Below, Above };
    struct Entry
    {
        Reading reading;
        // The entry's number, rounded; meaningful for Number, Below and Above.
        double value;
        // The second meaning of a TwoMeanings entry (the first is `value`).
        double other;
    };

    NumberRule(const QLocale& locale, double bottom, double top, int decimals);

    // `unit` follows every number of a message; `note`, a sentence, follows the range where
    // the range depends on something the field does not show.
    void setUnit(const QString& unit) { m_unit = unit; }
    void setNote(const QString& note) { m_note = note; }

    Entry read(const QString& text) const;
    // The message that refuses `text`; empty when `text` reads as a number in range.
    QString refusal(const QString& text) const;
    // For a field that corrects an entry instead of refusing it: the number in range nearest
    // to what `text` says. A number beyond a bound is that bound; what is no number, the bottom.
    double nearest(const QString& text) const;
    // A number as the field writes it: the locale's decimal mark, the field's decimals and
    // no group marks, so that it reads back as the same number.
    QString text(double value) const;

    // The number `body` (no sign, no spaces) writes as `locale` reads numbers, or as a
    // decimal with its only dot or comma as the decimal mark; see the class.
    static Reading readUnsigned(const QString& body, const QLocale& locale, double& value, double& other);

private:
    double rounded(double value) const;

    QLocale m_locale;
    double m_bottom;
    double m_top;
    int m_decimals;
    QString m_unit;
    QString m_note;
};

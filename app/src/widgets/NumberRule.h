#pragma once

#include <QLocale>
#include <QString>

// How every number field of the program reads what is typed, and the message that refuses
// what it cannot take.
//
// An entry reads only as its locale writes numbers: the locale's decimal mark, and thousands
// grouped by the locale's mark in groups of three ("1.000" is a thousand under German, one under
// English). A digit is read as the digit it stands for in whatever script it is typed or pasted
// (the locale's own, ASCII as most keyboards type them, Arabic-Indic as older Persian keyboards
// do), also mixed in one number. Where the locale's marks are neither dot nor comma (Arabic,
// Persian), a dot is read for the decimal mark, which a keyboard of ASCII digits types there;
// signs are the locale's, ASCII or the minus sign. Any other dot or comma is refused, never
// guessed at: "2,10" under English could be 2.1 or 210, and a printer would be sent whichever
// the guess made of it. An entry that would read with its one dot or comma as the decimal mark
// is refused naming the locale's mark. A whole-number field refuses a fraction ("210.9"), which it could only send
// rounded; a decimal field rounds the number to its decimals, half away from zero, and shows
// it so, before the range is held against it. Out of range is refused, never replaced by a
// bound.
class NumberRule
{
public:
    // OtherMark: a number with a dot or comma the locale does not write there. Fraction: a
    // number with a fraction, for a whole-number field.
    enum Reading { Number, Empty, NotNumber, OtherMark, Fraction, Below, Above };
    struct Entry
    {
        Reading reading;
        // The entry's number, rounded; meaningful for Number, Below and Above, and unrounded
        // for Fraction.
        double value;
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
    // A number as the field writes it: the locale's digits and decimal mark, the field's
    // decimals and no group marks, so that it reads back as the same number.
    QString text(double value) const;
    // `text` with every decimal digit, of whatever script, as its ASCII digit, and without the
    // marks right-to-left text carries for its direction.
    static QString plain(const QString& text);

private:
    // The number `body` (no sign, no spaces, ASCII digits) writes as `locale` reads numbers;
    // see the class.
    static Reading readUnsigned(const QString& body, const QLocale& locale, double& value);
    double rounded(double value) const;
    // How many decimals the entry was typed with, at most the field's own.
    int typedDecimals(const QString& text) const;

    QLocale m_locale;
    double m_bottom;
    double m_top;
    int m_decimals;
    QString m_unit;
    QString m_note;
};

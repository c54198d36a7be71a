// The one reading of every number field: only the locale's marks; a dot or comma the locale
// does not write there is refused naming the locale's decimal mark, a whole-number field
// refuses a fraction, and a decimal field rounds to its decimals before the range is held
// against the number.
#include "WidgetsTestApp.h"

#include "../LocaleScope.h"

#include "widgets/ClampSpin.h"
#include "widgets/DblValidator.h"
#include "widgets/IntValidator.h"
#include "widgets/NumberRule.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <string>

TEST(NumberRule, ReadsEveryEntryAsItsLocaleMeansIt)
{
    widgetsApp();
    const QLocale c = QLocale::c(), german(QLocale::German, QLocale::Germany),
                  french(QLocale::French, QLocale::France), swiss(QLocale::German, QLocale::Switzerland),
                  arabic(QLocale::Arabic, QLocale::Egypt), persian(QLocale::Persian, QLocale::Iran),
                  bengali(QLocale::Bengali, QLocale::Bangladesh), marathi(QLocale::Marathi, QLocale::India),
                  swedish(QLocale::Swedish, QLocale::Sweden);
    constexpr double none = NAN;
    const struct Row
    {
        const QLocale& locale;
        const char* typed;
        NumberRule::Reading reading;
        double value;
    } rows[] = {
        {c, "0.2", NumberRule::Number, 0.2},
        {c, "0,2", NumberRule::OtherMark, none},      // a comma that cannot group
        {c, "2,10", NumberRule::OtherMark, none},     // 2.1 or 210: never guessed
        {c, "21,0", NumberRule::OtherMark, none},
        {c, "1.000", NumberRule::Number, 1.0},
        {c, "1,000", NumberRule::Number, 1000.0},
        {c, "0,200", NumberRule::OtherMark, none},    // no group of thousands starts with a zero
        {c, "12,345.5", NumberRule::Number, 12345.5},
        {c, "1,2,3", NumberRule::NotNumber, none},
        {c, "1.000,5", NumberRule::NotNumber, none},  // marks the locale does not write so
        {c, "-7.5", NumberRule::Number, -7.5},
        {c, "2e3", NumberRule::NotNumber, none},
        {c, "2.1e2", NumberRule::NotNumber, none},
        {c, "+210", NumberRule::Number, 210.0},
        {c, "0210", NumberRule::Number, 210.0},
        {c, " 20 ", NumberRule::Number, 20.0},
        {c, "", NumberRule::Empty, none},
        {german, "0,2", NumberRule::Number, 0.2},
        {german, "0.2", NumberRule::OtherMark, none}, // a dot that cannot group
        {german, "21,0", NumberRule::Number, 21.0},
        {german, "210.9", NumberRule::OtherMark, none},
        {german, "2,1e2", NumberRule::NotNumber, none},
        {german, "1.000", NumberRule::Number, 1000.0},
        {german, "1,000", NumberRule::Number, 1.0},
        {german, "1.500,25", NumberRule::Number, 1500.25},
        {german, "1.2.3", NumberRule::NotNumber, none},
        {french, "0,2", NumberRule::Number, 0.2},
        {french, "0.2", NumberRule::OtherMark, none},
        {french, "1.000", NumberRule::OtherMark, none}, // French groups with a space
        {swiss, "1,000", NumberRule::OtherMark, none},
        {swiss, "1.000", NumberRule::Number, 1.0},
        // Locales with digits of their own take them and ASCII digits, also mixed.
        {arabic, "١٢٫٥", NumberRule::Number, 12.5},
        {arabic, "12٫5", NumberRule::Number, 12.5},
        {arabic, "١٢٫5", NumberRule::Number, 12.5},
        {arabic, "١٬٠٠٠", NumberRule::Number, 1000.0},
        {arabic, "1٬000.5", NumberRule::Number, 1000.5},
        // A dot is no mark of Arabic: the decimal mark, as a keyboard of ASCII digits types it.
        {arabic, "12.5", NumberRule::Number, 12.5},
        {arabic, "12,5", NumberRule::OtherMark, none},
        {arabic, "١٬٠٠", NumberRule::NotNumber, none},
        {arabic, "-١٢", NumberRule::Number, -12.0},
        {arabic, "؜-١٢", NumberRule::Number, -12.0}, // the sign as right-to-left text writes it
        {arabic, "۱۲", NumberRule::Number, 12.0},           // Persian digits, which look like Arabic's
        {arabic, "٢٫١e٢", NumberRule::NotNumber, none},
        {persian, "۱۲٫۵", NumberRule::Number, 12.5},
        {persian, "12.5", NumberRule::Number, 12.5},
        // Arabic-Indic digits, as older Persian keyboards type them, alone and mixed with the
        // locale's and ASCII digits, as pasted text may be.
        {persian, "١٢", NumberRule::Number, 12.0},
        {persian, "١۲٫۵", NumberRule::Number, 12.5},
        {persian, "1٢", NumberRule::Number, 12.0},
        {persian, "۱٬٠٠0", NumberRule::Number, 1000.0},
        {bengali, "১২.৫", NumberRule::Number, 12.5},
        {bengali, "১,০০০", NumberRule::Number, 1000.0},
        {bengali, "১২,৫", NumberRule::OtherMark, none},
        {marathi, "१२.५", NumberRule::Number, 12.5},
        {marathi, "12.5", NumberRule::Number, 12.5},
        {swedish, "−12,5", NumberRule::Number, -12.5},           // Swedish writes the minus sign
        {swedish, "-12,5", NumberRule::Number, -12.5},
        // Digits of any script, in a locale of other digits: full-width, Myanmar, Bengali, and
        // one beyond 16 bits (mathematical bold), with the locale's marks.
        {c, "١٢", NumberRule::Number, 12.0},
        {c, "１２.５", NumberRule::Number, 12.5},
        {c, "၁,၀၀၀", NumberRule::Number, 1000.0},
        {german, "১,৫", NumberRule::Number, 1.5},
        {c, "𝟏𝟐", NumberRule::Number, 12.0},
        {c, "1²", NumberRule::NotNumber, none},              // a superscript is no decimal digit
        {c, "١٢,٥", NumberRule::OtherMark, none},            // marks are still the locale's
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.typed) + " in " + r.locale.name().toStdString());
        const NumberRule rule(r.locale, -1e9, 1e9, 3);
        const NumberRule::Entry e = rule.read(QString::fromUtf8(r.typed));
        EXPECT_EQ(e.reading, r.reading);
        if (!std::isnan(r.value)) {
            EXPECT_DOUBLE_EQ(e.value, r.value);
        }
    }
}

TEST(NumberRule, RefusalNamesTheRangeAndTheDecimalMarkOfAnEntryInAnotherForm)
{
    widgetsApp();
    NumberRule rule(QLocale(QLocale::French, QLocale::France), 0, 300, 1);
    rule.setUnit(QStringLiteral("mm"));
    EXPECT_EQ(rule.refusal(QStringLiteral("1.000")),
              QStringLiteral("\"1.000\" is not a number: numbers here take \",\" as the decimal mark. "
                             "Enter a number from 0,0mm to 300,0mm."));
    rule.setNote(QStringLiteral("The top sets it."));
    EXPECT_EQ(rule.refusal(QStringLiteral("300,06")),
              QStringLiteral("300,1mm is above the limit of 300,0mm. Enter a number from 0,0mm to 300,0mm. The top sets it."));
    EXPECT_EQ(rule.refusal(QStringLiteral("300,04")), QString()) << "rounded to the field's decimals first";
    const NumberRule whole(QLocale::c(), 1, 663, 0);
    EXPECT_EQ(whole.refusal(QStringLiteral("664")),
              QStringLiteral("664 is above the limit of 663. Enter a whole number from 1 to 663."));
    EXPECT_EQ(whole.refusal(QStringLiteral(" 210.9 ")),
              QStringLiteral("\"210.9\" is not a whole number. Enter a whole number from 1 to 663."));
    // The range in the form the field takes, also for an entry in digits of another script.
    NumberRule arabic(QLocale(QLocale::Arabic, QLocale::Egypt), -9999, 9999, 2);
    arabic.setUnit(QStringLiteral("mm"));
    const QString range = QString::fromUtf8("Enter a number from -٩٩٩٩٫٠٠mm to "
                                            "٩٩٩٩٫٠٠mm.");
    // Typed in ASCII or Persian digits, the number is told in the field's own, with the decimals typed.
    for (const char* typed : {"99999", "۹۹۹۹۹"}) {
        EXPECT_EQ(arabic.refusal(QString::fromUtf8(typed)),
                  QString::fromUtf8("٩٩٩٩٩mm is above the limit of "
                                    "٩٩٩٩٫٠٠mm. ")
                      + range)
            << typed;
    }
    EXPECT_EQ(arabic.refusal(QStringLiteral("12,5")),
              QString::fromUtf8("\"12,5\" is not a number: numbers here take \"٫\" as the decimal mark. ") + range);
}

// A whole-number field takes a number only as typed: a fraction would be sent rounded, so it is
// refused, also where rounding would bring it into range; a field that corrects its entries
// takes the whole number in range nearest to it, which it then shows.
TEST(NumberRule, AWholeNumberFieldRefusesAFraction)
{
    widgetsApp();
    const QLocale english(QLocale::English), german(QLocale::German);
    const struct Row
    {
        const QLocale& locale;
        const char* typed;
        NumberRule::Reading reading;
        double nearest;
    } rows[] = {
        {english, "210.0", NumberRule::Number, 210},   {english, "210.9", NumberRule::Fraction, 211},
        {english, "-0.5", NumberRule::Fraction, 0},    {english, "300.4", NumberRule::Fraction, 300},
        {english, "1,000.5", NumberRule::Fraction, 300}, {german, "210,00", NumberRule::Number, 210},
        {german, "210,9", NumberRule::Fraction, 211},  {german, "0,5", NumberRule::Fraction, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.typed) + " in " + r.locale.name().toStdString());
        const NumberRule rule(r.locale, 0, 300, 0);
        EXPECT_EQ(rule.read(QString::fromUtf8(r.typed)).reading, r.reading);
        EXPECT_DOUBLE_EQ(rule.nearest(QString::fromUtf8(r.typed)), r.nearest);
    }
}

namespace {

// `shown` with every digit an ASCII digit and the sign a hyphen, as a keyboard of ASCII digits
// types it.
QString asTyped(const QString& shown, const QLocale& locale)
{
    QString typed;
    for (const QChar c : shown)
        typed += c.isDigit() ? QChar('0' + c.digitValue()) : c == locale.negativeSign() ? QChar('-') : c;
    return typed;
}

// `shown` with every digit in the digits of another script than the locale's: Arabic-Indic, or
// for a locale that writes those, Persian, as a keyboard or a pasted text of that script gives it.
QString inOtherDigits(const QString& shown, const QLocale& locale)
{
    const ushort zero = locale.zeroDigit().unicode() == 0x0660 ? 0x06F0 : 0x0660;
    QString typed;
    for (const QChar c : shown)
        typed += c.isDigit() ? QChar(ushort(zero + c.digitValue())) : c;
    return typed;
}

// A kind of number field under the default locale: what it shows for a value, and what it
// takes of an entry and shows then; NaN for an entry it refuses.
struct FieldKind
{
    const char* name;
    double value;
    std::function<QString(double)> show;
    std::function<double(QString&)> take;
    // The refusal of `typed`.
    std::function<QString(const QString&)> refusal;
    double bottom, top;
};

// An entry a line edit with `validator` takes, written as the field then shows it.
template <class Validator>
double takenBy(const Validator& validator, QString& text)
{
    int pos = 0;
    if (validator.validate(text, pos) != QValidator::Acceptable)
        validator.fixup(text);
    if (validator.validate(text, pos) != QValidator::Acceptable)
        return NAN;
    return validator.value(text);
}

double takenBy(ClampSpin& spin, QString& text)
{
    QString entry = text + spin.suffix();
    int pos = 0;
    if (spin.validate(entry, pos) != QValidator::Acceptable)
        return NAN;
    spin.fixup(entry);
    text = entry.chopped(spin.suffix().size());
    return spin.valueFromText(entry);
}

// Whether `text` has a digit that is not ASCII.
bool ownDigits(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit() && c.unicode() > '9'; });
}

} // namespace

// Every locale the toolkit knows, with every kind of field: a decimal, a whole number, one with
// a unit and one with a sign. Each shows a value as its locale writes numbers, reads its own
// text back as that value, and takes the value typed in ASCII digits or in the digits of another
// script, showing it as its own;
// a number out of range is refused naming the range in the field's own writing. The locales
// whose digits or marks are not ASCII, which every field once refused, are listed.
TEST(NumberRule, EveryLocaleReadsWhatItsFieldsShowAndAsciiDigits)
{
    widgetsApp();
    ClampSpin spin;
    spin.init(-9999, 9999, 1, 2, QStringLiteral("mm"));
    QMap<QString, QStringList> ownWriting;
    const QList<QLocale> locales = QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyCountry);
    for (const QLocale& locale : locales) {
        SCOPED_TRACE(locale.name().toStdString());
        const LocaleScope scope(locale);
        DblValidator decimal;
        decimal.setRange(-9999, 9999, 2);
        const IntValidator whole(0, 65535, nullptr);
        spin.setLocale(locale);
        const FieldKind kinds[] = {
            {"decimal", 1234.56, [&](double v) { return decimal.text(v); },
             [&](QString& t) { return takenBy(decimal, t); }, [&](const QString& t) { return decimal.refusal(t); },
             -9999, 9999},
            {"whole", 4321, [&](double v) { return whole.text(int(v)); }, [&](QString& t) { return takenBy(whole, t); },
             [&](const QString& t) { return whole.refusal(t); }, 0, 65535},
            {"with a unit", 1234.56,
             [&](double v) {
                 spin.setValue(v);
                 return spin.findChild<QLineEdit*>()->text().chopped(2);
             },
             [&](QString& t) { return takenBy(spin, t); },
             [&](const QString& t) {
                 spin.findChild<QLineEdit*>()->setText(t);
                 return spin.refusal();
             },
             -9999, 9999},
            {"with a sign", -987.65, [&](double v) { return decimal.text(v); },
             [&](QString& t) { return takenBy(decimal, t); }, [&](const QString& t) { return decimal.refusal(t); },
             -9999, 9999},
        };
        for (const FieldKind& k : kinds) {
            SCOPED_TRACE(k.name);
            const QString shown = k.show(k.value);
            const QString own = QLocale().toString(k.value, 'f', k.value == std::trunc(k.value) ? 0 : 2);
            EXPECT_EQ(shown, QString(own).remove(QLocale().groupSeparator())) << "written as the locale writes it";
            QString readBack = shown;
            EXPECT_DOUBLE_EQ(k.take(readBack), k.value) << shown.toStdString();
            EXPECT_EQ(readBack, shown);
            QString typed = asTyped(shown, locale);
            EXPECT_DOUBLE_EQ(k.take(typed), k.value) << asTyped(shown, locale).toStdString();
            EXPECT_EQ(typed, shown) << "shown in the field's own writing once taken";
            QString other = inOtherDigits(shown, locale);
            EXPECT_DOUBLE_EQ(k.take(other), k.value) << inOtherDigits(shown, locale).toStdString();
            EXPECT_EQ(other, shown) << "digits of another script shown in the field's own once taken";
            const QString refused = k.refusal(QStringLiteral("99999"));
            EXPECT_TRUE(refused.contains(k.show(k.bottom)) && refused.contains(k.show(k.top))) << refused.toStdString();
            if (ownDigits(shown)) {
                EXPECT_FALSE(refused.contains(QRegularExpression(QStringLiteral("[0-9]"))))
                    << "no digit of another writing: " << refused.toStdString();
            }
        }
        const QString writing = decimal.text(-1234.56);
        if (ownDigits(writing))
            ownWriting[writing] << locale.name();
    }
    EXPECT_GT(locales.size(), 500);
    QStringList listed;
    for (auto it = ownWriting.cbegin(); it != ownWriting.cend(); ++it) {
        std::cout << "own digits, -1234.56 written " << it.key().toStdString() << ": "
                  << it.value().join(QLatin1Char(' ')).toStdString() << std::endl;
        listed += it.value();
    }
    for (const char* named : {"ar_EG", "fa_IR", "ps_AF", "bn_BD", "mr_IN"})
        EXPECT_TRUE(listed.contains(QLatin1String(named))) << named;
}

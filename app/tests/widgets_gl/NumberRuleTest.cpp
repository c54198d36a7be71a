// The one reading of every number field: only the locale's marks; a dot or comma the locale
// does not write there is refused naming the locale's decimal mark, a whole-number field
// refuses a fraction, and a decimal field rounds to its decimals before the range is held
// against the number.
#include "WidgetsTestApp.h"

#include "widgets/NumberRule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

TEST(NumberRule, ReadsEveryEntryAsItsLocaleMeansIt)
{
    widgetsApp();
    const QLocale c = QLocale::c(), german(QLocale::German, QLocale::Germany),
                  french(QLocale::French, QLocale::France), swiss(QLocale::German, QLocale::Switzerland);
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
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.typed) + " in " + r.locale.name().toStdString());
        const NumberRule rule(r.locale, -1e9, 1e9, 3);
        const NumberRule::Entry e = rule.read(QString::fromUtf8(r.typed));
        EXPECT_EQ(e.reading, r.reading);
        if (!std::isnan(r.value))
            EXPECT_DOUBLE_EQ(e.value, r.value);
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

// The one reading of every number field: the locale's marks first, then a dot or comma that
// can be nothing but a decimal mark; an entry that could mean two numbers is refused, naming
// both, and a number is rounded to the field's decimals before the range is held against it.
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
        {c, "0,2", NumberRule::Number, 0.2},          // a comma that cannot group
        {c, "1.000", NumberRule::Number, 1.0},
        {c, "1,000", NumberRule::Number, 1000.0},
        {c, "0,200", NumberRule::Number, 0.2},        // no group of thousands starts with a zero
        {c, "12,345.5", NumberRule::Number, 12345.5},
        {c, "1,2,3", NumberRule::NotNumber, none},
        {c, "1.000,5", NumberRule::NotNumber, none},  // marks the locale does not write so
        {c, "-7.5", NumberRule::Number, -7.5},
        {c, "2e3", NumberRule::NotNumber, none},
        {c, " 20 ", NumberRule::Number, 20.0},
        {c, "", NumberRule::Empty, none},
        {german, "0,2", NumberRule::Number, 0.2},
        {german, "0.2", NumberRule::Number, 0.2},     // a dot that cannot group
        {german, "1.000", NumberRule::Number, 1000.0},
        {german, "1,000", NumberRule::Number, 1.0},
        {german, "1.500,25", NumberRule::Number, 1500.25},
        {german, "1.2.3", NumberRule::NotNumber, none},
        {french, "0,2", NumberRule::Number, 0.2},
        {french, "0.2", NumberRule::Number, 0.2},
        {french, "1.000", NumberRule::TwoMeanings, 1000.0}, // French groups with a space
        {swiss, "1,000", NumberRule::TwoMeanings, 1000.0},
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

TEST(NumberRule, RefusalNamesTheRangeAndBothMeaningsOfAnUnclearEntry)
{
    widgetsApp();
    NumberRule rule(QLocale(QLocale::French, QLocale::France), 0, 300, 1);
    rule.setUnit(QStringLiteral("mm"));
    EXPECT_EQ(rule.refusal(QStringLiteral("1.000")),
              QStringLiteral("\"1.000\" could mean 1000 or 1,000. Enter it without a thousands mark. Enter a number "
                             "from 0,0mm to 300,0mm."));
    rule.setNote(QStringLiteral("The top sets it."));
    EXPECT_EQ(rule.refusal(QStringLiteral("300,06")),
              QStringLiteral("300,1mm is above the limit of 300,0mm. Enter a number from 0,0mm to 300,0mm. The top sets it."));
    EXPECT_EQ(rule.refusal(QStringLiteral("300,04")), QString()) << "rounded to the field's decimals first";
    const NumberRule whole(QLocale::c(), 1, 663, 0);
    EXPECT_EQ(whole.refusal(QStringLiteral("664")),
              QStringLiteral("664 is above the limit of 663. Enter a whole number from 1 to 663."));
}

#include "NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <clocale>
#include <cstring>
#include <random>
#include <string>

using graph::NumberText;

namespace
{

void expectSameAsStrtod(const std::string& text)
{
    char* expectedEnd = nullptr;
    const double expected = std::strtod(text.c_str(), &expectedEnd);
    const char* end = nullptr;
    const double actual = NumberText::toDouble(text.c_str(), &end);
    // NaN equals nothing, itself included, so for it another NaN is enough. Other values are
    // compared byte by byte, which also tells -0 from 0 where == would not.
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << text;
    else
        EXPECT_EQ(std::memcmp(&expected, &actual, sizeof actual), 0)
            << text << ": " << expected << " vs " << actual;
    EXPECT_EQ(end, expectedEnd) << text;
}

} // namespace

TEST(NumberText, GivesWhatTheCLibraryGives)
{
    // 9007199254740993 is 2^53 + 1, which no double can hold, so it shows how a tie is rounded.
    // 2.2250738585072014e-308 is the smallest normal double and 1.7976931348623157e308 the largest
    // finite one.
    const char* cases[] = {"0",
                           "-0",
                           "12",
                           "-.8",
                           ".5",
                           "5.",
                           "89.915",
                           "+3.25",
                           "  \t7.5 E2",
                           "1e3",
                           "1.5E-2",
                           "0x1A",
                           "inf",
                           "nan",
                           "",
                           "-",
                           ".",
                           "X5",
                           "0.1",
                           "2.2250738585072014e-308",
                           "123456789012345678901234",
                           "0.00000000000000000000000001",
                           "3.14159265358979323846",
                           "9007199254740993",
                           "1.7976931348623157e308",
                           "0.3*57"};
    for (const char* c : cases)
        expectSameAsStrtod(c);
}

TEST(NumberText, MatchesTheCLibraryOnRandomDecimals)
{
    std::mt19937 random(7);
    const char alphabet[] = "0123456789.-+ eE";
    std::uniform_int_distribution<int> length(1, 24);
    // sizeof counts the closing zero too: 17 for 16 characters, so the last valid index is 17 - 2
    // = 15.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof alphabet) - 2);
    std::uniform_int_distribution<int> digit(0, 9);
    for (int i = 0; i < 20000; ++i)
    {
        std::string text;
        // Even rounds have a whole part from 0 * 37 - 150 = -150 to 9 * 37 - 150 = 183; odd rounds
        // jumble 1 to 24 characters, mostly no valid number as a whole.
        if (i % 2 == 0)
        {
            // Plain decimals as print files hold them.
            text = std::to_string(digit(random) * 37 - 150) + "." + std::to_string(random() % 100000);
        }
        else
            for (int k = length(random); k > 0; --k)
                text += alphabet[pick(random)];
        expectSameAsStrtod(text);
    }
}

TEST(NumberText, IntegersClampInsteadOfOverflowing)
{
    EXPECT_EQ(NumberText::toInt("215.7"), 215);
    EXPECT_EQ(NumberText::toInt(" -5"), -5);
    EXPECT_EQ(NumberText::toInt("abc"), 0);
    EXPECT_EQ(NumberText::toInt("99999999999999"), 2147483647);
    EXPECT_EQ(NumberText::toInt("-99999999999999"), -2147483647 - 1);
}

// The program runs in the user's locale; print files write a point as decimal mark in every
// one of them. The test scripts generate the comma locale used here.
TEST(NumberText, ReadsAPointAsDecimalMarkUnderACommaLocale)
{
    // Copied into a string because a later setlocale call may overwrite the text this one returns.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the test scripts generate de_DE.UTF-8";
    ASSERT_EQ(std::localeconv()->decimal_point[0], ',');
    // length is how many characters must be consumed: 7 of "-2.5E-1 ", leaving the blank, and 1 of
    // "3,5", since the comma ends the number even in this locale.
    struct Case
    {
        const char* text;
        double value;
        std::size_t length;
    };
    // Exponents and long digit runs leave the fast path for the C library.
    const Case cases[] = {
        {"1.25e1", 12.5, 6},    {"10.123456789012345678", 10.123456789012345678, 21},
        {"-2.5E-1 ", -0.25, 7}, {"0.000000000000000000000000125", 1.25e-25, 29},
        {"3,5", 3.0, 1},
    };
    for (const Case& c : cases)
    {
        const char* end = nullptr;
        EXPECT_EQ(NumberText::toDouble(c.text, &end), c.value) << c.text;
        EXPECT_EQ(static_cast<std::size_t>(end - c.text), c.length) << c.text;
    }
    std::setlocale(LC_ALL, saved.c_str());
}

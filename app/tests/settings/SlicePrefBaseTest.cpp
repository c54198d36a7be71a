/*
 * Checks the text codecs for single setting values: numbers, switches, enums and comma lists.
 * Writers are compared with exact strings. Readers are driven by tables whose rows hold a text,
 * whether it is accepted and the value expected, and a refused text must throw an int. One fixture
 * swaps in a comma-decimal locale, so the same float table runs under both kinds of decimal sign.
 */
#include "settings/SlicePrefBase.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <clocale>
#include <string>

namespace {

// The value is a double so that a float keeps its widening error: 0.18f arrives as about
// 0.180000007 and must still print as 0.18.
struct FloatCase { double value; const char* text; };

// The rows sit on both sides of the switch to exponent form. 999999 has six digits and stays
// plain, while 1234567 has seven and is rounded to 1.23457e+06. At the small end 0.0001 stays
// plain and 0.00001 becomes 1e-05.
const FloatCase kFloatTexts[] = {
    {0.18f, "0.18"}, {1.3f, "1.3"}, {109, "109"}, {-10000, "-10000"}, {1234567, "1.23457e+06"},
    {0.00001, "1e-05"}, {0.0001, "0.0001"}, {999999, "999999"}, {0, "0"}, {2.5f, "2.5"},
};

void expectFloatTexts()
{
    for (const auto& c : kFloatTexts)
        EXPECT_EQ(SlicePrefBase::floatToStr(c.value).toStdString(), c.text) << c.value;
}

// Restores the process and Qt default locales whatever the test does.
class CommaLocale : public ::testing::Test
{
protected:
    // Both locales are changed because Qt and the C library each keep their own. A failed ASSERT
    // here makes gtest skip the test body, yet TearDown still runs, so m_saved has to be filled
    // first.
    void SetUp() override
    {
        // A null locale only asks for the current name. The answer is copied into a string because
        // a later setlocale call may overwrite the buffer it points to.
        m_saved = std::setlocale(LC_ALL, nullptr);
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // The test scripts generate this locale; without it the readers would only meet a point.
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the comma-decimal locale is missing";
        // Proves that the comma is really in force; with a point here the tests would pass without
        // testing anything.
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    }
    void TearDown() override
    {
        std::setlocale(LC_ALL, m_saved.c_str());
        QLocale::setDefault(QLocale::c());
    }
    std::string m_saved;
};

} // namespace

TEST(SlicePrefBase, FloatsUseSixSignificantDigits) { expectFloatTexts(); }

// Under this locale a plain C conversion would stop at the point in "0.25" and accept "0,25". The
// codec must do the opposite, so that a settings text means the same on every machine.
TEST_F(CommaLocale, FloatsIgnoreTheUserLocale)
{
    expectFloatTexts();
    float v = 0;
    SlicePrefBase::strToFloat("0.25", v);
    EXPECT_FLOAT_EQ(v, 0.25f);
    EXPECT_THROW(SlicePrefBase::strToFloat("0,25", v), int);
}

// The whole text must be one decimal int: a sign and leading zeros are accepted, but blanks on
// either side, a fraction, hex and an exponent are not. The limits are tried exactly, with
// 2147483647 read and 2147483648 refused. The lowest int is written as a subtraction because
// 2147483648 does not fit an int literal.
TEST(SlicePrefBase, IntReaderTable)
{
    struct Case { const char* text; bool ok; int value; };
    const Case cases[] = {
        {"0", true, 0}, {"-15", true, -15}, {"+7", true, 7}, {"007", true, 7},
        {"2147483647", true, 2147483647}, {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0}, {"99999999999999999999", false, 0}, {"", false, 0},
        {"1.5", false, 0}, {"0x10", false, 0}, {"abc", false, 0}, {" 1", false, 0},
        {"1 ", false, 0}, {"1\t", false, 0}, {"1\n", false, 0}, {"-", false, 0}, {"1e3", false, 0},
    };
    for (const auto& c : cases) {
        // Matches no expected value, so a reader that returned without storing would be caught,
        // even on the "0" row.
        int v = 12345;
        if (c.ok) {
            EXPECT_NO_THROW(SlicePrefBase::strToInt(c.text, v)) << c.text;
            EXPECT_EQ(v, c.value) << c.text;
        } else {
            EXPECT_THROW(SlicePrefBase::strToInt(c.text, v), int) << c.text;
        }
    }
}

// Exponents and a bare leading or trailing point are fine, but the result must be a finite float.
// 1e39 would fit a double and is refused because it is beyond the float range; 1e400 is too large
// for both.
TEST(SlicePrefBase, FloatReaderTable)
{
    struct Case { const char* text; bool ok; float value; };
    const Case cases[] = {
        {"0.18", true, 0.18f}, {"-10000", true, -10000}, {"1e-05", true, 1e-5f},
        {"1.23457e+06", true, 1234570}, {".5", true, 0.5f}, {"5.", true, 5}, {"+2E2", true, 200},
        {"", false, 0}, {"0,2", false, 0}, {"nan", false, 0}, {"inf", false, 0}, {"-inf", false, 0},
        {"1e39", false, 0}, {"1e400", false, 0}, {"0x10", false, 0}, {"abc", false, 0},
        {"1.2.3", false, 0}, {"1e", false, 0}, {".", false, 0}, {" 1", false, 0}, {"1\t", false, 0},
    };
    for (const auto& c : cases) {
        float v = 0;
        if (c.ok) {
            EXPECT_NO_THROW(SlicePrefBase::strToFloat(c.text, v)) << c.text;
            EXPECT_FLOAT_EQ(v, c.value) << c.text;
        } else {
            EXPECT_THROW(SlicePrefBase::strToFloat(c.text, v), int) << c.text;
        }
    }
}

// Any nonzero integer counts as true, but words do not. Each accepted text flips v from its
// previous value, so a call that stored nothing would show.
TEST(SlicePrefBase, BoolReaderTakesAnyInteger)
{
    bool v = false;
    SlicePrefBase::strToBool("2", v);
    EXPECT_TRUE(v);
    SlicePrefBase::strToBool("0", v);
    EXPECT_FALSE(v);
    SlicePrefBase::strToBool("1", v);
    EXPECT_TRUE(v);
    EXPECT_THROW(SlicePrefBase::strToBool("true", v), int);
    EXPECT_THROW(SlicePrefBase::strToBool("", v), int);
}

TEST(SlicePrefBase, EnumReadersCheckTheirRange)
{
    // The readers take different enum types, so captureless lambdas wrap them into one function
    // pointer type. max is the highest number accepted.
    struct Case { void (*read)(const QString&); int max; };
    const Case cases[] = {
        {[](const QString& s) { SPattern v; SlicePrefBase::strToSPattern(s, v); }, 3},
        {[](const QString& s) { SFan v; SlicePrefBase::strToSFan(s, v); }, 4},
        {[](const QString& s) { SExtraFan v; SlicePrefBase::strToSExtFan(s, v); }, 1},
        {[](const QString& s) { SLineSupportShape v; SlicePrefBase::strToSLineSupportShape(s, v); }, 1},
        {[](const QString& s) { SExtruder v; SlicePrefBase::strToSExtruder(s, v); }, 2},
        {[](const QString& s) { SSupport v; SlicePrefBase::strToSSupport(s, v); }, 3},
        {[](const QString& s) { SStartMode v; SlicePrefBase::strToSStartMode(s, v); }, 2},
    };
    // Both edges are tried for each enum: with max 4, "0" and "4" are read while "5" and "-1"
    // throw. "1.0" throws too, since the number must be written as an integer.
    for (const auto& c : cases) {
        EXPECT_NO_THROW(c.read("0"));
        EXPECT_NO_THROW(c.read(QString::number(c.max)));
        EXPECT_THROW(c.read(QString::number(c.max + 1)), int) << c.max;
        EXPECT_THROW(c.read("-1"), int);
        EXPECT_THROW(c.read("1.0"), int);
    }
    // Starts on another enumerator, so the check below shows that the value was stored.
    SFan fan = SFanAlwaysOn;
    SlicePrefBase::strToSFan("3", fan);
    EXPECT_EQ(fan, SFanOnHeight);
}

// The writer puts a comma after each number, the last included, so {5, 12.5} becomes "5,12.5," and
// an empty list becomes an empty text. The reader skips empty parts, which is why ",," gives no
// numbers and "1,,2" gives two.
TEST(SlicePrefBase, FloatListCodec)
{
    EXPECT_EQ(SlicePrefBase::floatVecToStr({5, 12.5f}), "5,12.5,");
    EXPECT_EQ(SlicePrefBase::floatVecToStr({}), "");

    struct Case { const char* text; bool ok; QVector<float> list; };
    const Case cases[] = {
        {"", true, {}}, {",,", true, {}}, {"5,12.5,", true, {5, 12.5f}}, {"1,,2", true, {1, 2}},
        {"1;2", false, {}}, {"1,x,", false, {}}, {"1,nan", false, {}},
    };
    for (const auto& c : cases) {
        // Starts with a stray number to prove that reading replaces the list instead of appending;
        // the empty text must clear it.
        QVector<float> list{99};
        if (c.ok) {
            EXPECT_NO_THROW(SlicePrefBase::strToFloatVec(c.text, list)) << c.text;
            EXPECT_EQ(list, c.list) << c.text;
        } else {
            EXPECT_THROW(SlicePrefBase::strToFloatVec(c.text, list), int) << c.text;
        }
    }
}

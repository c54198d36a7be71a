/*
 * Pins the one-line text form of the expert record: 135 tokens in a fixed order, separated by
 * single blanks. A default text and a text with all fields changed serve as references, and
 * withToken swaps one token of the latter to test a single field. A wrong token count is refused
 * before anything is stored, whereas a bad token stops the reading halfway. The pair-list codec
 * used by some fields is also tested by itself.
 */
#include "settings/SlicePrefExpert.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <set>
#include <string>

namespace {

// Written out from the field table of the record, fifteen tokens a line.
const char* const kDefaultText =
    "-1 -1 0 0.18 0.27  60 80 5 20 70 220 220 220 220 50 "
    "1.3 30 1.3 30 1.3 30 1.3 30 0 2 30 50 40 70 100 "
    "1 -10000 -100 -10000 -100 1 3 3 15 1 45 90 15 0 70 "
    "100 1 2 500 0 1 1 0 0 3 3 60 0.2 3 1 "
    "100 0.35 0.2 0.15 0 20 2 45 65 0 0 0 2 5 0.2 "
    "30 0.4 2 50 10 0.2 1 60 0.2 90 2 60 1 5 120 "
    "20 0 2 2.5 60 0 0 2 5 1 60 0 60 50 0 "
    "1.5 40 60 2 0 0   -1,-1 100 100 40 100 100 100 100 "
    "1 15 80 109 109 0.4 0.1 0 0 0.1 0  0";

// Every field away from its default, each float distinct (position + 0.5).
const char* const kCustomText =
    "3 8 1 4.5 5.5 1,50;2.5,80; 7.5 8.5 9.5 10.5 11.5 12.5 13.5 14.5 15.5 "
    "16.5 17.5 18.5 19.5 20.5 21.5 22.5 23.5 24.5 1 26.5 27.5 28.5 29.5 30.5 "
    "31.5 2 33.5 34.5 35.5 36.5 0 38.5 39.5 40.5 3 42.5 43.5 44.5 1 "
    "46.5 47.5 48.5 49.5 50.5 51.5 52.5 0 1 1 56.5 57.5 58.5 59.5 60.5 "
    "0 62.5 63.5 64.5 65.5 1 67.5 68.5 69.5 70.5 71.5 1 1 0 75.5 "
    "76.5 77.5 78.5 79.5 80.5 81.5 82.5 83.5 84.5 85.5 86.5 87.5 88.5 0 90.5 "
    "91.5 92.5 1 94.5 95.5 96.5 1 1 0 100.5 101.5 102.5 1 104.5 105.5 "
    "106.5 107.5 108.5 109.5 4 1 112.5 5,230; 6,215;10,220; 10,95 116.5 117.5 118.5 119.5 120.5 "
    "121.5 122.5 0 124.5 125.5 126.5 127.5 128.5 129.5 1 131.5 132.5 133.5 7,8.5, 1";

// pos counts from 1, as in the field order. split keeps empty parts, so an empty token leaves two
// blanks side by side and the count stays at 135. A token containing a blank would change the
// count and test something else.
QString withToken(int pos, const QString& token)
{
    QStringList parts = QString(kCustomText).split(' ');
    parts[pos - 1] = token;
    return parts.join(' ');
}

} // namespace

// 134 blanks separate 135 tokens. An empty list is an empty token, so the doubled and tripled
// blanks in the expected text are significant: tokens 6, 113, 114 and 134 are empty.
TEST(SlicePrefExpert, DefaultTextForm)
{
    const QString text = SlicePrefExpert().toString();
    EXPECT_EQ(text.toStdString(), kDefaultText);
    EXPECT_EQ(text.count(' '), 134);
}

TEST(SlicePrefExpert, RoundTripOfEveryField)
{
    SlicePrefExpert p;
    // Set before the text is read, to show that fromString neither clears nor changes what the
    // text does not carry.
    p.solubleSupportPrefs[8].rightTemp = 240;
    ASSERT_TRUE(p.fromString(kCustomText));
    EXPECT_EQ(p.toString().toStdString(), kCustomText);
    EXPECT_EQ(p.materialId, 3);
    EXPECT_EQ(p.supportMaterialId, 8);
    EXPECT_EQ(p.perimeterStartMode, SStartInnerRecess);
    // Token 114, "6,215;10,220;", holds two pairs; the next token, "10,95", is a single pair whose
    // second number is checked below.
    EXPECT_EQ(p.heightTempsL.size(), 2);
    EXPECT_FLOAT_EQ(p.heightTempPlat[1], 95);
    EXPECT_FLOAT_EQ(p.pathPrecision, 129.5f);
    EXPECT_TRUE(p.sequentialPrinting);
    ASSERT_EQ(p.solubleSupportPrefs.size(), 1u); // never touched by the text form
    EXPECT_FLOAT_EQ(p.solubleSupportPrefs[8].rightTemp, 240);

    const auto& fields = SlicePrefExpert::fields();
    ASSERT_EQ(fields.size(), 135);
    const SlicePrefExpert defaults;
    std::set<std::string> names;
    for (const auto& f : fields) {
        names.insert(f.name);
        // Shows that the custom text moves every field off its default; otherwise a field that was
        // skipped in reading could still pass the round trip.
        EXPECT_NE(f.write(p), f.write(defaults)) << f.name;
    }
    // A set drops duplicates, so 135 entries mean that no two fields share a name.
    EXPECT_EQ(names.size(), 135u);
}

TEST(SlicePrefExpert, WrongTokenCountChangesNothing)
{
    const QString custom = kCustomText;
    // A trailing blank counts as an empty 136th token, and the empty text splits into a single
    // empty token, so both fail on the count alone.
    const QString texts[] = {
        custom.left(custom.lastIndexOf(' ')), // 134 tokens
        custom + " 1",                        // 136 tokens
        custom + " ",                         // trailing blank
        QString(),
    };
    for (const QString& text : texts) {
        SlicePrefExpert p;
        EXPECT_FALSE(p.fromString(text)) << text.toStdString();
        EXPECT_EQ(p.toString().toStdString(), kDefaultText);
    }
}

// Each token replaces one in an otherwise valid text, so the result depends on that token alone.
// Position 1 takes -1 to 11. Position 3 is a switch, so "2" passes and "true" does not. In the
// list at position 6 empty parts are skipped, but any other part needs exactly two numbers.
// Position 115 is one pair and may not be empty. Position 26 prints as "2" by default yet takes
// 1.5, because it is a float.
TEST(SlicePrefExpert, TokenTable)
{
    struct Case { int pos; const char* token; bool ok; };
    const Case cases[] = {
        {1, "-1", true}, {1, "11", true}, {1, "12", false}, {1, "-2", false}, {2, "x", false},
        {110, "5", false}, {54, "1", true}, {54, "4", false}, {32, "3", false}, {74, "3", false},
        {66, "2", false}, {111, "2", false}, {3, "2", true}, {3, "true", false},
        {6, ";", true}, {6, ";;", true}, {6, "1,2;;5,6", true}, {6, "1,2;3", false},
        {6, "1,2,3;", false}, {6, "1;", false}, {6, "1,x;", false},
        {115, "", false}, {115, "1", false}, {115, "1,2,3", false}, {115, "1,2", true},
        {134, "", true}, {4, "0,2", false}, {4, "inf", false}, {4, "1e40", false},
        {4, "0x10", false}, {4, "1\t", false}, {4, "1\n2", false}, {26, "1.5", true},
    };
    for (const auto& c : cases) {
        SlicePrefExpert p;
        EXPECT_EQ(p.fromString(withToken(c.pos, c.token)), c.ok) << c.pos << " '" << c.token << "'";
    }
}

// The same list is reused on purpose: each call must drop what the previous one left, so ";;"
// empties it.
TEST(SlicePrefExpert, PairListReader)
{
    SlicePrefExpert::Float2Vec list;
    SlicePrefExpert::strToFloat2Vec("1,2;;5,6", list);
    ASSERT_EQ(list.size(), 2);
    EXPECT_FLOAT_EQ(list[1][0], 5);
    SlicePrefExpert::strToFloat2Vec(";;", list);
    EXPECT_TRUE(list.isEmpty());

    // A bad part leaves the pairs read before it.
    EXPECT_THROW(SlicePrefExpert::strToFloat2Vec("1,2;3", list), int);
    // The pair 1,2 was stored before the lone 3 threw. A caller that catches the int must not
    // assume the list is unchanged.
    ASSERT_EQ(list.size(), 1);
    EXPECT_FLOAT_EQ(list[0][1], 2);
}

// In a list each pair ends with a semicolon, the last included, while a single pair has none.
TEST(SlicePrefExpert, PairWriters)
{
    EXPECT_EQ(SlicePrefExpert::float2VecToStr({{10, 80}, {25.5f, 100}}), "10,80;25.5,100;");
    EXPECT_EQ(SlicePrefExpert::float2VecToStr({}), "");
    EXPECT_EQ(SlicePrefExpert::float2ToStr({-1, -1}), "-1,-1");
}

// Fields are stored one by one in text order, so a refusal at token 110 leaves the record mixed:
// tokens 1 to 109 are taken and the rest keep their old values. A caller that needs all or nothing
// has to read into a copy.
TEST(SlicePrefExpert, BadTokenKeepsLaterFields)
{
    SlicePrefExpert p;
    EXPECT_FALSE(p.fromString(withToken(110, "5")));
    EXPECT_FLOAT_EQ(p.chamberFanSpeed, 109.5f); // before the bad token
    EXPECT_FLOAT_EQ(p.voltageX, 100);           // after it
}

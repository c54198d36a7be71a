/*
 * Pins the short text form of the basic record, which holds 16 pieces separated by single blanks
 * and covers only the visible fields. The other 33 fields are reached through the field table and
 * setInvisiblePref, which must copy them without disturbing the visible ones. Reading checks the
 * piece count first and then stores piece by piece, so the two kinds of bad text leave different
 * results.
 */
#include "settings/SlicePref.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The blank at the end is part of the format: it separates the 16th piece, an empty pause list.
// Trimming this text would leave 15 pieces and make it unreadable.
const char* const kDefaultText = "0.18 0.27 2 3 3 15 1 2 60 80 220 220 50 2 0 ";
const char* const kCustomText = "0.3 0.25 4 5 6 20 3 1 70 90 230 210 100 3 12.5 5,12.5,";

// Every invisible field set away from its default, each to a different value.
SlicePref invisibleSource()
{
    // The visible fields stay at their defaults. A new invisible field must be set here as well,
    // or the comparison with the defaults in the last test fails.
    SlicePref p;
    p.firstMaxSpeed = 21; p.firstMaxTravelSpeed = 71; p.retractLen0 = 2.1f; p.retractLen1 = 2.2f;
    p.retractSpeed0 = 31; p.retractSpeed1 = 32; p.reduceRetraction = true;
    p.perimeterOuterSpeed = 51; p.perimeterOuterMaxSpeed = 41; p.perimeterVisibleInnerSpeed = 72;
    p.perimeterInvisibleInnerSpeed = 101; p.supportLineSpeed = 102; p.supportLineSpaceXy = 0.36f;
    p.supportLineSpaceZ = 0.21f; p.supportLineSpaceRaft = 0.16f; p.supportLinePathDensity = 22;
    p.supportLinePathShape = SLineSupportGrid; p.supportLinePathSpace = 2.3f;
    p.supportLineThickness = 56; p.supportLineTopSolidCnt = 1; p.supportLineOutline = true;
    p.raftEnable = true; p.raftAboveLift = 0.22f; p.raftBottomSpeed = 11;
    p.delayAreaThreshold = 23; p.delayMaxTime = 2.4f; p.extFanMode = SExtraFanAlwaysOff;
    p.pathWidth = 0.42f; p.extrusionRatio = 103; p.firstExtrusionRatio = 104;
    p.offsetEnable = true; p.offsetOuter = 0.05f; p.offsetInner = 0.15f;
    return p;
}

} // namespace

// The target starts with a changed layer height and a pause height, so reading the default text
// has to overwrite the one and empty the other. The texts then match although the invisible fields
// of q and p differ, which shows that the text leaves those out.
TEST(SlicePref, DefaultTextForm)
{
    const SlicePref p;
    EXPECT_EQ(p.toString().toStdString(), kDefaultText);
    SlicePref q = invisibleSource();
    q.layerHeight = 0.5f;
    q.pauseHeights = {1};
    ASSERT_TRUE(q.fromString(kDefaultText));
    EXPECT_EQ(q.toString(), p.toString());
    EXPECT_TRUE(q.pauseHeights.isEmpty());
}

// Each visible field is checked by name, in text order, because two swapped fields would still
// survive a plain round trip.
TEST(SlicePref, RoundTripOfEveryVisibleField)
{
    SlicePref p;
    ASSERT_TRUE(p.fromString(kCustomText));
    EXPECT_FLOAT_EQ(p.layerHeight, 0.3f);
    EXPECT_FLOAT_EQ(p.firstHeight, 0.25f);
    EXPECT_EQ(p.perimeterShellCnt, 4);
    EXPECT_EQ(p.infillTopSolidCnt, 5);
    EXPECT_EQ(p.infillBottomSolidCnt, 6);
    EXPECT_EQ(p.infillDensity, 20);
    EXPECT_EQ(p.infillPattern, SPattern3D);
    EXPECT_EQ(p.infillCombineCnt, 1);
    EXPECT_EQ(p.baseSpeed, 70);
    EXPECT_EQ(p.travelSpeed, 90);
    EXPECT_EQ(p.rightTemp, 230);
    EXPECT_EQ(p.leftTemp, 210);
    EXPECT_EQ(p.platTemp, 100);
    EXPECT_EQ(p.fanMode, SFanOnHeight);
    EXPECT_FLOAT_EQ(p.fanHeight, 12.5f);
    EXPECT_EQ(p.pauseHeights, (QVector<float>{5, 12.5f}));
    EXPECT_EQ(p.toString().toStdString(), kCustomText);
    // The invisible fields are not part of the text.
    EXPECT_EQ(p.firstMaxSpeed, SlicePref().firstMaxSpeed);
}

// Only a single blank separates pieces. A doubled blank adds an empty piece and makes 17, while a
// tab joins two numbers and makes 15. Since the count is checked before anything is stored, the
// record still prints as the defaults.
TEST(SlicePref, WrongPieceCountChangesNothing)
{
    const char* const texts[] = {
        "0.3 0.25 4 5 6 20 3 1 70 90 230 210 100 3 12.5",           // 15 pieces
        "0.3 0.25 4 5 6 20 3 1 70 90 230 210 100 3 12.5 5,12.5, ",  // blank after the list
        "0.3  0.25 4 5 6 20 3 1 70 90 230 210 100 3 12.5 5,",       // doubled blank
        "", "0.3\t0.25 4 5 6 20 3 1 70 90 230 210 100 3 12.5 5,",
    };
    for (const char* text : texts) {
        SlicePref p;
        EXPECT_FALSE(p.fromString(text)) << text;
        EXPECT_EQ(p.toString().toStdString(), kDefaultText) << text;
    }
}

// In these texts the first bad piece is the seventh or later, so the layer height and shell count
// before it are already stored when fromString returns false.
TEST(SlicePref, BadPieceFailsAfterStoringTheEarlierOnes)
{
    struct Case { const char* text; };
    const Case cases[] = {
        {"0.3 0.25 4 5 6 20 4 1 70 90 230 210 100 3 0 "},    // pattern 4
        {"0.3 0.25 4 5 6 20 3 1 70 90 230 210 100 5 0 "},    // fan 5
        {"0.3 0.25 4 5 6 20 3 1 70 90 230 210 100 -1 0 "},   // fan -1
        {"0.3 0.25 4 5 6 20 3 1 70 90 230 210 1.5 2 0 "},    // float in int slot
        {"0.3 0.25 4 5 6 20 3 1 70 90 230 210 0x10 2 0 "},   // hex
        {"0.3 0.25 4 5 6 20 3 1 70 90 230 210 100 2 0 1;2"}, // list with ';'
        {"0.3 0.25 4 5 6 20 3 1 70 90 230 210 100 2 nan "},
    };
    for (const auto& c : cases) {
        SlicePref p;
        EXPECT_FALSE(p.fromString(c.text)) << c.text;
        EXPECT_FLOAT_EQ(p.layerHeight, 0.3f) << c.text;
        EXPECT_EQ(p.perimeterShellCnt, 4) << c.text;
    }
    // Here the very first piece is bad, because of its comma. Reading stops there, and the first
    // height stays at its default 0.27 instead of taking 0.25.
    SlicePref p;
    EXPECT_FALSE(p.fromString("0,2 0.25 4 5 6 20 3 1 70 90 230 210 100 2 0 "));
    EXPECT_FLOAT_EQ(p.firstHeight, 0.27f);
}

// Writing loses digits for good: 1234567 is written as 1.23457e+06 and comes back as 1234570. The
// blanks in the expected parts make sure that a whole piece is matched, not the start of a longer
// number.
TEST(SlicePref, LargeAndLongFloatsAreRoundedToSixDigits)
{
    SlicePref p;
    p.fanHeight = 1234567;
    p.layerHeight = 0.1234567f;
    const QString text = p.toString();
    EXPECT_TRUE(text.startsWith("0.123457 "));
    EXPECT_TRUE(text.contains(" 1.23457e+06 "));
    SlicePref q;
    ASSERT_TRUE(q.fromString(text));
    EXPECT_FLOAT_EQ(q.fanHeight, 1234570);
}

// The two records differ in both groups of fields: dst has custom visible values, src has custom
// invisible ones. A copy that took too much would change the text of dst, and one that took too
// little would fail in the loop.
TEST(SlicePref, SetInvisiblePrefCopiesOnlyTheInvisibleFields)
{
    const SlicePref src = invisibleSource();
    SlicePref dst;
    ASSERT_TRUE(dst.fromString(kCustomText));
    dst.setInvisiblePref(src);
    EXPECT_EQ(dst.toString().toStdString(), kCustomText);

    const auto& fields = SlicePref::fields();
    ASSERT_EQ(fields.size(), 49);
    const SlicePref defaults;
    std::set<std::string> names;
    for (int i = 0; i < fields.size(); ++i) {
        names.insert(fields[i].name);
        // Relies on the table listing the visible fields first. Their names are still collected
        // above, so the uniqueness check covers all 49.
        if (i < SlicePref::visibleFieldCnt)
            continue;
        // Guards the next check: if the source still held a default here, dst would match it
        // without any copying.
        EXPECT_NE(fields[i].write(src), fields[i].write(defaults)) << fields[i].name;
        EXPECT_EQ(fields[i].write(dst), fields[i].write(src)) << fields[i].name;
    }
    EXPECT_EQ(names.size(), 49u);
    // Exact equality is right here, as the float is copied directly and does not pass through the
    // rounded text.
    EXPECT_EQ(dst.offsetInner, 0.15f);
    EXPECT_EQ(dst.supportLinePathShape, SLineSupportGrid);
}

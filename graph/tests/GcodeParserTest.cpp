/*
 * Runs small generated print files through GcodeParser and checks the layers, paths and moves that
 * come back, along with the values the parser keeps from comments, M-codes and .gx headers. Each
 * test writes its text to a file, loads it through the fixture's parser and inspects the result.
 * Counts are asserted before elements are indexed, so a wrong count ends the test instead of
 * reading past a vector. Expected positions are the recorded ones, which can differ from the
 * numbers in the text after G92.
 */
#include "GcodeParser.h"
#include "PrintFileFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace graph;
using graph::test::allMoves;
using graph::test::gxBytes;
using graph::test::moveCount;

namespace
{

class GcodeParserTest : public graph::test::PrintFileTest
{
protected:
    // Returns the parser's own result, 0 on success and -1 on failure. Parser and layers are
    // fixture members, so a second load in the same test reuses both, while each test starts with
    // fresh ones.
    int load(const std::string& text, const std::string& name = "part.gcode")
    {
        return parser.loadGcode(write(name, text), layers, nullptr, nullptr);
    }

    GcodeParser parser;
    std::vector<LayerCommand> layers;
};

// Float comparison with a few units of rounding allowed, as decimal text such as 0.3 has no exact
// binary value.
void expectAt(const G1Command& m, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(m.position.x, x);
    EXPECT_FLOAT_EQ(m.position.y, y);
    EXPECT_FLOAT_EQ(m.position.z, z);
}

} // namespace

TEST_F(GcodeParserTest, MovesBeforeEveryAxisAndFeedAreSeenAreNotRecordedButCount)
{
    // The first line lacks Z and feed, so it yields no move, yet its X10 Y10 must be remembered:
    // the second line names only Z and F and is recorded at (10, 10, 0.3).
    ASSERT_EQ(load("G1 X10 Y10\nG1 Z0.3 F1200\n"), 0);
    ASSERT_EQ(layers.size(), 1u);
    ASSERT_EQ(layers[0].paths.size(), 1u);
    ASSERT_EQ(layers[0].paths[0].moves.size(), 1u);
    expectAt(layers[0].paths[0].moves[0], 10, 10, 0.3f);
    EXPECT_FLOAT_EQ(layers[0].paths[0].moves[0].feedRate, 1200.0f);
    // With no layer comment in the text, the path height is 0.2.
    EXPECT_FLOAT_EQ(layers[0].paths[0].height, 0.2f);
}

TEST_F(GcodeParserTest, OnlyTheDigitAfterGCountsSoHomingMovesAndModeWordsAreIgnored)
{
    ASSERT_EQ(load("G1 X1 Y2 Z0.2 F600\nG28 X0 Y0\nG90\nG91\nG21\nG4 P100\n"), 0);
    const std::vector<G1Command> moves = allMoves(layers);
    // G28 and G21 both have 2 as their first digit and are recorded as moves. G28 goes to X0 Y0,
    // and G21 names no axis, so it repeats that position. G90, G91 and G4 add nothing.
    ASSERT_EQ(moves.size(), 3u); // G1, G28, G21
    expectAt(moves[1], 0, 0, 0.2f);
    expectAt(moves[2], 0, 0, 0.2f);
}

TEST_F(GcodeParserTest, ExtruderSwitchesCountOnlyRealChanges)
{
    // Head 2 is active at the start. The first T1 selects head 1 and counts, the second changes
    // nothing, and the bare M108 goes back to head 2 without counting, which leaves a total of 1.
    ASSERT_EQ(load("G1 X0 Y0 Z0.2 F600\nM108 T1\nG1 X1 E1\nM108 T1\nG1 X2 E2\nM108\nG1 X3 E3\n"), 0);
    EXPECT_EQ(parser.extruderSwitchCount(), 1u);
    const std::vector<G1Command> moves = allMoves(layers);
    ASSERT_EQ(moves.size(), 4u);
    EXPECT_EQ(moves[0].extruder, 2);
    EXPECT_EQ(moves[1].extruder, 1);
    EXPECT_EQ(moves[2].extruder, 1);
    // Without T the first head is selected, uncounted, and its own E is kept apart.
    EXPECT_EQ(moves[3].extruder, 2);
    EXPECT_DOUBLE_EQ(moves[3].extrusion, 3.0);
}

TEST_F(GcodeParserTest, LayerCommentCarriesAHeightAndTheRatioScalesIt)
{
    ASSERT_EQ(load(";layer:0.3\nG1 X0 Y0 Z0.3 F600\n;extrude_ratio:0.5\nG1 X5 E1\n;layer:0.25\nG1 X6 E2\n"),
              0);
    ASSERT_EQ(layers.size(), 2u);
    ASSERT_EQ(layers[0].paths.size(), 2u);
    EXPECT_FLOAT_EQ(layers[0].paths[0].height, 0.3f);
    // 0.3 * 0.5: the ratio comment opens a second path in the same layer with the scaled height.
    EXPECT_FLOAT_EQ(layers[0].paths[1].height, 0.15f);
    // The ratio path starts at the position it was announced at.
    ASSERT_EQ(layers[0].paths[1].moves.size(), 2u);
    expectAt(layers[0].paths[1].moves[0], 0, 0, 0.3f);
    // The ratio stays in force across the layer comment: 0.25 * 0.5 = 0.125.
    EXPECT_FLOAT_EQ(layers[1].paths[0].height, 0.125f);
}

TEST_F(GcodeParserTest, FirstExtrudingMoveOfALayerStartsWhereThePreviousEnded)
{
    ASSERT_EQ(load(";layer:0.2\nG1 X0 Y0 Z0.2 F600 E1\nG1 X10 E2\n"
                   ";layer:0.2\nG1 X20 Y5 Z0.4 E3\nG1 X30 E4\n"
                   ";layer:0.2\nG1 X0 Y0 Z0.6\nG1 X1 E5\n"),
              0);
    ASSERT_EQ(layers.size(), 3u);
    // First layer: nothing to join.
    EXPECT_EQ(layers[0].paths[0].moves.size(), 2u);
    // Two moves in the text plus one put in front at (10, 0, 0.2), the end of the first layer.
    // Without it the extrusion to (20, 5) would have no starting point within its own layer.
    ASSERT_EQ(layers[1].paths[0].moves.size(), 3u);
    expectAt(layers[1].paths[0].moves[0], 10, 0, 0.2f);
    // A layer that begins with a travel needs no join.
    EXPECT_EQ(layers[2].paths[0].moves.size(), 2u);
}

TEST_F(GcodeParserTest, G92KeepsRecordedPositionsContinuous)
{
    // E by hand: 10, then E1 after the reset to 0 gives 10 + 1 = 11. G92 E5 makes 5 stand for 11,
    // so E6 gives 12. X likewise: the head is at 5 when G92 X0 is read, so the later X1 is
    // recorded as 6.
    ASSERT_EQ(
        load("G1 X2 Y0 Z0.2 F600 E10\nG92 E0\nG1 X3 E1\nG92 E5\nG1 X4\nG1 X5 E6\nG92 X0\nG1 Y1\nG1 X1\n"), 0);
    const std::vector<G1Command> moves = allMoves(layers);
    ASSERT_EQ(moves.size(), 6u);
    EXPECT_DOUBLE_EQ(moves[1].extrusion, 11.0);
    // A move right after G92 that sets no E is no retraction: it keeps the filament position.
    EXPECT_DOUBLE_EQ(moves[2].extrusion, 11.0);
    EXPECT_DOUBLE_EQ(moves[3].extrusion, 12.0);
    // Likewise for an axis: the head has not moved.
    expectAt(moves[4], 5, 1, 0.2f);
    expectAt(moves[5], 6, 1, 0.2f);
}

TEST_F(GcodeParserTest, SupportMarkersFlagTheMovesBetweenThem)
{
    // A marker affects the moves after it, and support-end must restore the model flag.
    ASSERT_EQ(load("G1 X0 Y0 Z0.2 F600\n;support-start:\nG1 X1\n;support-end:\nG1 X2\n"), 0);
    const std::vector<G1Command> moves = allMoves(layers);
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_TRUE(moves[0].isModel);
    EXPECT_FALSE(moves[1].isModel);
    EXPECT_TRUE(moves[2].isModel);
}

TEST_F(GcodeParserTest, HeaderCommentsFillTheSlicingValues)
{
    // The fill pattern line ends in CR LF on purpose: the carriage return must not become part of
    // the value.
    ASSERT_EQ(load(";perimeter_shells:3\n;top_solid_layers:4\n;fill_density:20\n;fill_pattern:honeycomb\r\n"
                   ";layer_height:0.15\n;platform_temperature:60\n;left_extruder_temperature:215.7\n"
                   "; some other note\nG1 X0 Y0 Z0.2 F600\n"),
              0);
    const GcodeCommentValue& v = parser.gcomment();
    EXPECT_EQ(v.perimeterShells, 3);
    EXPECT_EQ(v.topSolidLayers, 4);
    // Values the file does not mention stay at -1, so they can be told from a real 0.
    EXPECT_EQ(v.bottomSolidLayers, -1);
    EXPECT_EQ(v.basePrintSpeed, -1);
    EXPECT_EQ(v.travelSpeed, -1);
    EXPECT_EQ(v.rightExtruderTemperature, -1);
    // The fraction is dropped, not rounded: 215.7 becomes 215.
    EXPECT_EQ(v.leftExtruderTemperature, 215);
    EXPECT_EQ(v.platformTemperature, 60);
    EXPECT_FLOAT_EQ(v.layerHeight, 0.15f);
    // Given in percent and kept as a fraction: 20 becomes 0.2.
    EXPECT_FLOAT_EQ(v.fillDensity, 0.2f);
    EXPECT_EQ(v.fillPattern, "honeycomb");
}

TEST_F(GcodeParserTest, FrameModeAndPrintRange)
{
    struct Case
    {
        const char* text;
        FrameMode mode;
        bool hasRange;
    };
    // T1 means mirror, T0 duplicate and no T single, and a T behind a semicolon must not count.
    // The last case has a range of only 0.0005, which is treated as no range.
    const Case cases[] = {
        {"M109 T1\n", FM_MIRROR, false},
        {"M109 T0\n", FM_DUPLICATE, false},
        {"M109 S200 ; T1 in a comment\n", FM_SINGLE, false},
        {"M118 X100 Y50 Z120\n", FM_SINGLE, true},
        {"M118 X0.0005 Y0 Z0\n", FM_SINGLE, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(load(c.text), 0);
        EXPECT_EQ(parser.frameMode(), c.mode);
        cwmesh::Vector3 range;
        EXPECT_EQ(parser.hasPrintRange(range), c.hasRange);
    }
    ASSERT_EQ(load("M118 X100 Y50 Z120\n"), 0);
    cwmesh::Vector3 range;
    parser.hasPrintRange(range);
    EXPECT_FLOAT_EQ(range.x, 100.0f);
    EXPECT_FLOAT_EQ(range.y, 50.0f);
    EXPECT_FLOAT_EQ(range.z, 120.0f);
}

TEST_F(GcodeParserTest, LineNumbersAreSkippedWithOrWithoutABlank)
{
    // N11G1 has no blank after the number, N12 has a tab, and the checksum *57 must not leak into
    // X3.
    ASSERT_EQ(load("N10 G1 X1 Y1 Z0.2 F600\nN11G1 X2\nN12\tG1 X3*57\n"), 0);
    const std::vector<G1Command> moves = allMoves(layers);
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_FLOAT_EQ(moves[1].position.x, 2.0f);
    EXPECT_FLOAT_EQ(moves[2].position.x, 3.0f);
}

TEST_F(GcodeParserTest, OverlongLinesAreSkippedWholeAndReadingGoesOn)
{
    std::string text = "G1 X1 Y1 Z0.2 F600\n";
    text += "G1 X" + std::string(1996, '9') + "\n"; // 2000 characters
    std::string longest = "G1 Y7";
    longest.resize(1023, ' '); // the longest line still read
    text += longest + "\n";
    std::string tooLong = "G1 Y8";
    tooLong.resize(1024, ' ');
    text += tooLong + "\nG1 Y9";
    // The limit lies between 1023 characters, which are read, and 1024, which are not. The tail of
    // a skipped line must not be taken for a new line, and the last line counts although no
    // newline ends it. That leaves the first move, Y7 and Y9.
    ASSERT_EQ(load(text), 0);
    const std::vector<G1Command> moves = allMoves(layers);
    ASSERT_EQ(moves.size(), 3u);
    expectAt(moves[1], 1, 7, 0.2f);
    expectAt(moves[2], 1, 9, 0.2f);
}

TEST_F(GcodeParserTest, LargeFileReadsEveryLineAcrossBlockBoundaries)
{
    std::string text = "G1 X0 Y0 Z0.2 F600\n";
    const int count = 120000;
    for (int i = 1; i <= count; ++i)
    {
        text += "G1 X" + std::to_string(i) + ".5 E" + std::to_string(i) + "\r\n";
        // These comments exceed the line limit, so skipping is exercised amid normal reading too;
        // 15 of them occur in the roughly 2.4 MB of text.
        if (i % 7919 == 0)
            text += ";" + std::string(1500, 'c') + "\n";
    }
    std::vector<int> reported;
    // Captures nothing, so it converts to a plain function pointer; the vector travels through the
    // user argument.
    auto record = [](int percent, void* user) { static_cast<std::vector<int>*>(user)->push_back(percent); };
    ASSERT_EQ(parser.loadGcode(write("big.g", text), layers, record, &reported), 0);
    const std::vector<G1Command> moves = allMoves(layers);
    ASSERT_EQ(moves.size(), static_cast<std::size_t>(count + 1));
    // Every value is checked, so a line lost, doubled or cut between two reads shows up at its
    // index. All of the .5 values are exact in a float.
    for (int i = 1; i <= count; ++i)
        ASSERT_FLOAT_EQ(moves[static_cast<std::size_t>(i)].position.x, i + 0.5f) << i;
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), 100);
    // Progress must rise strictly: no percentage is reported twice.
    for (std::size_t i = 1; i < reported.size(); ++i)
        EXPECT_GT(reported[i], reported[i - 1]);
}

TEST_F(GcodeParserTest, WithoutLayerCommentsEverythingIsOnePath)
{
    // The change to Z0.4 starts no new layer here; the parser does not split by height.
    ASSERT_EQ(load("G1 X0 Y0 Z0.2 F600\nG1 X1 E1\nG1 Z0.4\nG1 X2 E2\n"), 0);
    ASSERT_EQ(layers.size(), 1u);
    ASSERT_EQ(layers[0].paths.size(), 1u);
    EXPECT_EQ(layers[0].paths[0].moves.size(), 4u);
}

TEST_F(GcodeParserTest, GxHeaderGivesTimeAndFilamentAndTheGcodeOffset)
{
    const std::string gcode = ";layer:0.2\nG1 X0 Y0 Z0.2 F600\nG1 X1 E1\n";
    // The extension is recognised in either case.
    for (const char* name : {"print.gx", "PRINT.GX"})
    {
        SCOPED_TRACE(name);
        ASSERT_EQ(parser.loadGcode(write(name, gxBytes(gcode, 5400, 1500, 700)), layers, nullptr, nullptr),
                  0);
        // 5400 in the header comes back as 90, a division by 60; the filament figures are divided
        // by 1000.
        EXPECT_FLOAT_EQ(parser.printTime(), 90.0f);
        EXPECT_DOUBLE_EQ(parser.getExtrusionConsume(ET_RIGHT), 1.5);
        EXPECT_DOUBLE_EQ(parser.getExtrusionConsume(ET_LEFT), 0.7);
        EXPECT_EQ(moveCount(layers), 2u);
    }
    // Plain G-code has no header values.
    ASSERT_EQ(load(gcode), 0);
    EXPECT_FLOAT_EQ(parser.printTime(), 0.0f);
    EXPECT_DOUBLE_EQ(parser.getExtrusionConsume(ET_RIGHT), 0.0);
}

TEST_F(GcodeParserTest, UnreadableFilesFail)
{
    std::string farOffset = gxBytes("G1 X0\n", 1, 1, 1);
    graph::test::putU32(farOffset, 24, 100000);
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    // Having no readable line is what fails, not having no moves: the overlong file holds nothing
    // but a skipped line, whereas a lone M109 line loads with 0.
    const Case cases[] = {
        {"empty.gcode", ""},
        {"headeronly.gx", gxBytes("", 60, 1, 1)},
        {"truncated.gx", gxBytes("G1 X0\n", 60, 1, 1).substr(0, 30)},
        {"faroffset.gx", farOffset},
        {"overlong.gcode", std::string(2000, 'x') + "\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Filled beforehand, so that the emptiness check proves a failed load clears old layers.
        layers.assign(3, LayerCommand{});
        EXPECT_EQ(parser.loadGcode(write(c.name, c.bytes), layers, nullptr, nullptr), -1);
        EXPECT_TRUE(layers.empty());
    }
    EXPECT_EQ(parser.loadGcode(path("missing.gcode"), layers, nullptr, nullptr), -1);
}

TEST_F(GcodeParserTest, AReaderIsResetByEveryLoad)
{
    // Leaves every kind of state behind, including a support section that is never closed. The
    // second load must start again with head 2, single mode, no range and model moves.
    ASSERT_EQ(load(";perimeter_shells:3\nM108 T1\nM109 T1\nM118 X1 Y1 Z1\n;support-start:\n"), 0);
    ASSERT_EQ(load("G1 X0 Y0 Z0.2 F600\n"), 0);
    EXPECT_EQ(parser.gcomment().perimeterShells, -1);
    EXPECT_EQ(parser.extruderSwitchCount(), 0u);
    EXPECT_EQ(parser.frameMode(), FM_SINGLE);
    cwmesh::Vector3 range;
    EXPECT_FALSE(parser.hasPrintRange(range));
    const std::vector<G1Command> moves = allMoves(layers);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_TRUE(moves[0].isModel);
    EXPECT_EQ(moves[0].extruder, 2);
}

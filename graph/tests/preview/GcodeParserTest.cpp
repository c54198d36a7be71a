/*
 * Checks how GcodeParser turns G-code, plain or inside a .gx file, into layers, paths and moves. A
 * test writes its text to a file, has loadGcode fill the layer list from it, and compares the
 * outcome with values worked out by hand, often through allMoves, which gives the moves of the
 * layers as one list. Parser and layer list are shared by the loads within a test, so a test with
 * several loads also relies on each one starting afresh. loadGcode returns 0 on success, -1 for a
 * file it cannot read and noMotion when no command moves the head.
 */
#include "GcodeParser.h"
#include "PrintFileFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>

#include <string>
#include <vector>

using namespace graph;
using graph::test::allMoves;
using graph::test::gxBytes;
using graph::test::moveCount;

namespace
{

// GoogleTest builds a new fixture object for each test, so nothing the parser remembers passes
// from one test to the next. Between two loads in the same test only the parser's own reset clears
// old values.
class GcodeParserTest : public graph::test::PrintFileTest
{
protected:
    // The two null arguments stand where a progress callback and its user pointer can go. The
    // result must be asserted to be 0 before a test indexes into layers, because a failed load
    // leaves the list empty.
    int load(const std::string& text, const std::string& name = "part.gcode")
    {
        return parser.loadGcode(write(name, text), layers, nullptr, nullptr);
    }

    GcodeParser parser;
    std::vector<LayerCommand> layers;
};

// Compares with EXPECT_FLOAT_EQ, which allows for rounding, since a height such as 0.2 + 2 is not
// exact in binary. A failure is reported at the lines in here and not at the caller, so loops set
// SCOPED_TRACE to tell which case it was.
void expectAt(const G1Command& m, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(m.position.x, x);
    EXPECT_FLOAT_EQ(m.position.y, y);
    EXPECT_FLOAT_EQ(m.position.z, z);
}

} // namespace

TEST_F(GcodeParserTest, MovesBeforeEveryAxisIsSeenAreNotRecordedButCount)
{
    // After the first line Z is still unknown, so no move is recorded, but X10 and Y10 are
    // remembered. The second line supplies Z and yields the single move at (10, 10, 0.3).
    ASSERT_EQ(load("G1 X10 Y10\nG1 Z0.3 F1200\n"), 0);
    ASSERT_EQ(layers.size(), 1u);
    ASSERT_EQ(layers[0].paths.size(), 1u);
    ASSERT_EQ(layers[0].paths[0].moves.size(), 1u);
    expectAt(layers[0].paths[0].moves[0], 10, 10, 0.3f);
    EXPECT_FLOAT_EQ(layers[0].paths[0].moves[0].feedRate, 1200.0f);
    // No layer comment has given a height, so the path gets 0.2, whatever Z the move is at.
    EXPECT_FLOAT_EQ(layers[0].paths[0].height, 0.2f);
}

TEST_F(GcodeParserTest, CommandsThatAreNoMovesNeverMoveTheHead)
{
    // Most entries carry axis words that would shift the head if the command were taken for a
    // move. G90 and G91 do change the positioning mode, but the line that follows names no axis,
    // so the mode has no effect on the result here.
    const char* commands[] = {
        "G10",
        "G11",
        "G21 X5",
        "G90 X5",
        "G91 Y5",
        "G4 P100 X5",
        "G130 X100 Y100 Z40 A100 B100",
        "G161 X Y Z F1100",
        "G29.1 X5",
        "G999 X5 Y5 Z5",
        "M104 S200 X5",
        "M132 X Y Z A B",
        "T1 X5",
    };
    for (const char* command : commands)
    {
        SCOPED_TRACE(command);
        // The closing G1 E1 names no axis, so it records the position as the tested command left
        // it. Two moves in all means the command added none of its own, and an unchanged (1, 2,
        // 0.2) means it did not shift the head unseen.
        ASSERT_EQ(load(std::string("G1 X1 Y2 Z0.2 F600\n") + command + "\nG1 E1\n"), 0);
        const std::vector<G1Command> moves = allMoves(layers);
        ASSERT_EQ(moves.size(), 2u);
        expectAt(moves[1], 1, 2, 0.2f);
        EXPECT_DOUBLE_EQ(moves[1].extrusion, 1.0);
    }
}

TEST_F(GcodeParserTest, MoveWordsAreReadWithOrWithoutLeadingZerosAndBlanks)
{
    ASSERT_EQ(load("G00 X1 Y2 Z0.2 F600\nG01X3\nG0 Y4\n"), 0);
    const std::vector<G1Command> moves = allMoves(layers);
    ASSERT_EQ(moves.size(), 3u);
    // G01X3 names only X, so Y2 and Z0.2 carry over from the move before.
    expectAt(moves[1], 3, 2, 0.2f);
    expectAt(moves[2], 3, 4, 0.2f);
}

TEST_F(GcodeParserTest, HomingReturnsTheNamedAxesToZeroAndClearsTheirOffsets)
{
    struct Case
    {
        const char* home;
        float x, y, z;
    };
    // The expected values are recorded positions, not the file's coordinates. "G28 Z" therefore
    // keeps X at 5 although G92 X0 renamed it to 0: only the axes named, or all of them for a bare
    // G28, go to zero.
    const Case cases[] = {
        {"G28", 0, 0, 0},
        {"G28 X", 0, 6, 7},
        {"G28 X0 Y0", 0, 0, 7},
        {"G28 Z", 5, 6, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.home);
        // G92 X0 makes the recorded X 5 while the file says 0: homing clears that shift.
        ASSERT_EQ(load(std::string("G1 X5 Y6 Z7 F600\nG92 X0\n") + c.home + "\nG1 E1\n"), 0);
        const std::vector<G1Command> moves = allMoves(layers);
        // The three moves are the start, the homing itself and G1 E1. The last names no axis and
        // must stay where homing ended, which would fail if an old shift were still added.
        ASSERT_EQ(moves.size(), 3u);
        expectAt(moves[1], c.x, c.y, c.z);
        expectAt(moves[2], c.x, c.y, c.z);
        // Homing lays no filament: the move to home is a travel.
        EXPECT_DOUBLE_EQ(moves[1].extrusion, moves[0].extrusion);
    }
    // Homing makes every axis known, so moves are recorded from then on, homing itself too
    // (before any feed rate is named, at the default one).
    ASSERT_EQ(load("G28\nG1 F600\nG1 X3\n"), 0);
    // G28, the bare G1 F600 and G1 X3 give one move each, so index 2 is the step to X3. The feed
    // rate named on the second line does not reach back to the homing move.
    ASSERT_EQ(allMoves(layers).size(), 3u);
    expectAt(allMoves(layers)[0], 0, 0, 0);
    EXPECT_FLOAT_EQ(allMoves(layers)[0].feedRate, GcodeParser::defaultFeedRate);
    expectAt(allMoves(layers)[2], 3, 0, 0);
}

TEST_F(GcodeParserTest, ArcsAreRecordedAsChordsOnTheirCircle)
{
    struct Case
    {
        const char* arc;
        float cx, cy, radius;
        float side; // sign of y along the way
    };
    // From (0, 0) to (10, 0) around (5, 0): clockwise passes above the axis, counter-clockwise
    // below it; a radius gives the same centre as I and J.
    const Case cases[] = {
        {"G2 X10 Y0 I5 J0 E2", 5, 0, 5, 1}, {"G3 X10 Y0 I5 J0 E2", 5, 0, 5, -1},
        {"G2 X10 Y0 R5 E2", 5, 0, 5, 1},    {"G3 X10 Y0 R5 E2", 5, 0, 5, -1},
        {"G2 X10 Y0 R-5 E2", 5, 0, 5, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.arc);
        ASSERT_EQ(load(std::string("G1 X0 Y0 Z0.2 F600\n") + c.arc + "\n"), 0);
        const std::vector<G1Command> moves = allMoves(layers);
        // Half a turn of radius 5 is about 15.7 mm: chords of at most 1 mm.
        ASSERT_GE(moves.size(), 17u);
        // The start move has no E, so the filament position is 0 there. Each chord must push it
        // further, which shows that E2 is spread along the arc and not laid down at its end.
        double lastE = 0.0;
        for (std::size_t i = 1; i < moves.size(); ++i)
        {
            const cwmesh::Vector3& p = moves[i].position;
            EXPECT_NEAR(std::hypot(p.x - c.cx, p.y - c.cy), c.radius, 1e-4) << i;
            // Multiplying by side folds both directions into one test: y must be positive for G2
            // and negative for G3. The small tolerance is for the end point, which lies on the
            // axis itself.
            EXPECT_GE(p.y * c.side, -1e-4f) << i;
            EXPECT_LE((p - moves[i - 1].position).length(), 1.0f) << i;
            EXPECT_GT(moves[i].extrusion, lastE) << i;
            lastE = moves[i].extrusion;
        }
        expectAt(moves.back(), 10, 0, 0.2f);
        EXPECT_DOUBLE_EQ(moves.back().extrusion, 2.0);
    }
}

TEST_F(GcodeParserTest, ArcsOfAWholeTurnAHelixAndArcsWithoutACentre)
{
    // Ending where it starts is a full circle; Z climbs along it.
    ASSERT_EQ(load("G1 X0 Y0 Z0.2 F600\nG3 X0 Y0 Z1.2 I0 J-5 E3\n"), 0);
    std::vector<G1Command> moves = allMoves(layers);
    // The start move plus 32 chords, since 31.4 mm cut into pieces of at most 1 mm needs 32 of
    // them.
    ASSERT_GE(moves.size(), 33u); // 31.4 mm
    float lowest = 0.0f;
    for (std::size_t i = 1; i < moves.size(); ++i)
    {
        lowest = std::min(lowest, moves[i].position.y);
        EXPECT_GT(moves[i].position.z, moves[i - 1].position.z);
    }
    // The centre is (0, -5), from I0 J-5, so the far side of the circle is at y = -10. Chord ends
    // need not hit that point exactly, hence the wide tolerance.
    EXPECT_NEAR(lowest, -10.0f, 0.05f);
    expectAt(moves.back(), 0, 0, 1.2f);
    // No centre, or a radius too short for the chord: straight to the end point.
    for (const char* arc : {"G2 X10 Y0 E2", "G2 X10 Y0 R2 E2", "G3 X0 Y0 R5 E2"})
    {
        SCOPED_TRACE(arc);
        ASSERT_EQ(load(std::string("G1 X0 Y0 Z0.2 F600\n") + arc + "\n"), 0);
        moves = allMoves(layers);
        // One start move and one end move, with no chords between. The chord of 10 mm needs a
        // radius of at least 5, so R2 reaches no centre; in the third arc start and end coincide,
        // and a radius alone then fits endless circles.
        ASSERT_EQ(moves.size(), 2u);
        EXPECT_DOUBLE_EQ(moves.back().extrusion, 2.0);
    }
}

TEST_F(GcodeParserTest, RelativeExtrusionIsAddedUpAndAbsoluteTaken)
{
    ASSERT_EQ(load("G1 X0 Y0 Z0.2 F600\n"
                   "M83\nG1 X1 E1.5\nG1 E-0.5\nG1 E0.5\nG1 X2 E1\n" // 1.5 - 0.5 + 0.5 + 1
                   "G92 E0\nG1 X3 E1\n"                             // G92 keeps the sum going
                   "M82\nG1 X4 E2\nG1 X5 E1.5\n"                    // absolute again, after G92 E0
                   "M83\nG1 X6 E0.25\n"),
              0);
    const std::vector<G1Command> moves = allMoves(layers);
    // The recorded value is a running total that G92 does not set back. At G92 E0 the total is
    // 2.5; the relative E1 makes it 3.5 and the file's own E 1. The absolute E2 then lies 2 above
    // the 2.5 at which zero was set, giving 4.5, and E1.5 gives 4.0.
    const double expected[] = {0.0, 1.5, 1.0, 1.5, 2.5, 3.5, 4.5, 4.0, 4.25};
    ASSERT_EQ(moves.size(), std::size(expected));
    for (std::size_t i = 0; i < moves.size(); ++i)
        EXPECT_DOUBLE_EQ(moves[i].extrusion, expected[i]) << i;
}

TEST_F(GcodeParserTest, RelativePositioningStepsFromTheCurrentPositionUntilAbsoluteAgain)
{
    // Start and end code as other programs write it: lift and park with relative steps.
    ASSERT_EQ(load("G90\nG1 X10 Y20 Z0.2 F600\n"
                   "G91\nG1 Z2\nG1 X5 Y-5\n"
                   "G90\nG1 X30 Y30\n"
                   "G91\nG1 Z-2 E1\n"
                   "G90\nG1 X0\n"
                   "G91\nG2 X10 Y0 I5 J0\n"),
              0);
    const std::vector<G1Command> moves = allMoves(layers);
    // Six straight moves and at least one from the arc. The number of chords is left open, so the
    // arc is checked only by its last move.
    ASSERT_GE(moves.size(), 7u);
    const float expected[6][3] = {{10, 20, 0.2f}, {10, 20, 2.2f}, {15, 15, 2.2f},
                                  {30, 30, 2.2f}, {30, 30, 0.2f}, {0, 30, 0.2f}};
    for (std::size_t i = 0; i < std::size(expected); ++i)
    {
        SCOPED_TRACE(i);
        expectAt(moves[i], expected[i][0], expected[i][1], expected[i][2]);
    }
    // E stays absolute: only M83 makes it relative.
    EXPECT_DOUBLE_EQ(moves[4].extrusion, 1.0);
    // The arc's end point is a relative step too: X10 Y0 from (0, 30) ends at (10, 30). Read as
    // absolute it would end at Y 0.
    expectAt(moves.back(), 10, 30, 0.2f);
}

TEST_F(GcodeParserTest, RelativeStepsFromAnUnknownPositionLeaveItUnknown)
{
    // A step can only be added to a position that is known. In the second case X is still unknown
    // after both X5 and X1, and only the absolute X7 settles it, so five mode changes and steps
    // leave one recorded move at (7, 2, 0.3). In the third, G28 makes the axes known first, so the
    // steps after it count.
    const struct
    {
        const char* text;
        std::size_t count;
        float x, y, z;
    } cases[] = {
        {"G91\nG1 X5 Y5 Z1 F600\nG90\nG1 X1 Y1 Z1\n", 1, 1, 1, 1},
        {"G91\nG1 X5 F600\nG90\nG1 Y2 Z0.3\nG91\nG1 X1\nG90\nG1 X7\n", 1, 7, 2, 0.3f},
        {"G28\nG91\nG1 Z5 F600\nG1 X1 Y2\n", 3, 1, 2, 5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(load(c.text), 0);
        const std::vector<G1Command> moves = allMoves(layers);
        ASSERT_EQ(moves.size(), c.count);
        expectAt(moves.back(), c.x, c.y, c.z);
    }
}

TEST_F(GcodeParserTest, ExtruderSwitchesCountOnlyRealChanges)
{
    ASSERT_EQ(load("G1 X0 Y0 Z0.2 F600\nM108 T1\nG1 X1 E1\nM108 T1\nG1 X2 E2\nM108\nG1 X3 E3\n"), 0);
    // The second M108 T1 selects the extruder already in use, so it adds nothing to the count.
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
    EXPECT_FLOAT_EQ(layers[0].paths[1].height, 0.15f);
    // The ratio path starts at the position it was announced at.
    ASSERT_EQ(layers[0].paths[1].moves.size(), 2u);
    expectAt(layers[0].paths[1].moves[0], 0, 0, 0.3f);
    // The ratio stays in force when a new layer begins: 0.25 times 0.5 is 0.125. The path before
    // the ratio comment keeps its full 0.3.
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
    // The layer has two commands but three moves: a copy of the last position, (10, 0, 0.2), is
    // put first. Without it the line laid by the first command would have no starting point within
    // its own layer.
    ASSERT_EQ(layers[1].paths[0].moves.size(), 3u);
    expectAt(layers[1].paths[0].moves[0], 10, 0, 0.2f);
    // A layer that begins with a travel needs no join.
    EXPECT_EQ(layers[2].paths[0].moves.size(), 2u);
}

TEST_F(GcodeParserTest, G92KeepsRecordedPositionsContinuous)
{
    ASSERT_EQ(
        load("G1 X2 Y0 Z0.2 F600 E10\nG92 E0\nG1 X3 E1\nG92 E5\nG1 X4\nG1 X5 E6\nG92 X0\nG1 Y1\nG1 X1\n"), 0);
    const std::vector<G1Command> moves = allMoves(layers);
    // G92 itself records no move, so the six moves are the six G1 lines.
    ASSERT_EQ(moves.size(), 6u);
    EXPECT_DOUBLE_EQ(moves[1].extrusion, 11.0);
    // A move right after G92 that sets no E is no retraction: it keeps the filament position.
    EXPECT_DOUBLE_EQ(moves[2].extrusion, 11.0);
    // G92 E5 names the current total of 11 as 5, so the later E6 is one more, 12. The axes work
    // alike: G92 X0 at recorded X 5 makes the later X1 come out as 6.
    EXPECT_DOUBLE_EQ(moves[3].extrusion, 12.0);
    // Likewise for an axis: the head has not moved.
    expectAt(moves[4], 5, 1, 0.2f);
    expectAt(moves[5], 6, 1, 0.2f);
}

TEST_F(GcodeParserTest, SupportMarkersFlagTheMovesBetweenThem)
{
    ASSERT_EQ(load("G1 X0 Y0 Z0.2 F600\n;support-start:\nG1 X1\n;support-end:\nG1 X2\n"), 0);
    const std::vector<G1Command> moves = allMoves(layers);
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_TRUE(moves[0].isModel);
    EXPECT_FALSE(moves[1].isModel);
    EXPECT_TRUE(moves[2].isModel);
}

TEST_F(GcodeParserTest, HeaderCommentsFillTheSlicingValues)
{
    // The last line is a real move because a text of comments alone would return noMotion and not
    // 0.
    ASSERT_EQ(load(";perimeter_shells:3\n;top_solid_layers:4\n;fill_density:20\n;fill_pattern:honeycomb\r\n"
                   ";layer_height:0.15\n;platform_temperature:60\n;left_extruder_temperature:215.7\n"
                   "; some other note\nG1 X0 Y0 Z0.2 F600\n"),
              0);
    const GcodeCommentValue& v = parser.gcomment();
    EXPECT_EQ(v.perimeterShells, 3);
    EXPECT_EQ(v.topSolidLayers, 4);
    // A value that no comment names stays at -1.
    EXPECT_EQ(v.bottomSolidLayers, -1);
    EXPECT_EQ(v.basePrintSpeed, -1);
    EXPECT_EQ(v.travelSpeed, -1);
    EXPECT_EQ(v.rightExtruderTemperature, -1);
    // The fraction is cut off, not rounded: 215.7 becomes 215.
    EXPECT_EQ(v.leftExtruderTemperature, 215);
    EXPECT_EQ(v.platformTemperature, 60);
    EXPECT_FLOAT_EQ(v.layerHeight, 0.15f);
    // The file gives a percentage and the parser a fraction, so 20 becomes 0.2.
    EXPECT_FLOAT_EQ(v.fillDensity, 0.2f);
    // This line of the header ends in CR LF; the carriage return must not become part of the name.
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
    const Case cases[] = {
        {"M109 T1\n", FM_MIRROR, false},
        {"M109 T0\n", FM_DUPLICATE, false},
        {"M109 S200 ; T1 in a comment\n", FM_SINGLE, false},
        // A heater's wait names its nozzle with T: no frame mode.
        {"M109 S320 T0\n", FM_SINGLE, false},
        {"M109 R200 T1\n", FM_SINGLE, false},
        {"M118 X100 Y50 Z120\n", FM_SINGLE, true},
        {"M118 X0.0005 Y0 Z0\n", FM_SINGLE, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // G28 is added because none of these commands moves the head, and the load would otherwise
        // return noMotion.
        ASSERT_EQ(load(std::string(c.text) + "G28\n"), 0);
        EXPECT_EQ(parser.frameMode(), c.mode);
        cwmesh::Vector3 range;
        // The last case expects no range although M118 is present: 0.0005 by 0 by 0 is too small
        // to count as one.
        EXPECT_EQ(parser.hasPrintRange(range), c.hasRange);
    }
    ASSERT_EQ(load("M118 X100 Y50 Z120\nG28\n"), 0);
    cwmesh::Vector3 range;
    parser.hasPrintRange(range);
    EXPECT_FLOAT_EQ(range.x, 100.0f);
    EXPECT_FLOAT_EQ(range.y, 50.0f);
    EXPECT_FLOAT_EQ(range.z, 120.0f);
}

TEST_F(GcodeParserTest, LineNumbersAreSkippedWithOrWithoutABlank)
{
    // The *57 at the end is a checksum and must not run into the number, so X is 3.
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
    text += tooLong + "\nG1 Y9\n";
    // Longer than a whole read block, and last without a line feed.
    text += "G1 Y10 " + std::string(3 << 20, '5');
    ASSERT_EQ(load(text), 0);
    const std::vector<G1Command> moves = allMoves(layers);
    // The three moves are the first line, Y7 and Y9. Lines of 1024 characters or more are dropped
    // as a whole; were their first part or their tail still read, X would no longer be 1 or a move
    // with Y8 or Y10 would show up.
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
        // The number in each line is its own index, so a line lost, doubled or cut at a block
        // boundary shows up at once as a wrong X.
        text += "G1 X" + std::to_string(i) + ".5 E" + std::to_string(i) + "\r\n";
        if (i % 7919 == 0)
            text += ";" + std::string(1500, 'c') + "\n";
    }
    std::vector<int> reported;
    // The lambda captures nothing and reaches the vector through the user pointer, so the vector
    // has to outlive the load.
    auto record = [](int percent, void* user) { static_cast<std::vector<int>*>(user)->push_back(percent); };
    ASSERT_EQ(parser.loadGcode(write("big.g", text), layers, record, &reported), 0);
    const std::vector<G1Command> moves = allMoves(layers);
    ASSERT_EQ(moves.size(), static_cast<std::size_t>(count + 1));
    for (int i = 1; i <= count; ++i)
        ASSERT_FLOAT_EQ(moves[static_cast<std::size_t>(i)].position.x, i + 0.5f) << i;
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), 100);
    // Percentages must rise strictly: the same value is not reported twice, however many blocks
    // are read.
    for (std::size_t i = 1; i < reported.size(); ++i)
        EXPECT_GT(reported[i], reported[i - 1]);
}

TEST_F(GcodeParserTest, WithoutLayerCommentsEverythingIsOnePath)
{
    ASSERT_EQ(load("G1 X0 Y0 Z0.2 F600\nG1 X1 E1\nG1 Z0.4\nG1 X2 E2\n"), 0);
    // The change from Z0.2 to Z0.4 starts no new layer; here only a layer comment could do that.
    ASSERT_EQ(layers.size(), 1u);
    ASSERT_EQ(layers[0].paths.size(), 1u);
    EXPECT_EQ(layers[0].paths[0].moves.size(), 4u);
}

TEST_F(GcodeParserTest, GxHeaderGivesTimeAndFilamentAndTheGcodeOffset)
{
    const std::string gcode = ";layer:0.2\nG1 X0 Y0 Z0.2 F600\nG1 X1 E1\n";
    for (const char* name : {"print.gx", "PRINT.GX"})
    {
        SCOPED_TRACE(name);
        ASSERT_EQ(parser.loadGcode(write(name, gxBytes(gcode, 5400, 1500, 700)), layers, nullptr, nullptr),
                  0);
        // The header holds seconds and the parser gives minutes: 5400 / 60 = 90. The filament
        // figures are divided by 1000, so 1500 becomes 1.5 and 700 becomes 0.7.
        EXPECT_FLOAT_EQ(parser.printTime(), 90.0f);
        EXPECT_DOUBLE_EQ(parser.getExtrusionConsume(ET_RIGHT), 1.5);
        EXPECT_DOUBLE_EQ(parser.getExtrusionConsume(ET_LEFT), 0.7);
        EXPECT_EQ(moveCount(layers), 2u);
    }
    // Plain G-code has no header values.
    ASSERT_EQ(load(gcode), 0);
    // The parser has just read a .gx file, so zero here also shows that its header values do not
    // linger.
    EXPECT_FLOAT_EQ(parser.printTime(), 0.0f);
    EXPECT_DOUBLE_EQ(parser.getExtrusionConsume(ET_RIGHT), 0.0);
}

TEST_F(GcodeParserTest, UnreadableFilesFail)
{
    std::string farOffset = gxBytes("G1 X0\n", 1, 1, 1);
    // Overwrites the four bytes at position 24, where the start of the G-code is kept, with a
    // place far beyond the end of the file.
    graph::test::putU32(farOffset, 24, 100000);
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"truncated.gx", gxBytes("G1 X0\n", 60, 1, 1).substr(0, 30)},
        {"faroffset.gx", farOffset},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The list is filled beforehand so that finding it empty proves the failed load cleared
        // it.
        layers.assign(3, LayerCommand{});
        EXPECT_EQ(parser.loadGcode(write(c.name, c.bytes), layers, nullptr, nullptr), -1);
        EXPECT_TRUE(layers.empty());
    }
    EXPECT_EQ(parser.loadGcode(path("missing.gcode"), layers, nullptr, nullptr), -1);
}

// Whatever its name says, a file is a print only when a line of it is a command that moves the
// head; the quick check before sending agrees with the reader.
TEST_F(GcodeParserTest, AFileIsAPrintOnlyWhenACommandMovesTheHead)
{
    // A fixed seed makes a failure repeatable, as the standard defines the number sequence of
    // mt19937 exactly.
    std::mt19937 random(96);
    std::string noise(3000000, '\0');
    for (char& c : noise)
        c = static_cast<char>(random() & 0xFF);
    // Lines that begin like a move and go on in bytes that are no words, or in a comment of
    // random bytes, or name no coordinate.
    std::string fakeMoves;
    for (int line = 0; line < 2000; ++line)
    {
        fakeMoves += line % 3 == 0 ? "G1" : line % 3 == 1 ? "G1;" : "G0 F";
        for (int i = 0; i < 30; ++i)
        {
            const char c = static_cast<char>(random() & 0xFF);
            // Setting the top bit keeps the bytes after a bare G1 out of the ASCII range, so none
            // can be a letter, digit or line feed. In the other two kinds a line feed becomes a
            // dot, since it would end the line and let random bytes begin a new one.
            fakeMoves += line % 3 == 0 ? static_cast<char>(0x80 | c) : c == '\n' ? '.' : c;
        }
        fakeMoves += line % 3 == 2 ? "\nG1 F1200\nG1 ; X5 Y5\n" : "\n";
    }
    const std::string squares = ";layer:0.2\nG1 X0 Y0 Z0.2 F600\nG1 X10 E1\nG1 Y10 E2\n"
                                ";layer:0.2\nG1 Z0.4\nG1 X0 E3\nG1 Y0 E4\n";
    struct Case
    {
        const char* name;
        std::string bytes;
        bool print;
    };
    const Case cases[] = {
        {"random.gcode", noise, false},
        {"fakemoves.gcode", fakeMoves, false},
        {"letter.gcode", "Dear reader,\nG is for Go.\nGo on reading: G1 is no command here.\n", false},
        {"empty.gcode", "", false},
        {"comments.gcode", ";layer:0.2\n; G1 X5 Y5 Z0.2 F600\n;support-start:\n", false},
        {"settings.g", "M104 S200\nG90\nM82\nG92 E0\nG4 P100\n", false},
        {"overlong.gcode", "G1 X" + std::string(2000, '1') + "\n", false},
        {"headeronly.gx", gxBytes("", 60, 1, 1), false},
        {"comments.gx", gxBytes(";layer:0.2\n", 60, 1, 1), false},
        {"random.gx", gxBytes(noise.substr(0, 100000), 60, 1, 1), false},
        {"one-move.gcode", "G1 X10 Y10 Z0.3 F1200\n", true},
        {"squares.gcode", squares, true},
        {"squares.gx", gxBytes(squares, 60, 1, 1), true},
        {"numbered.g", "N1 G28*18\r\nN2 G1 X5 Y5 Z.2 F600 ; start\r\n", true},
        {"packed.gcode", "M82\nG0X5Y-5Z0.2F600\n", true},
        {"arc.gcode", "G3 X10 Y0 I5 J0 E2\n", true},
        {"lowercase.gcode", "g1 x10 y10 z0.3 e1\n", true},
        {"bracketed.gcode", "G1 X10 Y10 (to start)\n", true},
        {"spaced.gcode", "G1 X 10\n", true},
        {"marked.gcode", "\xEF\xBB\xBFG1 X10 Y10 Z0.3\n", true},
        {"g.gcode", "g", false},
        {"bracketsonly.gcode", "(G1 X5 Y5 Z0.2 F600)\n(g1 x5) ; g1 x5\n", false},
        {"markedcomments.gcode", "\xEF\xBB\xBF;layer:0.2\n; g1 x5 y5\n", false},
        {"unclosed.gcode", "G1 (X5 Y5 Z0.2\n", false},
        {"bracketednoise.gcode", "G1 X5 (\x01\x02)\n", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string file = write(c.name, c.bytes);
        layers.assign(3, LayerCommand{});
        // What counts is the command, not whether a move could be recorded. "G1 X 10" alone leaves
        // Y and Z unknown, yet the file is a print and the layer list is not empty.
        EXPECT_EQ(parser.loadGcode(file, layers, nullptr, nullptr), c.print ? 0 : GcodeParser::noMotion);
        EXPECT_EQ(layers.empty(), !c.print);
        // holdsMotion is static and works from the file path alone, so it must reach the same
        // verdict without the reader's state. A new case therefore needs an answer that both give.
        EXPECT_EQ(GcodeParser::holdsMotion(file), c.print);
    }
    EXPECT_FALSE(GcodeParser::holdsMotion(path("missing.gcode")));
    // After many refused files the same parser must still load a good one.
    ASSERT_EQ(load("G1 X10 Y10 Z0.3 F1200\n"), 0);
    EXPECT_EQ(moveCount(layers), 1u);
}

// Firmwares take these spellings of a move; the preview shows them as the moves they are.
TEST_F(GcodeParserTest, WhatFirmwaresTakeIsReadAsTheSameMoves)
{
    // The values expected after one command. A word the command leaves out is expected at its
    // previous value, so each row lists the full state and not just what changed.
    struct Move
    {
        float x, y, z;
        double e;
        float f;
    };
    const float other = GcodeParser::defaultFeedRate;
    struct Case
    {
        const char* name;
        std::string text;
        std::vector<Move> moves;
        float height;
    };
    const Case cases[] = {
        {"small letters", "g1 x10 y10 z0.3 f600\ng1 x20 e1.5\nm108 t1\ng0 Y5\n",
         {{10, 10, 0.3f, 0, 600}, {20, 10, 0.3f, 1.5, 600}, {20, 5, 0.3f, 0, 600}}, 0.2f},
        {"brackets", "G1 X10 Y10 Z0.3 F600 (to start)\n(a note; with a semicolon) G1 X20 E1.5\nG1 (over) Y5 ; on\n",
         {{10, 10, 0.3f, 0, 600}, {20, 10, 0.3f, 1.5, 600}, {20, 5, 0.3f, 1.5, 600}}, 0.2f},
        {"blank after the letter", "G1 X 10 Y\t10 Z 0.3 F 600\nG 1 X 20 E 1.5\nG1 Y -5\n",
         {{10, 10, 0.3f, 0, 600}, {20, 10, 0.3f, 1.5, 600}, {20, -5, 0.3f, 1.5, 600}}, 0.2f},
        {"byte-order mark before a move", "\xEF\xBB\xBFG1 X10 Y10 Z0.3 F600\nG1 X20 E1.5\n",
         {{10, 10, 0.3f, 0, 600}, {20, 10, 0.3f, 1.5, 600}}, 0.2f},
        {"byte-order mark before a layer", "\xEF\xBB\xBF;layer:0.3\nG1 X10 Y10 Z0.3 F600\n",
         {{10, 10, 0.3f, 0, 600}}, 0.3f},
        {"no feed rate", "G1 X10 Y10 Z0.3\nG1 X20 E1.5\nG1 Y5 F1200\n",
         {{10, 10, 0.3f, 0, other}, {20, 10, 0.3f, 1.5, other}, {20, 5, 0.3f, 1.5, 1200}}, 0.2f},
        // As the check before sending reads them (GcodeLine).
        {"lines ended by CR alone", "G1 X10 Y10 Z0.3 F600\rG1 X20 E1.5\r;layer:0.3\rG1 Y5\r",
         {{10, 10, 0.3f, 0, 600}, {20, 10, 0.3f, 1.5, 600}, {20, 5, 0.3f, 1.5, 600}}, 0.2f},
        {"lines ended by CR LF", "G1 X10 Y10 Z0.3 F600\r\nG1 X20 E1.5\r\n",
         {{10, 10, 0.3f, 0, 600}, {20, 10, 0.3f, 1.5, 600}}, 0.2f},
        {"a checksum ends the command", "G1 X10 Y10 Z0.3 F600*12 Y90\nG1 x20 e1.5 *7 Y90\n",
         {{10, 10, 0.3f, 0, 600}, {20, 10, 0.3f, 1.5, 600}}, 0.2f},
        {"a bracket no bracket closes", "G1 X10 Y10 Z0.3 F600\nG1 X20 E1.5 (Y90\n",
         {{10, 10, 0.3f, 0, 600}, {20, 10, 0.3f, 1.5, 600}}, 0.2f},
        {"no exponent", "G1 X10 Y10 Z0.3 F600\nG1 X2.5E1 Y1e1\n",
         {{10, 10, 0.3f, 0, 600}, {2.5f, 1, 0.3f, 1, 600}}, 0.2f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(load(c.text), 0);
        // One layer is expected in the carriage return case too: its ;layer:0.3 opens no second
        // one and the height stays 0.2, while the G1 Y5 after it is still read.
        ASSERT_EQ(layers.size(), 1u);
        ASSERT_FALSE(layers[0].paths.empty());
        EXPECT_FLOAT_EQ(layers[0].paths[0].height, c.height);
        const std::vector<G1Command> moves = allMoves(layers);
        ASSERT_EQ(moves.size(), c.moves.size());
        for (std::size_t i = 0; i < moves.size(); ++i)
        {
            SCOPED_TRACE(i);
            expectAt(moves[i], c.moves[i].x, c.moves[i].y, c.moves[i].z);
            // E belongs to the extruder in use: in the first case m108 t1 switches before the last
            // move, so 0 is expected there and not 1.5. In "no exponent" the E of X2.5E1 begins a
            // new word, giving X 2.5 and E 1, not X 25.
            EXPECT_DOUBLE_EQ(moves[i].extrusion, c.moves[i].e);
            EXPECT_FLOAT_EQ(moves[i].feedRate, c.moves[i].f);
        }
    }
    // In small letters the extruder switch is the same command.
    ASSERT_EQ(load("g1 x0 y0 z0.2\nm108 t1\ng1 x5 e1\n"), 0);
    EXPECT_EQ(parser.extruderSwitchCount(), 1u);
    EXPECT_EQ(allMoves(layers).back().extruder, ET_LEFT);
}

TEST_F(GcodeParserTest, AReaderIsResetByEveryLoad)
{
    // Sets as much lasting state as one file can carry here, and leaves the support section open
    // on purpose, so that the flag would spill into the next file if it were kept.
    ASSERT_EQ(load("G28\n;perimeter_shells:3\nM108 T1\nM109 T1\nM118 X1 Y1 Z1\n;support-start:\n"), 0);
    ASSERT_EQ(load("G1 X0 Y0 Z0.2 F600\n"), 0);
    EXPECT_EQ(parser.gcomment().perimeterShells, -1);
    EXPECT_EQ(parser.extruderSwitchCount(), 0u);
    EXPECT_EQ(parser.frameMode(), FM_SINGLE);
    cwmesh::Vector3 range;
    EXPECT_FALSE(parser.hasPrintRange(range));
    const std::vector<G1Command> moves = allMoves(layers);
    ASSERT_EQ(moves.size(), 1u);
    // True again although the first file never closed its support section.
    EXPECT_TRUE(moves[0].isModel);
    // Back on extruder 2, the one in use before any M108.
    EXPECT_EQ(moves[0].extruder, 2);
}

// The plate as the G-code writer sees it from above: cells a line's width covers, holes closed by
// lines, the heights along a way, and which sequence laid a cell.
#include "PlateGrid.h"
#include "PlateTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using cwslicer::PlateBox;
using cwslicer::PlateGrid;
using slicertest::plateBox;

// A line takes every cell its width reaches, not only those under its centre: a strip beside the
// centre's cell is free only where the line's edge stays out of it.
TEST(PlateGrid, ALineTakesTheCellsItsWidthCovers)
{
    const struct
    {
        float y, halfWidth;
        bool stripFree; // the strip of cells from y 1 up to 3
    } rows[] = {
        {0.9f, 0.0f, true},   // the centre in the cell below
        {0.9f, 0.2f, false},  // its edge at 1.1
        {0.7f, 0.2f, true},   // its edge at 0.9
        {2.5f, 0.0f, false},  // in the strip
        {3.2f, 0.25f, false}, // its edge at 2.95
        {3.3f, 0.25f, true},  // its edge at 3.05
        {-0.1f, 0.2f, true},  // its edge at 0.1, short of the strip
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "y " << row.y << " half width " << row.halfWidth);
        PlateGrid plate;
        plate.reset(150, 150);
        plate.mark(-20, row.y, 20, row.y, 0.3f, PlateGrid::kLine, row.halfWidth);
        EXPECT_EQ(plate.free(plateBox(-5, 1.01f, 5, 2.99f)), row.stripFree);
        EXPECT_TRUE(plate.free(plateBox(21, -10, 30, 10))) << "beyond the line's end";
    }
}

TEST(PlateGrid, AreasBeyondThePlateOrOverALineAreNotFree)
{
    PlateGrid plate;
    plate.reset(100, 80);
    EXPECT_TRUE(plate.free(plateBox(-49, -39, 49, 39)));
    EXPECT_FALSE(plate.free(plateBox(-51, -10, -40, 10)));
    EXPECT_FALSE(plate.free(plateBox(-10, 30, 10, 40.5f)));
    EXPECT_FALSE(plate.free(PlateBox())) << "an empty area";
    plate.mark(plateBox(-5, -5, 5, 5), 1.0f);
    EXPECT_FALSE(plate.free(plateBox(4, 4, 10, 10)));
    EXPECT_TRUE(plate.free(plateBox(6.1f, 6.1f, 10, 10)));
}

// A ring of lines closes its inside off the plate's edge, but the wall's ring round the models
// leaves it open.
TEST(PlateGrid, RingsCloseTheirInsideButTheWallDoesNot)
{
    for (const bool wall : {false, true})
    {
        SCOPED_TRACE(wall ? "the wall" : "a model's ring");
        PlateGrid plate;
        plate.reset(100, 100);
        const unsigned char marks = wall ? PlateGrid::kLine | PlateGrid::kWall : PlateGrid::kLine | PlateGrid::kClosing;
        const float corners[][2] = {{-20, -20}, {20, -20}, {20, 20}, {-20, 20}, {-20, -20}};
        for (int i = 0; i < 4; ++i)
            plate.mark(corners[i][0], corners[i][1], corners[i + 1][0], corners[i + 1][1], 0.3f, marks);
        plate.findOpen();
        EXPECT_TRUE(plate.reachedFromEdge(plateBox(30, 30, 35, 35)));
        EXPECT_EQ(plate.reachedFromEdge(plateBox(-5, -5, 5, 5)), wall);
    }
}

// The way's height is the highest of what stands under it and beside it; a line raises its
// cells to its height.
TEST(PlateGrid, TheWayIsAsHighAsWhatStandsUnderAndBesideIt)
{
    PlateGrid plate;
    plate.reset(100, 100);
    plate.mark(-10, 0, 10, 0, 4.0f, PlateGrid::kLine);
    plate.mark(30, -30, 30, 30, 9.0f, PlateGrid::kLine);
    const std::vector<float>& heights = plate.heights();
    EXPECT_FLOAT_EQ(plate.highestOn(heights, 0, -20, 0, 20), 4.0f);
    EXPECT_FLOAT_EQ(plate.highestOn(heights, -40, 1.5f, 20, 1.5f), 4.0f) << "the cells beside the way";
    EXPECT_FLOAT_EQ(plate.highestOn(heights, -40, 20, 20, 20), 0.0f);
    EXPECT_FLOAT_EQ(plate.highestOn(heights, 0, -20, 45, 20), 9.0f);
    std::vector<float> raised = heights;
    plate.raise(raised, plateBox(-40, 10, -30, 20), 12.0f);
    EXPECT_FLOAT_EQ(plate.highestOn(raised, -35, -40, -35, 40), 12.0f);
    EXPECT_FLOAT_EQ(plate.highestOn(heights, -35, -40, -35, 40), 0.0f) << "the plate's own heights stay";
}

// Each cell a line lays is seen before it is marked, with the height and the sequence laid there
// before; a line of no sequence (a wall, a brim laid for all) leaves the cell to the sequence.
TEST(PlateGrid, ACellTellsWhichSequenceLaidItAndHowHigh)
{
    PlateGrid plate;
    plate.reset(100, 100);
    plate.mark(-10, 0, 10, 0, 2.0f, PlateGrid::kLine, 0.2f, 0);
    plate.mark(-5, -5, -5, 5, 0.3f, PlateGrid::kLine);
    std::set<int> held;
    float highest = 0.0f;
    const auto seen = [&](std::size_t, float height, std::int16_t sequence) {
        held.insert(sequence);
        highest = sequence == 0 ? std::max(highest, height) : highest;
    };
    plate.markSeen(-10, 0, 10, 0, 0.3f, PlateGrid::kLine, 0.2f, 1, seen);
    EXPECT_EQ(held, (std::set<int>{0, 1})) << "the first look at a cell finds sequence 0, the next its own";
    EXPECT_FLOAT_EQ(highest, 2.0f);
    held.clear();
    plate.markSeen(-5, -5, -5, 5, 0.5f, PlateGrid::kLine, 0.2f, 2, seen);
    EXPECT_EQ(held, (std::set<int>{PlateGrid::kNoSequence, 1, 2}));
}

// Two lines of different sequences whose widths meet share a cell, wherever the cells' borders
// fall between their centres; lines clear of each other by more than a cell do not.
TEST(PlateGrid, LinesWhoseWidthsMeetShareACellAcrossItsBorder)
{
    const struct
    {
        const char* name;
        float first, second; // X of two lines along Y, 0.4 wide; a cell border lies at X 0
        bool meet;
    } cases[] = {
        {"0.08 apart across the border", -0.03f, 0.05f, true},
        {"overlapping by half a width across the border", -0.1f, 0.2f, true},
        {"edges touching across the border", -0.2f, 0.2f, true},
        {"in one cell", 0.3f, 0.7f, true},
        {"half a millimetre clear across the border", -0.45f, 0.45f, false},
        {"cells apart", -2.5f, 2.5f, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PlateGrid plate;
        plate.reset(100, 100);
        plate.mark(c.first, -10, c.first, 10, 0.3f, PlateGrid::kLine, 0.2f, 0);
        bool met = false;
        plate.markSeen(c.second, -10, c.second, 10, 0.3f, PlateGrid::kLine, 0.2f, 1,
                       [&](std::size_t, float, std::int16_t held) { met = met || held == 0; });
        EXPECT_EQ(met, c.meet);
    }
}

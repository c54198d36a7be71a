// Where the prime pad goes on a plate of lines: its rows within the widest row set, clear of every
// line's edge, nearest the sequence it primes.
#include "PadPlacement.h"
#include "PlateTestSupport.h"
#include "config/ConfigParser.h"
#include "config/PrintRoom.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace cwslicer;
using slicertest::plateBox;

namespace
{

slicer_config_t padConfig(float widest)
{
    slicer_config_t config;
    ConfigParser().set_default(config);
    config.preExtrude.maxSquaredSize = widest;
    return config;
}

SliceRequest plate150()
{
    SliceRequest request;
    request.sizeX = request.sizeY = request.sizeZ = 150;
    return request;
}

} // namespace

// Lines fill the plate but a strip along its front edge, the sequence behind the strip: a pad of
// 120 mm fits the strip only as one row longer than the widest row set, and is not placed so;
// rows as long as a widest row set to more are.
TEST(PadPlacement, RowsStayWithinTheWidestRowSet)
{
    const struct
    {
        float strip, widest;
        bool placed;
    } rows[] = {{4, 60, false}, {4, 130, true}, {8, 60, true}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "a strip of " << row.strip << " mm, rows up to " << row.widest);
        const slicer_config_t config = padConfig(row.widest);
        const SliceRequest request = plate150();
        PlateGrid plate;
        plate.reset(150, 150);
        for (float y = -75 + row.strip + 0.5f; y < 75; y += 1.0f)
            plate.mark(-74.5f, y, 74.5f, y, 0.3f, PlateGrid::kLine | PlateGrid::kClosing, config.pathWidth / 2);
        plate.findOpen();
        PadPlacement placement(config, request, plate, 0.3f);
        PrimePad pad;
        pad.length = 120;
        ASSERT_EQ(placement.placeNear(pad, plateBox(-74.5f, -75 + row.strip + 0.5f, 74.5f, 74.5f)), row.placed);
        if (!row.placed)
            continue;
        EXPECT_LE(pad.rowLength, row.widest);
        const PlateBox area = placement.area(pad);
        EXPECT_GE(area.minY, -75.0f);
        EXPECT_LE(area.maxY + kPrimePadClearance, -75 + row.strip + 0.3f) << "clear of the first line's edge";
    }
}

// A line just in front of the sequence, at fractions of a cell: the pad's beads keep the
// clearance from the line's edge, not only from its centre.
TEST(PadPlacement, TheClearanceRunsFromTheLinesEdge)
{
    const slicer_config_t config = padConfig(60);
    const SliceRequest request = plate150();
    const float half = config.pathWidth / 2;
    for (const float edge : {4.9f, 5.0f, 5.3f})
        for (int step = 0; step <= 10; ++step)
        {
            const float lineY = -(edge + 2.8f + 0.05f * float(step));
            SCOPED_TRACE(testing::Message() << "the sequence to " << edge << ", the line at Y " << lineY);
            PlateGrid plate;
            plate.reset(150, 150);
            const PlateBox own = plateBox(-edge, -edge, edge, edge);
            plate.mark(own.minX, own.minY, own.maxX, own.minY, 0.3f, PlateGrid::kLine | PlateGrid::kClosing, half);
            plate.mark(-30, lineY, 30, lineY, 0.3f, PlateGrid::kLine | PlateGrid::kClosing, half);
            plate.mark(-30, -lineY, 30, -lineY, 0.3f, PlateGrid::kLine | PlateGrid::kClosing, half);
            plate.findOpen();
            PadPlacement placement(config, request, plate, 0.3f);
            PrimePad pad;
            pad.length = 120;
            ASSERT_TRUE(placement.placeNear(pad, own));
            const PlateBox area = placement.area(pad);
            for (const float y : {lineY, -lineY})
            {
                const float dx = std::max({0.0f, -30 - area.maxX, area.minX - 30});
                const float dy = std::max({0.0f, area.minY - y, y - area.maxY});
                EXPECT_GE(std::hypot(dx, dy) - half, kPrimePadClearance - 1e-3f);
            }
        }
}

#include "GcodeLayer.h"
#include "GcodeModel.h"
#include "GcodePath.h"
#include "GraphTestSupport.h"
#include "PrintFileFixtures.h"
#include "base/Matrix3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace graph;
using graph::test::move;

namespace
{

// E for a line of the given width, height and length.
double eFor(float width, float height, float length)
{
    return width * height * length / GcodePath::filamentArea;
}

PathCommand path(float height, std::vector<G1Command> moves)
{
    return PathCommand{height, std::move(moves)};
}

LayerCommand layerOf(std::vector<PathCommand> paths)
{
    return LayerCommand{std::move(paths)};
}

// One extruding line along X at height z, from x0 to x1.
LayerCommand line(float z, float x0 = 0.0f, float x1 = 10.0f)
{
    return layerOf({path(0.2f, {move(x0, 0, z, 0), move(x1, 0, z, eFor(0.4f, 0.2f, x1 - x0))})});
}

LayerCommand travel(float z)
{
    return layerOf({path(0.2f, {move(0, 0, z, 0), move(10, 0, z, 0)})});
}

} // namespace

TEST(GcodePath, SegmentsFollowTheirMoves)
{
    struct Case
    {
        const char* what;
        G1Command from;
        G1Command to;
        bool made;
        bool hidden;
        int extruder;
    };
    const double e = eFor(0.4f, 0.2f, 10.0f);
    const Case cases[] = {
        {"extrusion", move(0, 0, 0.2f, 0), move(10, 0, 0.2f, e), true, false, 2},
        {"travel", move(0, 0, 0.2f, 1), move(10, 0, 0.2f, 1), true, true, 2},
        {"retraction", move(0, 0, 0.2f, 2), move(0.5f, 0, 0.2f, 1), true, true, 2},
        {"too short", move(0, 0, 0.2f, 0), move(0.0005f, 0, 0.2f, 1), false, true, 2},
        {"wider than ten lengths", move(0, 0, 0.2f, 0), move(0.01f, 0, 0.2f, 1), true, true, 2},
        {"head change", move(0, 0, 0.2f, 0, 1200, 2), move(-30, 0, 0.2f, e, 1200, 1), true, true, 1},
        {"same place, other head", move(0, 0, 0.2f, 0, 1200, 2), move(-34, 0, 0.2f, e, 1200, 1), false, true,
         2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GcodePath p;
        EXPECT_EQ(p.setPath(c.from, c.to, 0.2f), c.made);
        EXPECT_EQ(p.isHidden(), c.hidden);
        EXPECT_EQ(p.extruder(), c.extruder);
    }
}

TEST(GcodePath, AnExtrusionIsABoxLengthenedByHalfAWidthAtEachEnd)
{
    GcodePath p(move(0, 0, 0.2f, 0), move(10, 0, 0.2f, eFor(0.4f, 0.2f, 10.0f)), 0.2f);
    ASSERT_FALSE(p.isHidden());
    graph::test::expectNear(p.transform(),
                            cwmesh::Matrix4(10.4f, 0, 0, -0.2f, 0, 0.4f, 0, 0, 0, 0, 0.2f, 0.1f, 0, 0, 0, 1));
    const cwmesh::AABB box = p.aabb();
    graph::test::expectNear(box.min, {-0.2f, -0.2f, 0.0f});
    graph::test::expectNear(box.max, {10.2f, 0.2f, 0.2f});
    // Diagonal lines turn the box; its length axis follows the move.
    GcodePath d(move(0, 0, 0.2f, 0), move(3, 4, 0.2f, eFor(0.4f, 0.2f, 5.0f)), 0.2f);
    const cwmesh::Vector3 axis =
        d.transform() * cwmesh::Vector3(1, 0, 0) - d.transform() * cwmesh::Vector3(0, 0, 0);
    graph::test::expectNear(axis, {5.4f * 0.6f, 5.4f * 0.8f, 0.0f});
    float gl[16];
    d.glMatrix(gl);
    EXPECT_FLOAT_EQ(gl[12], d.transform()[0][3]);
    EXPECT_FLOAT_EQ(gl[15], 1.0f);
}

// The box's length axis follows the move, its three axes stay square to each other and
// right-handed, and the turn is the one about the common normal of X and the move (as Matrix3
// turns one direction onto another); along -X it is a half turn about Y.
TEST(GcodePath, TheBoxTurnsTheShortestWayOntoTheMove)
{
    struct Case
    {
        cwmesh::Vector3 direction;
        bool wellConditioned; // far enough from -X for an angle-based turn to be exact
    };
    const Case cases[] = {{{1, 0, 0}, true},      {{-1, 0, 0}, true},      {{0, 1, 0}, true},
                          {{0, -1, 0}, true},     {{3, -4, 0}, true},      {{-3, -4, 0}, true},
                          {{1, 1, 1}, true},      {{-2, 1, -1}, true},     {{0, 0, 1}, true},
                          {{1e-3f, -1, 0}, true}, {{-1, 1e-4f, 0}, false}, {{-1, 0, 1e-3f}, false}};
    for (const Case& c : cases)
    {
        const cwmesh::Vector3& d = c.direction;
        SCOPED_TRACE(testing::Message() << d.x << ", " << d.y << ", " << d.z);
        const cwmesh::Vector3 start(50, 50, 5);
        const cwmesh::Vector3 u = d.normalisedCopy();
        const float length = d.length() * 10.0f;
        GcodePath p;
        p.makeTransform(start, start + d * 10.0f, 0.4f, 0.2f);
        const cwmesh::Matrix4 m = p.transform();
        cwmesh::Vector3 axes[3];
        for (int col = 0; col < 3; ++col)
            axes[col] = cwmesh::Vector3(m[0][col], m[1][col], m[2][col]);
        graph::test::expectNear(axes[0], u * (length + 0.4f));
        EXPECT_NEAR(axes[1].length(), 0.4f, 1e-5f);
        EXPECT_NEAR(axes[0].normalisedCopy().dotProduct(axes[1].normalisedCopy()), 0.0f, 1e-5f);
        EXPECT_NEAR(axes[0].normalisedCopy().dotProduct(axes[2].normalisedCopy()), 0.0f, 1e-5f);
        EXPECT_NEAR(axes[1].normalisedCopy().dotProduct(axes[2].normalisedCopy()), 0.0f, 1e-5f);
        EXPECT_GT(axes[0].crossProduct(axes[1]).dotProduct(axes[2]), 0.0f);
        if (!c.wellConditioned)
            continue;
        cwmesh::Matrix3 expected;
        expected.makeupMatrix(cwmesh::Vector3::unitX, u);
        for (int col = 1; col < 3; ++col)
            graph::test::expectNear(axes[col].normalisedCopy(),
                                    cwmesh::Vector3(expected[0][col], expected[1][col], expected[2][col]));
    }
}

TEST(GcodePath, BoxesNeverReachBelowThePlate)
{
    // Top at 0.1 with a 0.2 height: clamped to the plate.
    GcodePath low(move(0, 0, 0.1f, 0), move(10, 0, 0.1f, eFor(0.4f, 0.2f, 10.0f)), 0.2f);
    EXPECT_NEAR(low.aabb().min.z, 0.0f, 1e-6);
    EXPECT_NEAR(low.aabb().max.z, 0.1f, 1e-6);
    // Without a height the line is taken 1.5 times wider than high.
    const double dE = 0.5;
    GcodePath flat(move(0, 0, 1, 0), move(10, 0, 1, dE), 0.0f);
    const float width = static_cast<float>(1.5 * std::sqrt(dE * GcodePath::filamentArea / 15.0));
    EXPECT_NEAR(flat.transform()[1][1], width, 1e-6);
}

TEST(GcodePath, SegmentStorageStaysSmall)
{
    // A preview holds one per move; the unit box mesh is shared.
    EXPECT_LE(sizeof(GcodePath), 64u);
    EXPECT_DOUBLE_EQ(GcodePath::filamentArea, 2.405281875404685);
}

TEST(GcodeLayer, SupportAndModelMovesGoToTheirOwnSets)
{
    const double e = eFor(0.4f, 0.2f, 10.0f);
    GcodeLayer layer;
    PathCommand halfFlow = path(0.1f, {move(0, 0, 0.2f, 3 * e), move(0, 0, 0.2f, 3 * e)});
    halfFlow.ratio = 0.5f;
    // Each kind is laid with its own thickness, times the extrusion ratio of its run.
    layer.setPath(
        {path(0.2f, {move(0, 0, 0.2f, 0), move(10, 0, 0.2f, e), move(10, 10, 0.2f, 2 * e, 1200, 2, false),
                     move(0, 10, 0.2f, 3 * e, 1200, 2, false)}),
         path(0.3f, {}), halfFlow},
        0.2f, 0.25f);
    ASSERT_EQ(layer.modelPaths().size(), 2u); // a run without moves makes no set
    ASSERT_EQ(layer.supportPaths().size(), 2u);
    EXPECT_EQ(layer.modelPaths()[0].paths.size(), 1u);
    // The pair that changes from model to support makes nothing.
    EXPECT_EQ(layer.supportPaths()[0].paths.size(), 1u);
    EXPECT_FLOAT_EQ(layer.modelPaths()[0].height, 0.2f);
    EXPECT_FLOAT_EQ(layer.supportPaths()[0].height, 0.25f);
    EXPECT_FLOAT_EQ(layer.modelPaths()[1].height, 0.1f);
    EXPECT_TRUE(layer.modelPaths()[1].paths.empty());
    EXPECT_FALSE(layer.isEmpty());
    // The supports, laid thicker with the same filament, are narrower.
    graph::test::expectNear(layer.getAABB().max, {10.2f, 10.16f, 0.2f});

    GcodeLayer travelOnly;
    travelOnly.setPath({path(0.2f, {move(0, 0, 0.2f, 1), move(10, 0, 0.2f, 1)})}, 0.2f, 0.2f);
    EXPECT_TRUE(travelOnly.isEmpty());
    const cwmesh::AABB none = travelOnly.getAABB();
    EXPECT_EQ(none.min.x, cwmesh::AABB::invalid.min.x);
    EXPECT_EQ(none.max.z, cwmesh::AABB::invalid.max.z);
}

TEST(GcodeModel, EmptyLayersAtTheEndsAreDroppedButNotInTheMiddle)
{
    GcodeModel model("print.gcode");
    ASSERT_EQ(
        model.setCommands({travel(0.2f), line(0.2f), travel(0.4f), LayerCommand{}, line(0.6f), travel(0.8f)},
                          true, 0, 0, 0),
        0);
    ASSERT_EQ(model.layerCount(), 3u);
    EXPECT_EQ(model.currentLayer(), 3u);
    EXPECT_FALSE(model.layer(0).isEmpty());
    EXPECT_TRUE(model.layer(1).isEmpty());
    graph::test::expectNear(model.aabb().min, {-0.2f, -0.2f, 0.0f});
    graph::test::expectNear(model.aabb().max, {10.2f, 0.2f, 0.6f});
    EXPECT_EQ(model.getPathCount(-1), 6);
    EXPECT_EQ(model.getPathCount(1), 2);
    EXPECT_EQ(model.getPathCount(100), 6);
    EXPECT_EQ(model.getPathCount(-7), 0);
}

TEST(GcodeModel, CurrentLayerIsClampedToTheLayers)
{
    GcodeModel model("print.gcode");
    model.setCommands({line(0.2f), line(0.4f), line(0.6f)}, true, 0, 0, 0);
    model.setCurrentLayer(-5);
    EXPECT_EQ(model.currentLayer(), 0u);
    model.setCurrentLayer(2);
    EXPECT_EQ(model.currentLayer(), 2u);
    model.setCurrentLayer(1000);
    EXPECT_EQ(model.currentLayer(), 3u);
}

TEST(GcodeModel, APrintRangeIsTheBoxWhateverTheSegmentsReach)
{
    GcodeModel model("print.gcode", {5, 6, 7});
    model.setCommands({line(0.2f, -50, 50), line(0.4f)}, true, 0, 0, 0);
    graph::test::expectNear(model.aabb().min, {-5, -6, 0});
    graph::test::expectNear(model.aabb().max, {5, 6, 7});
    GcodeModel empty("none.gcode");
    EXPECT_EQ(empty.aabb().min.x, graph::FLOAT_MAX);
    EXPECT_EQ(empty.aabb().max.x, graph::FLOAT_MIN);
}

TEST(GcodeModel, EstimateIsComputedOrTaken)
{
    const std::vector<LayerCommand> layers = {line(0.2f), line(0.4f)};
    GcodeModel computed("a.gcode");
    computed.setCommands(layers, true, 90, 1.5f, 0.7f);
    EXPECT_FLOAT_EQ(computed.getTimeConsume(), GcodeConsume(layers).getTimeConsume());
    EXPECT_GT(computed.getTimeConsume(), 0.0f);
    GcodeModel given("a.gx");
    given.setCommands(layers, false, 90, 1.5f, 0.7f);
    EXPECT_FLOAT_EQ(given.getTimeConsume(), 90.0f);
    EXPECT_FLOAT_EQ(given.getExtrusionConsume(ET_RIGHT), 1.5f);
    EXPECT_FLOAT_EQ(given.getExtrusionConsume(ET_LEFT), 0.7f);
    given.setExtruderSwitchTimes(-3);
    EXPECT_EQ(given.extruderSwitchTimes(), 0);
}

TEST(GcodeModel, AFlatMoveListIsSplitByHeight)
{
    const double e = eFor(0.4f, 0.2f, 10.0f);
    std::vector<G1Command> moves = {move(0, 0, 5, 0), move(0, 0, 0.2f, 0)}; // start code: dropped
    double total = 0.0;
    for (float z : {0.2f, 0.4f, 0.6f, 0.8f})
    {
        moves.push_back(move(0, 0, z, total));
        moves.push_back(move(10, 0, z, total += e));
    }
    GcodeModel model("flat.gcode");
    model.setCommands({layerOf({path(0.2f, moves)})}, true, 0, 0, 0);
    ASSERT_EQ(model.layerCount(), 4u);
    for (std::size_t i = 0; i < 3; ++i)
    {
        ASSERT_EQ(model.layer(i).modelPaths().size(), 1u);
        EXPECT_NEAR(model.layer(i).modelPaths()[0].height, 0.2f, 1e-5) << i;
    }
    // The last run is measured from the height before it.
    EXPECT_NEAR(model.aabb().min.z, 0.0f, 1e-6);
    EXPECT_NEAR(model.aabb().max.z, 0.8f, 1e-5);
    EXPECT_NEAR(model.layer(3).getAABB().min.z, 0.6f, 1e-5);
}

TEST(GcodeModel, StepsOutOfRangeKeepTheHeightBefore)
{
    // Steps of 2, 1 and 1 mm, then down again as when objects are printed one after another:
    // every run that draws is a layer. A first step out of range takes the reader's height; the
    // object printed next stands on the plate.
    const double e = eFor(0.4f, 0.2f, 10.0f);
    std::vector<G1Command> moves;
    double total = 0.0;
    for (float z : {2.0f, 3.0f, 4.0f, 0.2f, 0.4f})
    {
        moves.push_back(move(0, 0, z, total));
        moves.push_back(move(10, 0, z, total += e));
    }
    GcodeModel model("high.gcode");
    model.setCommands({layerOf({path(0.3f, moves)})}, true, 0, 0, 0);
    ASSERT_EQ(model.layerCount(), 5u);
    const float heights[] = {0.3f, 1.0f, 1.0f, 0.2f, 0.2f};
    for (std::size_t i = 0; i < 5; ++i)
    {
        ASSERT_EQ(model.layer(i).modelPaths().size(), 1u);
        EXPECT_NEAR(model.layer(i).modelPaths()[0].height, heights[i], 1e-5) << i;
        EXPECT_FALSE(model.layer(i).isEmpty()) << i;
    }
}

// What another slicer writes around a layer change with z-hop on: retract, lift, travel,
// lower, unretract, then draw.
TEST(GcodeModel, LiftedTravelsAndRetractionsStayInTheirLayer)
{
    const double e = eFor(0.45f, 0.2f, 10.0f);
    std::vector<G1Command> moves = {move(0, 0, 5, 0), move(0, 0, 0.2f, 0)};
    double total = 0.0;
    for (float z : {0.2f, 0.4f, 0.6f})
    {
        const float lifted = z + 0.4f;
        for (int copy = 0; copy < 3; ++copy) // a hop to each of three objects
        {
            const float x = 20.0f * copy;
            moves.push_back(move(x, 0, z, total));
            moves.push_back(move(x + 10, 0, z, total += e));
            moves.push_back(move(x + 10, 0, z, total -= 0.8)); // retract
            moves.push_back(move(x + 10, 0, lifted, total));   // lift
            moves.push_back(move(x + 20, 5, lifted, total));   // travel
            moves.push_back(move(x + 20, 5, z, total));        // lower
            moves.push_back(move(x + 20, 5, z, total += 0.8)); // unretract
            moves.push_back(move(x + 20, 0, z, total));
        }
        moves.push_back(move(60, 0, z + 0.2f, total)); // the next layer's height
    }
    GcodeModel model("hop.gcode");
    testing::internal::CaptureStdout();
    model.setCommands({layerOf({path(0.2f, moves)})}, true, 0, 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(model.layerCount(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
    {
        ASSERT_EQ(model.layer(i).modelPaths().size(), 1u);
        EXPECT_NEAR(model.layer(i).modelPaths()[0].height, 0.2f, 1e-5) << i;
        std::size_t drawn = 0;
        for (const GcodePath& p : model.layer(i).modelPaths()[0].paths)
            drawn += p.isHidden() ? 0 : 1;
        EXPECT_EQ(drawn, 3u) << i;
        const cwmesh::AABB box = model.layer(i).getAABB();
        EXPECT_NEAR(box.min.z, 0.2f * i, 1e-5) << i;
        EXPECT_NEAR(box.max.z, 0.2f * (i + 1), 1e-5) << i;
    }
}

TEST(GcodeModel, ATravelOnlyListBuildsNoLayer)
{
    std::vector<G1Command> moves;
    for (float z : {0.2f, 0.6f, 0.4f, 5.0f})
    {
        moves.push_back(move(0, 0, z, 1));
        moves.push_back(move(10, 10, z, 1));
        moves.push_back(move(10, 10, z, 0.5)); // retracted and primed again in place
        moves.push_back(move(10, 10, z, 1));
    }
    GcodeModel model("travel.gcode");
    model.setCommands({layerOf({path(0.2f, moves)})}, true, 0, 0, 0);
    EXPECT_EQ(model.layerCount(), 0u);
}

TEST(GcodeModel, FlatSegmentsAreReportedInOneLine)
{
    // Lines laid a hair above the plate draw boxes without height.
    std::vector<LayerCommand> layers;
    for (int i = 0; i < 3; ++i)
    {
        const float z = 0.0005f;
        layers.push_back(layerOf({path(0.0f, {move(0, 0, z, 0), move(10, 0, z, 1), move(10, 10, z, 2)})}));
    }
    GcodeModel model("flat.gcode");
    testing::internal::CaptureStdout();
    model.setCommands(layers, true, 0, 0, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("6 segments"), std::string::npos) << out;
}

TEST(GcodeModel, MovesBelowThePlateBeforeAnyLayerDoNotBreakTheSplit)
{
    const double e = eFor(0.4f, 0.2f, 10.0f);
    const std::vector<G1Command> moves = {
        move(0, 0, -1, e),       move(10, 0, -1, 2 * e),   move(0, 0, -2, 3 * e),   move(10, 0, -2, 4 * e),
        move(0, 0, 0.2f, 5 * e), move(10, 0, 0.2f, 6 * e), move(0, 0, 0.4f, 7 * e), move(10, 0, 0.4f, 8 * e)};
    GcodeModel model("below.gcode");
    EXPECT_EQ(model.setCommands({layerOf({path(0.2f, moves)})}, true, 0, 0, 0), 0);
    EXPECT_GE(model.layerCount(), 1u);
}

TEST(GcodeModel, NothingExtrudedBuildsNothing)
{
    GcodeModel model("travel.gcode");
    model.setCommands({layerOf({path(0.2f, {move(0, 0, 0.2f, 0), move(10, 0, 0.2f, 0)})})}, true, 0, 0, 0);
    EXPECT_EQ(model.layerCount(), 0u);
    EXPECT_EQ(model.aabb().min.x, cwmesh::AABB::invalid.min.x);
    model.setCommands({}, true, 0, 0, 0);
    EXPECT_EQ(model.layerCount(), 0u);
}

// Layers as a file prints them, each one extruding line of the model or of the supports at its
// height, and the thickness each is drawn with.
TEST(GcodeModel, EachKindIsDrawnAtTheThicknessItIsPrintedWith)
{
    struct Printed
    {
        float z;
        bool model;
        float thickness; // as drawn
        std::size_t previewLayer;
    };
    struct Case
    {
        const char* name;
        std::vector<Printed> layers;
        std::size_t previewLayers;
    };
    const Case cases[] = {
        // Supports of 0.3 between the model's layers of 0.25: each kind on its own layer before,
        // the supports shown with the model layer over them.
        {"supports between the model's layers",
         {{0.3f, true, 0.3f, 0},
          {0.3f, false, 0.3f, 0},
          {0.55f, true, 0.25f, 1},
          {0.6f, false, 0.3f, 2},
          {0.8f, true, 0.25f, 2},
          {0.9f, false, 0.3f, 3},
          {1.05f, true, 0.25f, 3}},
         4},
        // A raft of supports under the model: layers of their own; the model's first layer
        // stands on the raft's top.
        {"a raft",
         {{0.3f, false, 0.3f, 0}, {0.6f, false, 0.3f, 1}, {0.85f, true, 0.25f, 2}, {1.1f, true, 0.25f, 3}},
         4},
        // Supports at the model's layers where the model has a gap: layers of their own; the
        // model over the gap stands on the supports.
        {"supports in a gap of the model",
         {{0.25f, true, 0.25f, 0},
          {0.25f, false, 0.25f, 0},
          {0.5f, false, 0.25f, 1},
          {0.75f, false, 0.25f, 2},
          {1.0f, true, 0.25f, 3},
          {1.25f, true, 0.25f, 4}},
         5},
        // Objects printed one after another: the second starts from the plate.
        {"a second object",
         {{0.3f, true, 0.3f, 0}, {0.55f, true, 0.25f, 1}, {0.3f, true, 0.3f, 2}, {0.55f, true, 0.25f, 3}},
         4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<LayerCommand> layers;
        double e = 0.0;
        for (std::size_t i = 0; i < c.layers.size(); ++i)
        {
            const Printed& p = c.layers[i];
            const double before = e;
            e += eFor(0.4f, p.thickness, 10.0f);
            // Every comment states 0.05 mm, the step from whatever was printed last: the heights
            // tell. Both kinds at one height are one layer.
            if (i == 0 || c.layers[i - 1].z != p.z)
                layers.emplace_back();
            layers.back().paths.push_back(path(
                0.05f, {move(0, 0, p.z, before, 1200, 2, p.model), move(10, 0, p.z, e, 1200, 2, p.model)}));
        }
        GcodeModel model("layers.gcode");
        testing::internal::CaptureStdout();
        ASSERT_EQ(model.setCommands(layers, true, 0, 0, 0), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        ASSERT_EQ(model.layerCount(), c.previewLayers);
        std::vector<std::size_t> setsSeen(c.previewLayers, 0);
        for (const Printed& p : c.layers)
        {
            const GcodeLayer& layer = model.layer(p.previewLayer);
            const auto& sets = p.model ? layer.modelPaths() : layer.supportPaths();
            const std::size_t at = setsSeen[p.previewLayer]++;
            ASSERT_LT(at, sets.size()) << p.z;
            ASSERT_EQ(sets[at].paths.size(), 1u) << p.z;
            const cwmesh::AABB box = sets[at].paths[0].aabb();
            EXPECT_NEAR(box.max.z - box.min.z, p.thickness, 1e-4) << p.z;
            EXPECT_NEAR(box.max.y - box.min.y, 0.4f, 1e-3) << p.z; // the width follows
        }
    }
}

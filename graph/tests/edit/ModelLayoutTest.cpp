/*
 * Checks how models are spread over a build plate, from the arithmetic on free rectangles up to
 * the undoable scene command. The toolkit tests feed hand-made rectangles to static helpers of
 * ModelLayout. The layout tests pass boxes to makeLayout or getOptimalPos, which give back offsets
 * and leave the models where they are, so the offset is added to the footprint before it is
 * compared. The last group goes through EditManagerImpl, which moves the models in the Scene
 * singleton and records a step in the CommandManager singleton. The plate is centred on the
 * origin: 100 wide means -50 to 50.
 */
#include "BaseFrame.h"
#include "CommandManager.h"
#include "EditManagerImpl.h"
#include "GraphTestSupport.h"
#include "ModelLayout.h"
#include "ModelLayoutCommand.h"
#include "Scene.h"
#include "Singleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace graph;
using graph::test::BoxModel;
using graph::test::expectNear;
using graph::test::makeSupport;

namespace
{

using Rects = std::vector<Rectangle>;

std::shared_ptr<BoxModel> box(float w, float d, float h, float x = 0, float y = 0, float z = 0)
{
    return std::make_shared<BoxModel>(cwmesh::AABB({x, y, z}, {x + w, y + d, z + h}));
}

// Uses allAABB(), which counts supports too, because a support that sticks out of the body needs
// room as well. Pass the offset while a layout is just a proposal; once the editor has moved the
// model, keep the default of zero, or the move is counted twice.
Rectangle footprint(const ModelPtr& m, const cwmesh::Vector3& o = cwmesh::Vector3::zero)
{
    const cwmesh::AABB& b = m->allAABB();
    return {b.min.x + o.x, b.min.y + o.y, b.max.x + o.x, b.max.y + o.y};
}

std::string show(const Rectangle& r)
{
    return "{" + std::to_string(r.minX) + ", " + std::to_string(r.minY) + ", " + std::to_string(r.maxX) + ", " +
           std::to_string(r.maxY) + "}";
}

// Footprints closer than the gap: the one grown by the gap overlaps the other.
void expectGapKept(const Rects& placed, float gap)
{
    // Growing one rectangle of a pair by the full gap covers the distance between the two, so
    // looking at a pair once is enough. The 0.002 absorbs float rounding: with a gap of 5, a
    // distance of 4.999 still passes.
    for (std::size_t i = 0; i < placed.size(); ++i)
        for (std::size_t j = i + 1; j < placed.size(); ++j)
            EXPECT_FALSE(placed[i].grown(gap - 0.002f).overlaps(placed[j]))
                << show(placed[i]) << " and " << show(placed[j]) << " closer than " << gap;
}

// --- toolkit -----------------------------------------------------------------------------

TEST(LayoutToolkit, ChooseFreeRectangle)
{
    // These are 10 by 5 at Y 5, 3 by 18 at Y 2, 10 by 10 at Y 2 and 1 by 1 at Y 1. A wanted 10 by
    // 5 fits index 0 and index 2; index 2 wins with the lower minimum Y.
    const Rects free{{0, 5, 10, 10}, {0, 2, 3, 20}, {20, 2, 30, 12}, {40, 1, 41, 2}};
    struct Row
    {
        Rectangle wanted;
        int index;
    };
    const Row rows[] = {
        {{0, 0, 10, 5}, 2},           // earliest of the lowest that fit (index 2 before none lower)
        {{0, 0, 3, 18}, 1},           // only the tall one
        {{0, 0, 10.0005f, 5}, 2},     // within the tolerance
        {{0, 0, 11, 1}, -1},          // too wide for all
        {{0, 0, 1, 1}, 3},            // the lowest minimum Y
    };
    for (const Row& row : rows)
        EXPECT_EQ(ModelLayout::insertRemainingRectangle(row.wanted, free), row.index) << show(row.wanted);
    // Both start at Y 3 and both are big enough, so the tie goes to the lower index.
    EXPECT_EQ(ModelLayout::insertRemainingRectangle({0, 0, 1, 1}, {{0, 3, 5, 5}, {9, 3, 15, 5}}), 0);
}

TEST(LayoutToolkit, SplitAroundAnOccupiedRectangle)
{
    struct Row
    {
        const char* name;
        Rectangle used;
        Rects kept;
        Rects parts;
    };
    // The pieces overlap: each keeps the full height or width of the source, so no possible room
    // is lost. For a used square from 2 to 4 they are left (X 0 to 2), right (X 4 to 10), bottom
    // (Y 0 to 2) and top (Y 4 to 10), and the comparison fixes that order.
    const Row rows[] = {
        {"inside: four parts", {2, 2, 4, 4}, {}, {{0, 0, 2, 10}, {4, 0, 10, 10}, {0, 0, 10, 2}, {0, 4, 10, 10}}},
        {"touching only", {10, 0, 12, 10}, {{0, 0, 10, 10}}, {}},
        {"covering the left", {-1, -1, 3, 11}, {}, {{3, 0, 10, 10}}},
        {"bottom corner", {8, -2, 12, 1}, {}, {{0, 0, 8, 10}, {0, 1, 10, 10}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Rects free{{0, 0, 10, 10}};
        Rects out;
        ModelLayout::splitRemainingRectangle(free, out, row.used);
        EXPECT_EQ(free, row.kept);
        EXPECT_EQ(out, row.parts);
    }
}

TEST(LayoutToolkit, AddFreeRectangles)
{
    struct Row
    {
        const char* name;
        Rects free;
        Rects added;
        Rects result;
    };
    const Rectangle base{0, 0, 10, 10};
    // Two rectangles join when one range matches and the other overlaps. {0, 5, 10, 15} shares X 0
    // to 10 with the base, so the joined box covers no new ground. {5, 5, 15, 8} shares neither
    // range, and a joined box would claim room that may be taken.
    const Row rows[] = {
        {"into an empty list", {}, {base}, {base}},
        {"contained is dropped", {base}, {{2, 2, 5, 5}}, {base}},
        {"containing replaces", {{2, 2, 5, 5}}, {base}, {base}},
        {"same X range grows in Y", {base}, {{0, 5, 10, 15}}, {{0, 0, 10, 15}}},
        {"same Y range grows in X", {base}, {{-4, 0, 6, 10}}, {{-4, 0, 10, 10}}},
        {"disjoint is appended", {base}, {{20, 0, 30, 5}}, {base, {20, 0, 30, 5}}},
        {"crossing is appended", {base}, {{5, 5, 15, 8}}, {base, {5, 5, 15, 8}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Rects free = row.free;
        ModelLayout::updateRemainingRectangle(free, row.added);
        EXPECT_EQ(free, row.result);
    }
}

TEST(LayoutToolkit, PruneSortAndPosition)
{
    // With a 4 by 4 reference and a gap of 2, the 6 by 7 piece is kept, while 2 by 7 and 6 by 2
    // are too narrow in one direction. The second 2 by 7 piece survives because it lies on X 0,
    // the boundary's edge.
    const Rectangle reference{0, 0, 4, 4};
    const Rectangle boundary{0, 0, 20, 20};
    // Narrow in the middle goes; narrow at the boundary's edge stays; wide enough stays.
    Rects free{{8, 8, 10, 15}, {0, 8, 2, 15}, {8, 8, 14, 15}, {8, 8, 14, 10}};
    ModelLayout::removeSmallRectangle(free, reference, boundary, 2.0f);
    EXPECT_EQ(free, (Rects{{0, 8, 2, 15}, {8, 8, 14, 15}}));

    // `edge` starts with a leftover entry to show that the call replaces old content. The 2 by 2
    // piece belongs in neither list and is dropped.
    Rects valid, edge{{99, 99, 100, 100}};
    ModelLayout::getValidRectangle(valid, edge, {{0, 8, 2, 15}, {8, 8, 14, 15}, {8, 8, 10, 10}}, reference,
                                   boundary, 2.0f);
    EXPECT_EQ(valid, (Rects{{8, 8, 14, 15}}));
    EXPECT_EQ(edge, (Rects{{0, 8, 2, 15}}));

    // Pushed against the candidate's side, keeping the gap; at the boundary's low edge it
    // goes to the high side instead. The one nearest the plate centre wins.
    const Rectangle r{0, 0, 2, 2};
    // The 2 by 2 rectangle starts at the origin, so the result is also its new lower corner: it
    // covers 7 to 9 and keeps 1 to the candidate's high side at 10.
    expectNear(cwmesh::Vector3(ModelLayout::getOptimalPosition({{5, 5, 10, 10}}, r, boundary, 1).x,
                               ModelLayout::getOptimalPosition({{5, 5, 10, 10}}, r, boundary, 1).y, 0),
               {7, 7, 0});
    const cwmesh::Vector2 low = ModelLayout::getOptimalPosition({{0, 0, 10, 10}, {5, 5, 10, 10}}, r, boundary, 1);
    EXPECT_FLOAT_EQ(low.x, 7);
    EXPECT_FLOAT_EQ(low.y, 7);
    const cwmesh::Vector2 none = ModelLayout::getOptimalPosition({}, r, boundary, 1);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);

    // Y grows to both sides of the point, from 0 - 3 to 0 + 3, and X reaches 5 + 1 = 6, while the
    // old minimum X of 0 stays. The 9 for Z has no effect.
    const Rectangle grown = ModelLayout::expendRectangle({0, 0, 2, 2}, {1, 3, 9}, {5, 0});
    EXPECT_EQ(grown, (Rectangle{0, -3, 6, 3}));
}

TEST(LayoutOrders, SizeThenHeight)
{
    auto big = box(10, 10, 5);
    auto small = box(3, 3, 5);
    auto tall = box(2, 2, 30);
    // Asking about a pair in both directions shows that the order is strict. A comparison that is
    // true both ways, or true for equals, cannot be used for sorting.
    EXPECT_TRUE(ModelSortSizeFunc(tall, big));
    EXPECT_FALSE(ModelSortSizeFunc(big, tall));
    EXPECT_TRUE(ModelSortHighFunc(tall, big));
    EXPECT_TRUE(ModelSortHighFunc(big, small)); // equal height: the larger first
    EXPECT_FALSE(ModelSortHighFunc(small, big));
    EXPECT_FALSE(ModelSortSizeFunc(big, box(10, 10, 5.00001f)));
}

// --- layouts -----------------------------------------------------------------------------

TEST(ModelLayoutFixed, OneModelIsCentredAndSetDown)
{
    for (LayoutType type : {LT_DEFAULT, LT_HIGH_CENTER})
    {
        // The body spans X 30 to 40 and Y 40 to 46, but the support near the origin makes the
        // common box wider and lower. Centring the body alone would fail the three checks below.
        auto model = box(10, 6, 4, 30, 40, 7);
        model->addSupport(makeSupport()); // the unit cube at the origin widens the box
        std::vector<cwmesh::Vector3> offsets;
        ModelLayout(200, 200).makeLayout(offsets, {model}, type, 5);
        ASSERT_EQ(offsets.size(), 1u);
        const Rectangle f = footprint(model, offsets[0]);
        EXPECT_NEAR(f.centerX(), 0, 1e-4);
        EXPECT_NEAR(f.centerY(), 0, 1e-4);
        EXPECT_NEAR(model->allAABB().min.z + offsets[0].z, 0, 1e-4);
    }
}

TEST(ModelLayoutFixed, UnknownTypeAndEmptyListLeaveTheOutput)
{
    std::vector<cwmesh::Vector3> offsets{{1, 2, 3}};
    ModelLayout(200, 200).makeLayout(offsets, {box(1, 1, 1)}, static_cast<LayoutType>(2), 1);
    ModelLayout(200, 200).makeLayout(offsets, {}, LT_DEFAULT, 1);
    ASSERT_EQ(offsets.size(), 1u);
    expectNear(offsets[0], {1, 2, 3});
}

TEST(ModelLayoutFixed, WiderThanThePlateStartsAtTheLeftEdge)
{
    ModelPtrs models;
    // Two boxes side by side need 60 + 2 + 60 = 122 on a plate 100 wide, and a depth of 90 leaves
    // no room for a second row. The arrangement therefore starts at -50 and runs out past 50.
    for (int i = 0; i < 4; ++i)
        models.push_back(box(60, 90, 5));
    std::vector<cwmesh::Vector3> offsets;
    ModelLayout(100, 100).makeLayout(offsets, models, LT_DEFAULT, 2);
    float minX = 1e9f, maxX = -1e9f;
    for (std::size_t i = 0; i < models.size(); ++i)
    {
        minX = std::min(minX, footprint(models[i], offsets[i]).minX);
        maxX = std::max(maxX, footprint(models[i], offsets[i]).maxX);
    }
    EXPECT_NEAR(minX, -50, 1e-3);
    EXPECT_GT(maxX, 50);
}

TEST(ModelLayoutFixed, HighCentrePutsTheTallestThenTheLargerInTheMiddle)
{
    auto low = box(4, 4, 5);
    auto tall = box(5, 5, 40);
    auto wide = box(20, 20, 5);
    std::vector<cwmesh::Vector3> offsets;
    // Offsets come back in input order, not in the order of placement: `tall` is placed first, yet
    // its offset is at index 1.
    ModelLayout(200, 200).makeLayout(offsets, {low, tall, wide}, LT_HIGH_CENTER, 3);
    EXPECT_NEAR(footprint(tall, offsets[1]).centerX(), 0, 1e-4);
    EXPECT_NEAR(footprint(tall, offsets[1]).centerY(), 0, 1e-4);
    expectGapKept({footprint(low, offsets[0]), footprint(tall, offsets[1]), footprint(wide, offsets[2])}, 3);

    // Of two models of equal height the larger is placed first, in the middle.
    offsets.clear();
    ModelLayout(200, 200).makeLayout(offsets, {low, wide}, LT_HIGH_CENTER, 3);
    EXPECT_NEAR(footprint(wide, offsets[1]).centerX(), 0, 1e-4);
    EXPECT_NEAR(footprint(wide, offsets[1]).centerY(), 0, 1e-4);
    EXPECT_FALSE(footprint(low, offsets[0]).grown(2.99f).overlaps(footprint(wide, offsets[1])));
}

TEST(ModelLayoutFixed, ModelsWithoutGeometryStayAndTakeNoRoom)
{
    // A model with an invalid box still gets a zero offset; without that entry the offsets of
    // later models would shift to the wrong index. `real` is centred as if it were alone, moving
    // by -55 in X.
    auto empty = std::make_shared<BoxModel>(cwmesh::AABB::invalid);
    auto real = box(10, 10, 10, 50, 50, 0);
    for (LayoutType type : {LT_DEFAULT, LT_HIGH_CENTER})
    {
        std::vector<cwmesh::Vector3> offsets;
        ModelLayout(200, 200).makeLayout(offsets, {empty, real}, type, 2);
        ASSERT_EQ(offsets.size(), 2u);
        expectNear(offsets[0], {0, 0, 0});
        EXPECT_NEAR(footprint(real, offsets[1]).centerX(), 0, 1e-4);
    }
}

TEST(ModelLayoutFixed, FlatFootprintsGetFiniteOffsets)
{
    // No width, no depth, and neither: a ratio of sides would divide by zero here, and NaN would
    // spread into the model's position.
    const ModelPtrs models{box(0, 10, 1), box(10, 0, 1), box(0, 0, 1), box(5, 5, 1)};
    for (LayoutType type : {LT_DEFAULT, LT_HIGH_CENTER})
    {
        std::vector<cwmesh::Vector3> offsets;
        ModelLayout(200, 200).makeLayout(offsets, models, type, 0);
        for (const auto& o : offsets)
            EXPECT_TRUE(std::isfinite(o.x) && std::isfinite(o.y) && std::isfinite(o.z));
    }
    cwmesh::Vector3 offset;
    ModelLayout(200, 200).getOptimalPos(offset, {box(0, 10, 1)}, {box(10, 0, 1)}, 0);
    EXPECT_TRUE(std::isfinite(offset.x) && std::isfinite(offset.y));
}

// Random sets of boxes of mixed sizes, some with supports: the gap holds between every
// pair in both layouts.
TEST(ModelLayoutProperty, GapHoldsBetweenEveryPair)
{
    // The fixed seed repeats the same sets, so a round named in a failure can be found again.
    // Another compiler may see other sets, because box() gets its sizes from draws in its
    // arguments and C++ leaves their order of evaluation open.
    std::mt19937 random(29);
    for (int round = 0; round < 120; ++round)
    {
        std::uniform_int_distribution<int> count(1, 60);
        std::uniform_real_distribution<float> size(0.5f, 40.0f), gap(0.0f, 10.0f), place(-80, 80);
        const int n = count(random);
        const float s = gap(random);
        ModelPtrs models;
        for (int i = 0; i < n; ++i)
        {
            auto m = box(size(random), size(random), size(random), place(random), place(random), 0);
            // A support at the corner of highest X makes the footprint wider than the body, so
            // spacing based on aabb() would come out too small.
            if (i % 4 == 0)
            {
                cwmesh::Matrix4 at;
                at.setTrans(cwmesh::Vector3(m->aabb().max.x, m->aabb().min.y, 0));
                m->addSupport(makeSupport(at));
            }
            models.push_back(m);
        }
        for (LayoutType type : {LT_DEFAULT, LT_HIGH_CENTER})
        {
            SCOPED_TRACE("round " + std::to_string(round) + " type " + std::to_string(type) + " gap " +
                         std::to_string(s));
            std::vector<cwmesh::Vector3> offsets;
            // Whether the result stays on the plate is not checked: 60 boxes of up to 40 by 40 can
            // need 96000 of area, and the plate has 75000. The gap must hold even then.
            ModelLayout(300, 250).makeLayout(offsets, models, type, s);
            ASSERT_EQ(offsets.size(), models.size());
            Rects placed;
            for (std::size_t i = 0; i < models.size(); ++i)
            {
                placed.push_back(footprint(models[i], offsets[i]));
                EXPECT_NEAR(models[i]->allAABB().min.z + offsets[i].z, 0, 1e-3);
            }
            expectGapKept(placed, s);
            if (HasFailure())
                return;
        }
    }
}

// A group added beside standing models keeps the gap to them and stays on the plate
// whenever some side leaves room.
TEST(ModelLayoutProperty, AddedGroupKeepsClearOfStandingModels)
{
    std::mt19937 random(4);
    for (int round = 0; round < 200; ++round)
    {
        std::uniform_int_distribution<int> count(1, 12);
        std::uniform_real_distribution<float> size(1.0f, 30.0f), place(-60, 60);
        ModelPtrs existing;
        Rects placed;
        const int n = count(random);
        for (int i = 0; i < n; ++i)
        {
            auto m = box(size(random), size(random), 5, place(random), place(random));
            if (i % 3 == 0)
            {
                cwmesh::Matrix4 at;
                at.setTrans(cwmesh::Vector3(m->aabb().max.x + 2, m->aabb().min.y, 0));
                m->addSupport(makeSupport(at));
            }
            // Standing models do not overlap each other.
            bool clear = true;
            for (const Rectangle& p : placed)
                clear = clear && !footprint(m).grown(3).overlaps(p);
            // A box too close to an earlier one is dropped, so fewer than n may stand. The first
            // has nothing to clash with, so `existing` is not empty.
            if (!clear)
                continue;
            existing.push_back(m);
            placed.push_back(footprint(m));
        }
        const ModelPtrs added{box(size(random), size(random), 3, 5, 5, 2), box(4, 4, 3, 0, 0, 2)};
        cwmesh::Vector3 offset;
        ModelLayout(250, 250).getOptimalPos(offset, existing, added, 3.0f);
        const cwmesh::AABB group = PublicFunc::getModelAABB(added, true);
        const Rectangle g{group.min.x + offset.x, group.min.y + offset.y, group.max.x + offset.x,
                          group.max.y + offset.y};
        SCOPED_TRACE("round " + std::to_string(round) + " group at " + show(g));
        for (const Rectangle& p : placed)
            EXPECT_FALSE(g.grown(3 - 0.002f).overlaps(p)) << show(p);
        // No condition is needed, because the left side has room in every round: the standing
        // models begin at X -60 or higher and the plate at -125, which leaves 65, while the group
        // needs at most 35 plus the gap of 3.
        EXPECT_TRUE(ModelLayout(250, 250).isOnPlate(g));
        EXPECT_NEAR(group.min.z + offset.z, 0, 1e-4);
        if (HasFailure())
            return;
    }
}

TEST(ModelLayoutFixed, AddedGroupOnAnEmptyPlateIsCentredAndSetDown)
{
    // The joint box runs from (20, 30, 5) to (42, 34, 9), so its centre is X 31, Y 32. One offset
    // moves both models, and the second stays 2 above the plate.
    const ModelPtrs added{box(10, 4, 3, 20, 30, 5), box(2, 2, 2, 40, 30, 7)};
    cwmesh::Vector3 offset;
    ModelLayout(200, 200).getOptimalPos(offset, {}, added, 3);
    expectNear(offset, {-31, -32, -5});
}

TEST(ModelLayoutFixed, AddedGroupTakesAnotherSideWhenItsSpotLeavesThePlate)
{
    // Beside the wide model the group would go above it and reach past the back edge; to
    // its left there is room.
    const ModelPtrs existing{box(68, 20, 5, -20, -10)};
    const ModelPtrs added{box(20, 45, 5)};
    cwmesh::Vector3 offset;
    ModelLayout(100, 100).getOptimalPos(offset, existing, added, 3);
    // Above, 10 + 3 + 45 = 58 passes the edge at 50; on the right even the start, 48 + 3 = 51, is
    // outside. On the left the group covers X -43 to -23, which keeps 3 to the model at -20, and Y
    // -22.5 to 22.5, centred on the model.
    expectNear(offset, {-43, -22.5f, 0});
}

TEST(ModelLayoutFixed, GroupLargerThanTheFreeRoomKeepsItsSpotAndSaysSo)
{
    const ModelPtrs existing{box(90, 90, 5, -45, -45)};
    const ModelPtrs added{box(95, 95, 5)};
    cwmesh::Vector3 offset;
    testing::internal::CaptureStdout();
    ModelLayout(100, 100).getOptimalPos(offset, existing, added, 3);
    const std::string out = testing::internal::GetCapturedStdout();
    // One line is expected, whatever its wording, so the message can be rephrased without touching
    // this test.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
    const Rectangle g = footprint(added[0], offset);
    EXPECT_FALSE(g.grown(2.99f).overlaps(footprint(existing[0])));
}

// --- the edit manager's arrangement ---------------------------------------------------------

class LayoutManagerTest : public ::testing::Test
{
protected:
    // Both singletons outlive a test, so leftovers of an earlier one would take up room in the
    // layout or make canUndo() true from the start. `editor` is built anew with the fixture.
    void SetUp() override
    {
        Scene* scene = Singleton<Scene>::instance();
        scene->addFrame(new BaseFrame({200, 180, 150}, scene));
        scene->clearModel();
        commands()->clearAllCommand();
    }
    void TearDown() override
    {
        Singleton<Scene>::instance()->clearModel();
        commands()->clearAllCommand();
    }
    static CommandManager* commands() { return Singleton<CommandManager>::instance(); }
    static void add(const ModelPtrs& models)
    {
        for (const ModelPtr& m : models)
            Singleton<Scene>::instance()->addModel(m);
    }
    EditManagerImpl editor;
};

TEST_F(LayoutManagerTest, ArrangeRecordsOneStepThatUndoesAndRedoes)
{
    EXPECT_FALSE(editor.layoutModels(5, LT_DEFAULT));
    EXPECT_FALSE(commands()->canUndo());

    const ModelPtrs models{box(20, 20, 5, 70, 70), box(30, 10, 5, 70, 70), box(10, 10, 5, -70, 70)};
    add(models);
    const Rects before{footprint(models[0]), footprint(models[1]), footprint(models[2])};
    EXPECT_FALSE(editor.layoutModels(5, static_cast<LayoutType>(7)));
    EXPECT_FALSE(commands()->canUndo());

    ASSERT_TRUE(editor.layoutModels(5, LT_DEFAULT));
    EXPECT_TRUE(commands()->canUndo());
    const Rects after{footprint(models[0]), footprint(models[1]), footprint(models[2])};
    expectGapKept(after, 5);
    // A single undo brings back three models, so the arrangement is one step and not one per
    // model.
    ASSERT_TRUE(commands()->undo());
    EXPECT_EQ((Rects{footprint(models[0]), footprint(models[1]), footprint(models[2])}), before);
    ASSERT_TRUE(commands()->redo());
    EXPECT_EQ((Rects{footprint(models[0]), footprint(models[1]), footprint(models[2])}), after);
}

TEST_F(LayoutManagerTest, ArrangementOffThePlateIsRefusedAndMovesNothing)
{
    // Five boxes of 90 by 90 cover 40500, more than the 36000 of a 200 by 180 plate, so no
    // arrangement can fit.
    ModelPtrs models;
    for (int i = 0; i < 5; ++i)
        models.push_back(box(90, 90, 5, static_cast<float>(i), 0));
    add(models);
    const cwmesh::Vector3 before = models[3]->translation();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(editor.layoutModels(2, LT_DEFAULT));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "layoutModels: the models do not fit on the build plate\n");
    EXPECT_FALSE(commands()->canUndo());
    expectNear(models[3]->translation(), before);
}

TEST_F(LayoutManagerTest, PlaceBesideTheOthers)
{
    EXPECT_EQ(editor.layoutModel({}), -1);

    // On an empty plate the loaded model is centred and set down.
    auto first = box(10, 10, 10, 20, 20, 4);
    add({first});
    EXPECT_EQ(editor.layoutModel({first}), 0);
    EXPECT_NEAR(footprint(first).centerX(), 0, 1e-4);
    EXPECT_NEAR(first->allAABB().min.z, 0, 1e-4);
    EXPECT_TRUE(commands()->canUndo());

    // Already where it would go: nothing is recorded.
    commands()->clearCommand();
    // The step of the first placement was cleared just before; otherwise canUndo() would be true
    // whatever this call does.
    EXPECT_EQ(editor.layoutModel({first}), -1);
    EXPECT_FALSE(commands()->canUndo());

    auto second = box(10, 10, 10);
    add({second});
    EXPECT_EQ(editor.layoutModel({second}), 0);
    EXPECT_FALSE(footprint(second).grown(2.99f).overlaps(footprint(first)));
    ASSERT_TRUE(commands()->undo());
    EXPECT_EQ(footprint(second), (Rectangle{0, 0, 10, 10}));
}

} // namespace

/*
 * Runs the edit commands directly on models, without the undo history, and checks the placement,
 * heads and frame mode that they leave behind. A test builds a command over a group of models,
 * calls start to apply it and cancel to take it back, and compares the result with values worked
 * out by hand or with a bit-exact record of the placement. One table takes many commands through a
 * thousand rounds to show that undo and redo don't drift. The remaining tests deal with single
 * commands and their edge cases, such as empty lists, flat models, unusable numbers and ownership
 * of removed models. The scene is a singleton, so the fixture clears it around each test.
 */
#include "AddCommand.h"
#include "DeleteCommand.h"
#include "DuplicateCommand.h"
#include "ExtruderCommand.h"
#include "ExtruderResetCommand.h"
#include "GraphTestSupport.h"
#include "LevelModelCommand.h"
#include "MeshModel.h"
#include "MirrorCommand.h"
#include "ModelLayoutCommand.h"
#include "MoveCommand.h"
#include "PositionCenterAndPlatformCommand.h"
#include "PositionCenterCommand.h"
#include "PositionPlatformCommand.h"
#include "PositionResetCommand.h"
#include "ReplaceModelCommand.h"
#include "RotateCommand.h"
#include "RotationResetCommand.h"
#include "ScaleCommand.h"
#include "ScaleMaximizeCommand.h"
#include "ScaleResetCommand.h"
#include "Scene.h"
#include "Singleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace graph;
using graph::test::BoxModel;
using graph::test::expectNear;
using graph::test::makeGrid;
using graph::test::makeSupport;
using graph::test::placementBits;
using graph::test::withoutLists;

namespace
{

Scene* scene()
{
    return Singleton<Scene>::instance();
}

// A model turned about a slanted axis and scaled unevenly, with a support that has a child.
template <typename T = BoxModel, typename... Args>
std::shared_ptr<T> placedModel(float x, Args&&... args)
{
    // The extra arguments go to the constructor of the model type, so the same placement serves
    // box models and real meshes. Turn, scale and shift are uneven on purpose of the checks: their
    // values have no short binary form, so a rounding error in an undo would show in the bits.
    auto model = std::make_shared<T>(std::forward<Args>(args)...);
    model->rotate(cwmesh::Vector3(0.3f, 0.5f, 0.8f).normalisedCopy(), 0.7f, RP_MODEL_CENTER, cwmesh::Vector3::zero);
    model->scale(cwmesh::Vector3(1.7f, 0.9f, 1.3f), SP_MODEL_CENTER, cwmesh::Vector3::zero);
    // Starting from an unshifted model, this leaves the translation at (x, 3.1, 0.7), which the
    // test of the reset commands reads back.
    model->translate(cwmesh::Vector3(x, 3.1f, 0.7f), true);
    auto root = makeSupport();
    root->translate(cwmesh::Vector3(x, 0.3f, 0.0f));
    auto child = makeSupport();
    child->translate(cwmesh::Vector3(x + 0.5f, 0.3f, 0.0f));
    root->addChild(child);
    // Only the root is added to the model; the child is reached through it. A command that forgets
    // to go down the tree would leave the child behind.
    model->addSupport(root);
    return model;
}

// Starts and ends each test with no models and in single mode. Tests rely on that mode as the
// starting value, for example when the undo of a head change is expected to return to it.
class EditCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scene()->clearModel();
        scene()->setFrameMode(FM_SINGLE);
    }
    void TearDown() override
    {
        scene()->clearModel();
        scene()->setFrameMode(FM_SINGLE);
    }
};

// A maker gets the group and the mesh separately, because some commands need a MeshModel while the
// others work on any model. The caller owns the command that is returned.
struct CommandCase
{
    std::string name;
    std::function<Command*(const ModelPtrs&, const std::shared_ptr<MeshModel>&)> make;
};

// Commands with branches of their own appear more than once: rotation for one model and for a
// group, maximizing with and without the ratio kept, and layout in two types.
std::vector<CommandCase> allCommands()
{
    const cwmesh::Vector3 axis = cwmesh::Vector3(0.2f, -0.4f, 0.9f).normalisedCopy();
    using Mesh = std::shared_ptr<MeshModel>;
    return {
        {"Add", [](const ModelPtrs& m, const Mesh&) { return new AddCommand(m); }},
        {"Delete", [](const ModelPtrs& m, const Mesh&) { return new DeleteCommand(m); }},
        {"Duplicate", [](const ModelPtrs& m, const Mesh&) { return new DuplicateCommand(m); }},
        {"Move", [](const ModelPtrs& m, const Mesh&) { return new MoveCommand(m, {1.1f, -2.3f, 0.7f}); }},
        {"PositionReset", [](const ModelPtrs& m, const Mesh&) { return new PositionResetCommand(m); }},
        {"PositionCenter", [](const ModelPtrs& m, const Mesh&) { return new PositionCenterCommand(m); }},
        {"PositionPlatform", [](const ModelPtrs& m, const Mesh&) { return new PositionPlatformCommand(m); }},
        {"PositionCenterAndPlatform",
         [](const ModelPtrs& m, const Mesh&) { return new PositionCenterAndPlatformCommand(m); }},
        {"Rotate one", [axis](const ModelPtrs& m, const Mesh&) { return new RotateCommand({m[0]}, axis, 0.9f); }},
        {"Rotate group", [axis](const ModelPtrs& m, const Mesh&) { return new RotateCommand(m, axis, 0.9f); }},
        {"RotationReset", [](const ModelPtrs& m, const Mesh&) { return new RotationResetCommand(m); }},
        {"Scale", [](const ModelPtrs& m, const Mesh&) { return new ScaleCommand(m, {1.7f, 0.3f, 2.9f}); }},
        {"ScaleReset", [](const ModelPtrs& m, const Mesh&) { return new ScaleResetCommand(m); }},
        {"ScaleMaximize",
         [](const ModelPtrs& m, const Mesh&) { return new ScaleMaximizeCommand(m, {213, 187, 97}, true, 3.3f); }},
        {"ScaleMaximize free",
         [](const ModelPtrs& m, const Mesh&) { return new ScaleMaximizeCommand(m, {213, 187, 97}, false, 3.3f); }},
        {"Mirror", [](const ModelPtrs& m, const Mesh&) { return new MirrorCommand(m, AT_Y); }},
        {"Extruder", [](const ModelPtrs& m, const Mesh&) { return new ExtruderCommand(m, ET_LEFT, FM_MIRROR); }},
        {"ExtruderReset", [](const ModelPtrs& m, const Mesh&) { return new ExtruderResetCommand(m); }},
        {"Replace", [](const ModelPtrs&, const Mesh& mesh) { return new ReplaceModelCommand({mesh}, {}); }},
        {"LevelModel", [axis](const ModelPtrs&, const Mesh& mesh) { return new LevelModelCommand(mesh, axis, 1.1f); }},
        {"ModelLayout",
         [](const ModelPtrs& m, const Mesh&) { return new ModelLayoutCommand(m, 220, 220, LT_DEFAULT, 4.0f); }},
        {"ModelLayout high",
         [](const ModelPtrs& m, const Mesh&) { return new ModelLayoutCommand(m, 220, 220, LT_HIGH_CENTER, 4.0f); }},
    };
}

// Takes each command through do, undo and redo and compares bits rather than near values, so that
// even a change in the last digit fails.
TEST_F(EditCommandTest, UndoAndRedoRestoreEveryPlacementBitWithoutDrift)
{
    for (const CommandCase& c : allCommands())
    {
        SCOPED_TRACE(c.name);
        scene()->clearModel();
        const ModelPtrs models{placedModel(-7.3f, cwmesh::AABB({-1, -2, 0.5f}, {3, 1, 4})),
                               placedModel(11.9f, cwmesh::AABB({0, 0, 0}, {2, 5, 1}))};
        auto mesh = placedModel<MeshModel>(2.3f, withoutLists(makeGrid(3, 1.0f)));
        // The mesh is recorded and added to the scene along with the group, so a command that
        // should leave it alone is checked on it too.
        ModelPtrs all = models;
        all.push_back(mesh);
        for (const ModelPtr& m : all)
            scene()->addModel(m);

        // Two records are enough for the whole test: cancel must lead back to this one, and each
        // later start to the one taken after the first start.
        const auto before = placementBits(all);
        std::unique_ptr<Command> command(c.make(models, mesh));
        command->start();
        const auto after = placementBits(all);
        command->cancel();
        EXPECT_EQ(placementBits(all), before);
        command->start();
        EXPECT_EQ(placementBits(all), after);
        // An undo that applied the inverse change would round a little in each round and wander
        // off over a thousand of them. The loop ends on a start, so the state after it is the
        // changed one.
        for (int i = 0; i < 1000; ++i)
        {
            command->cancel();
            command->start();
        }
        EXPECT_EQ(placementBits(all), after);
        command->cancel();
        EXPECT_EQ(placementBits(all), before);
    }
}

// Dividing by 1.7 after multiplying by it need not give back the same float, so the exact
// comparison here demands that the old scale is restored as it was.
TEST_F(EditCommandTest, UndoOfAScaleReadsTheExactScaleAgain)
{
    auto model = placedModel(0.0f);
    const cwmesh::Vector3 scale = model->scaleFactor();
    ScaleCommand command({model}, {1.7f, 1.7f, 1.7f});
    command.start();
    command.cancel();
    EXPECT_EQ(model->scaleFactor().x, scale.x);
    EXPECT_EQ(model->scaleFactor().y, scale.y);
    EXPECT_EQ(model->scaleFactor().z, scale.z);
}

// Follows the pattern of a drag: take back the last preview, write the new value into the same
// command, apply it again.
TEST_F(EditCommandTest, DragRewritesValuesBetweenUndoAndStart)
{
    auto model = std::make_shared<BoxModel>();
    MoveCommand move({model}, {1, 0, 0});
    for (float step : {1.0f, 2.0f, 3.5f})
    {
        // In the first round nothing has been started yet, so a cancel before any start must do no
        // harm.
        move.cancel();
        move.m_offset = cwmesh::Vector3(step, 0, 0);
        move.start();
    }
    // The last step alone counts. If cancel didn't take back the step before it, the offsets would
    // add up to 1 + 2 + 3.5 = 6.5.
    EXPECT_EQ(model->translation().x, 3.5f);
    move.cancel();
    EXPECT_EQ(model->translation().x, 0.0f);

    ScaleCommand scale({model}, {1, 1, 1});
    for (float f : {1.1f, 1.3f, 2.0f})
    {
        scale.cancel();
        scale.m_factors = cwmesh::Vector3(f, f, f);
        scale.start();
    }
    // Likewise the last factor alone, not the product 1.1 * 1.3 * 2 = 2.86.
    EXPECT_EQ(model->scaleFactor().x, 2.0f);
}

// Deleting the only model switches the frame mode to single, and undo brings back the mode as well
// as the model. With a second model left on the plate the mode stays as it was.
TEST_F(EditCommandTest, DeleteSetsSingleModeOnlyWhenThePlateEmpties)
{
    auto a = std::make_shared<BoxModel>();
    auto b = std::make_shared<BoxModel>();
    scene()->addModel(a);
    scene()->setFrameMode(FM_DUPLICATE);
    DeleteCommand only({a});
    only.start();
    EXPECT_EQ(scene()->frameMode(), FM_SINGLE);
    EXPECT_TRUE(scene()->getModel(false).empty());
    only.cancel();
    EXPECT_EQ(scene()->frameMode(), FM_DUPLICATE);
    // The second half needs the first model back in the scene, so the test stops here if the undo
    // failed.
    ASSERT_EQ(scene()->getModel(true).size(), 1u);

    scene()->addModel(b);
    DeleteCommand one({a});
    one.start();
    EXPECT_EQ(scene()->frameMode(), FM_DUPLICATE);
    EXPECT_EQ(scene()->getModel(true), ModelPtrs{b});
}

// Mirror mode is set beforehand because several of these commands can change the frame mode. With
// no models to work on, it has to be the same after each has been started and cancelled.
TEST_F(EditCommandTest, CommandsOverEmptyListsChangeNothing)
{
    scene()->setFrameMode(FM_MIRROR);
    std::vector<std::unique_ptr<Command>> commands;
    commands.emplace_back(new DeleteCommand({}));
    commands.emplace_back(new ExtruderCommand({}, ET_LEFT, FM_SINGLE));
    commands.emplace_back(new ExtruderResetCommand({}));
    commands.emplace_back(new ScaleMaximizeCommand({}, {200, 200, 100}, true, 0));
    commands.emplace_back(new ModelLayoutCommand({}, 200, 200, LT_DEFAULT, 1));
    commands.emplace_back(new RotateCommand({}, {0, 0, 1}, 1));
    for (auto& c : commands)
    {
        c->start();
        c->cancel();
    }
    EXPECT_EQ(scene()->frameMode(), FM_MIRROR);
}

// A single model turns about its own centre and so stays in place, while a group turns about the
// centre of its common box, which moves its members.
TEST_F(EditCommandTest, RotateOneAboutItsCentreAndGroupAboutTheCommonCentre)
{
    auto a = std::make_shared<BoxModel>(cwmesh::AABB({0, 0, 0}, {2, 2, 2}));
    RotateCommand one({a}, {0, 0, 1}, cwmesh::Math::pi / 2);
    one.start();
    expectNear(a->aabb().getCenter(), {1, 1, 1});

    // The centres start at (1, 1) and (11, 1), which is (-5, 0) and (5, 0) seen from the common
    // centre. A quarter turn about Z makes these (0, -5) and (0, 5), hence (6, -4) and (6, 6).
    auto b = std::make_shared<BoxModel>(cwmesh::AABB({0, 0, 0}, {2, 2, 2}));
    auto c = std::make_shared<BoxModel>(cwmesh::AABB({10, 0, 0}, {12, 2, 2}));
    RotateCommand group({b, c}, {0, 0, 1}, cwmesh::Math::pi / 2);
    group.start();
    // Common centre (6, 1): the pair turns as one, 10 mm apart along Y now.
    expectNear(b->aabb().getCenter(), {6, -4, 1});
    expectNear(c->aabb().getCenter(), {6, 6, 1});
}

TEST_F(EditCommandTest, ScaleMaximizeTable)
{
    // One group box with the settings of the command. The volume is the same for the whole table:
    // 200 x 200 wide and 100 high, with the origin in the middle of the plate.
    struct Row
    {
        const char* name;
        cwmesh::AABB box;
        bool keepRatio;
        float margin;
        cwmesh::Vector3 factors; // expected; (1, 1, 1) when the group stays as it is
    };
    // A 20 x 10 x 5 box has room for factors of 200 / 20 = 10, 200 / 10 = 20 and 100 / 5 = 20;
    // keeping the ratio takes the smallest, 10. The margin comes off both sides in X and Y but not
    // off the height: a margin of 2 leaves 196 / 20 = 9.8. An axis without extent sets no limit
    // and keeps factor 1 when scaled freely. A margin of 101 leaves no room, so nothing is scaled.
    const Row rows[] = {
        {"keep ratio", {{0, 0, 0}, {20, 10, 5}}, true, 0.0f, {10, 10, 10}},
        {"free", {{0, 0, 0}, {20, 10, 5}}, false, 0.0f, {10, 20, 20}},
        {"margin -1 counts as 0.01", {{0, 0, 0}, {20, 10, 5}}, false, -1.0f, {9.999f, 19.998f, 20}},
        {"flat model keep ratio", {{0, 0, 0}, {20, 10, 0}}, true, 0.0f, {10, 10, 10}},
        {"flat model free", {{0, 0, 0}, {20, 10, 0}}, false, 0.0f, {10, 20, 1}},
        {"no extent at all", {{1, 1, 1}, {1, 1, 1}}, true, 0.0f, {1, 1, 1}},
        {"margin over half the plate", {{0, 0, 0}, {20, 10, 5}}, true, 101.0f, {1, 1, 1}},
        {"turned below the plate", {{30, -40, -3}, {50, -30, 2}}, true, 0.0f, {10, 10, 10}},
        {"floating off a corner", {{-120, 90, 40}, {-100, 100, 45}}, true, 2.0f, {9.8f, 9.8f, 9.8f}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto model = std::make_shared<BoxModel>(row.box);
        const cwmesh::AABB before = model->aabb();
        ScaleMaximizeCommand command({model}, {200, 200, 100}, row.keepRatio, row.margin);
        command.start();
        expectNear(command.factors(), row.factors, 1e-3f);
        expectNear(model->scaleFactor(), row.factors, 1e-3f);
        // Dividing the room by an extent of zero would put infinity or NaN into the matrix, which
        // the flat and the point-sized rows would reveal.
        EXPECT_TRUE(std::isfinite(model->transformedMatrix()[0][0]));
        // The group ends within the volume less the margins, in the middle of the plate and standing
        // on it, wherever it stood; one that stays as it is stays where it is.
        const cwmesh::AABB after = model->aabb();
        // The distance from the middle of the plate to the margin, with a negative margin replaced
        // as the command does it: -1 gives 100 - 0.01 = 99.99.
        const float half = 100.0f - (row.margin < 0.0f ? 0.01f : row.margin);
        if (row.factors.x == 1 && row.factors.y == 1 && row.factors.z == 1)
        {
            // A group that can't be scaled must not be centred or set down either, so the checks
            // after this don't apply to it.
            expectNear(after.getCenter(), before.getCenter(), 1e-3f);
            continue;
        }
        EXPECT_NEAR(after.min.z, 0.0f, 1e-3f) << "on the plate";
        EXPECT_NEAR(after.getCenter().x, 0.0f, 1e-3f) << "centred";
        EXPECT_NEAR(after.getCenter().y, 0.0f, 1e-3f) << "centred";
        EXPECT_GE(after.min.x, -half - 1e-3f);
        EXPECT_LE(after.max.x, half + 1e-3f);
        EXPECT_GE(after.min.y, -half - 1e-3f);
        EXPECT_LE(after.max.y, half + 1e-3f);
        EXPECT_LE(after.max.z, 100.0f + 1e-3f);
    }
    // The replacement of a negative margin shows in the command itself and needs no models.
    EXPECT_FLOAT_EQ(ScaleMaximizeCommand({}, {}, true, -1.0f).margin(), 0.01f);
}

// A square kept clear (a prime tower) keeps the margin from the group as the plate's edges do: the
// group, in the middle of the plate, is sized to end beside it along whichever axis leaves it larger.
TEST_F(EditCommandTest, ScaleMaximizeKeepsTheMarginFromSquaresKeptClear)
{
    const float margin = 5.0f;
    // Without a square in the way the margin leaves 200 - 2 * 5 = 190 in width, as in the row
    // beyond the plate. The square that begins at x = 95 allows a half width of 95 - 5 = 90, so
    // 180. The height never limits these rows, since 100 / 5 would allow a factor of 20.
    const struct
    {
        const char* name;
        AABB2f square;
        float width;        // of the 20 x 10 slab after it, on the 200 x 200 plate
        float middleY = 0;  // where it stands
    } rows[] = {
        // 25 mm of room along Y against 35 along X: 50 deep, 100 wide.
        {"tower behind, to the right", {40, 30, 60, 50}, 100},
        // Nearer along Y: the slab keeps its depth clear of it, 2 * (50 - 5) = 90 deep, 180 wide.
        {"tower behind the middle", {-10, 50, 10, 70}, 180},
        {"tower beyond the plate", {120, 120, 140, 140}, 190},
        {"tower touching the margin", {95, -10, 115, 10}, 180},
        // No centred size keeps clear: the slab stands in the widest strip beside the tower, in
        // front of it, 80 deep from the margin to the tower's margin.
        {"tower over the middle", {-10, -10, 10, 10}, 160, -55},
        // Its margin across both middle lines: 86 deep in front, more than the 66 behind or the
        // 92 wide beside it on the right leave.
        {"tower across both middle lines, off centre", {-30, -4, -2, 24}, 172, -52},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto model = std::make_shared<BoxModel>(cwmesh::AABB({0, 0, 0}, {20, 10, 5}));
        ScaleMaximizeCommand command({model}, {200, 200, 100}, true, margin, {row.square});
        command.start();
        const cwmesh::AABB after = model->aabb();
        EXPECT_NEAR(after.getSize().x, row.width, 1e-2f);
        // The slab starts as 20 x 10, so its width stays twice its depth whatever the factor.
        EXPECT_NEAR(after.getSize().x, 2 * after.getSize().y, 1e-2f) << "the ratio is kept";
        expectNear({after.getCenter().x, after.getCenter().y, after.min.z}, {0, row.middleY, 0}, 1e-3f);
        // Being clear on one of the four sides is enough, since two boxes that are apart along one
        // axis can't overlap. The small allowance accepts slabs that end right at the margin.
        const bool clear = after.max.x + margin <= row.square.minX + 1e-3f ||
                           after.max.y + margin <= row.square.minY + 1e-3f ||
                           after.min.x - margin >= row.square.maxX - 1e-3f ||
                           after.min.y - margin >= row.square.maxY - 1e-3f;
        EXPECT_TRUE(clear) << "the margin is kept from the square";
        // Undo has to take back the move to the middle or into the strip as well as the size, so
        // the corner returns to the origin.
        command.cancel();
        expectNear(model->aabb().min, {0, 0, 0}, 1e-3f);
    }
}

// Values that can't give a usable placement leave the model untouched to the last bit: a zero
// factor would flatten it for good, and NaN or infinity would spread through its matrix.
TEST_F(EditCommandTest, ScaleByZeroOrNonFiniteIsRefused)
{
    for (const cwmesh::Vector3& f : {cwmesh::Vector3(0, 1, 1), cwmesh::Vector3(NAN, 1, 1),
                                     cwmesh::Vector3(1, INFINITY, 1)})
    {
        auto model = placedModel(1.0f);
        const auto before = placementBits(*model);
        ScaleCommand command({model}, f);
        command.start();
        EXPECT_EQ(placementBits(*model), before);
    }
    auto model = placedModel(1.0f);
    const auto before = placementBits(*model);
    MoveCommand move({model}, {NAN, 0, 0});
    move.start();
    EXPECT_EQ(placementBits(*model), before);
    // A zero vector has no direction to turn about, so this rotation is refused although its angle
    // is valid.
    RotateCommand rotate({model}, {0, 0, 0}, 1.0f);
    rotate.start();
    EXPECT_EQ(placementBits(*model), before);
}

// The bottom centre of the box is (4, 6, 1). Doubling its size of 4 x 4 x 2 about that point gives
// 8 x 8 x 4, which reaches from (0, 2, 1) to (8, 10, 5).
TEST_F(EditCommandTest, ScaleAndItsUndoKeepTheBottomCentre)
{
    auto model = std::make_shared<BoxModel>(cwmesh::AABB({2, 4, 1}, {6, 8, 3}));
    ScaleCommand command({model}, {2, 2, 2});
    command.start();
    expectNear(model->aabb().min, {0, 2, 1});
    expectNear(model->aabb().max, {8, 10, 5});
    command.cancel();
    expectNear(model->aabb().min, {2, 4, 1});
}

// A second start without a cancel in between mirrors again and brings back the first transform. It
// is compared as near, not by bits, because it is reached by calculation and not restored.
TEST_F(EditCommandTest, MirrorTwiceRestores)
{
    auto model = placedModel(3.0f);
    const auto before = placementBits(*model);
    const cwmesh::Matrix4 transform = model->transformedMatrix();
    MirrorCommand command({model}, AT_X);
    command.start();
    const auto mirrored = placementBits(*model);
    EXPECT_NE(mirrored, before);
    command.start();
    expectNear(model->transformedMatrix(), transform);
    // Takes back the last start only, so the model returns to its state after the first mirroring
    // and not to the original one.
    command.cancel();
    EXPECT_EQ(placementBits(*model), mirrored);
    // Once a start has been taken back, further cancels must change nothing; another mirroring
    // here would turn the model over again.
    command.cancel();
    command.cancel();
    EXPECT_EQ(placementBits(*model), mirrored);
}

// The two models start on different heads, so an undo that remembered a single head for the group
// would fail on one of them.
TEST_F(EditCommandTest, ExtruderUndoRestoresEachModelsOwnHead)
{
    auto a = std::make_shared<BoxModel>();
    auto b = std::make_shared<BoxModel>();
    a->setExtruder(ET_LEFT);
    b->setExtruder(ET_RIGHT);
    ExtruderCommand command({a, b}, ET_NONE, FM_MIRROR);
    command.start();
    EXPECT_EQ(a->extruder(), ET_NONE);
    EXPECT_EQ(b->extruder(), ET_NONE);
    EXPECT_EQ(scene()->frameMode(), FM_MIRROR);
    command.cancel();
    EXPECT_EQ(a->extruder(), ET_LEFT);
    EXPECT_EQ(b->extruder(), ET_RIGHT);
    EXPECT_EQ(scene()->frameMode(), FM_SINGLE);

    // Moves away from single mode first, so that both the reset to single mode and its undo can be
    // seen.
    scene()->setFrameMode(FM_DUPLICATE);
    ExtruderResetCommand reset({a, b});
    reset.start();
    EXPECT_EQ(a->extruder(), a->defaultExtruder());
    EXPECT_EQ(scene()->frameMode(), FM_SINGLE);
    reset.cancel();
    EXPECT_EQ(a->extruder(), ET_LEFT);
    EXPECT_EQ(b->extruder(), ET_RIGHT);
    EXPECT_EQ(scene()->frameMode(), FM_DUPLICATE);
}

// With an empty list of old models there is nothing to take out: the model already in the scene
// stays, the new one goes behind it, and undo removes only the new one.
TEST_F(EditCommandTest, ReplaceWithoutOldModelsOnlyAdds)
{
    auto stays = std::make_shared<BoxModel>();
    scene()->addModel(stays);
    auto added = std::make_shared<MeshModel>(withoutLists(makeGrid(2)));
    ReplaceModelCommand command({added}, {});
    command.start();
    EXPECT_EQ(scene()->getModel(true), (ModelPtrs{stays, added}));
    command.cancel();
    EXPECT_EQ(scene()->getModel(true), ModelPtrs{stays});
}

// Without a turn to make, the command still lowers the model onto the plate, and undo has to lift
// it back.
TEST_F(EditCommandTest, LevelByAngleZeroStillSetsTheModelDown)
{
    auto mesh = std::make_shared<MeshModel>(withoutLists(makeGrid(2, 5.0f)));
    // The lowest point is at 8 after this shift of 3, the value expected again after the undo.
    mesh->translate({0, 0, 3}, true);
    LevelModelCommand command(mesh, {1, 0, 0}, 0.0f);
    command.start();
    EXPECT_NEAR(mesh->allAABB().min.z, 0.0f, 1e-5f);
    command.cancel();
    EXPECT_NEAR(mesh->allAABB().min.z, 8.0f, 1e-5f);
}

// Centring works in X and Y and keeps the height, setting down works in Z alone, and the combined
// command does both. The group moves as one box, not model by model.
TEST_F(EditCommandTest, PositionCommandsTable)
{
    struct Row
    {
        const char* name;
        std::function<Command*(const ModelPtrs&)> make;
        cwmesh::Vector3 centre; // of the group box afterwards
        float bottom;
    };
    const Row rows[] = {
        {"centre", [](const ModelPtrs& m) { return new PositionCenterCommand(m); }, {0, 0, 6}, 2},
        {"platform", [](const ModelPtrs& m) { return new PositionPlatformCommand(m); }, {7, 9, 4}, 0},
        {"centre and platform", [](const ModelPtrs& m) { return new PositionCenterAndPlatformCommand(m); },
         {0, 0, 4},
         0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Together the two boxes span (2, 4, 2) to (12, 14, 10), with the centre at (7, 9, 6) and
        // a height of 8. Set down, the bottom goes from 2 to 0 and the centre from 6 to 4.
        auto a = std::make_shared<BoxModel>(cwmesh::AABB({2, 4, 2}, {6, 8, 10}));
        auto b = std::make_shared<BoxModel>(cwmesh::AABB({8, 10, 2}, {12, 14, 4}));
        std::unique_ptr<Command> command(row.make({a, b}));
        command->start();
        const cwmesh::AABB box = PublicFunc::getModelAABB({a, b}, true);
        expectNear(box.getCenter(), row.centre);
        EXPECT_NEAR(box.min.z, row.bottom, 1e-5f);
    }
    // Models without geometry keep their place.
    auto empty = std::make_shared<BoxModel>(cwmesh::AABB::invalid);
    // An invalid box has no centre or bottom to work from, so an offset calculated from it would
    // be meaningless.
    PositionCenterAndPlatformCommand command({empty});
    command.start();
    EXPECT_EQ(empty->translation().x, 0.0f);
    EXPECT_EQ(empty->translation().z, 0.0f);
}

// The commands run in turn on one model. Position and rotation are each undone before the next
// reset starts, so it works on the original placement.
TEST_F(EditCommandTest, ResetCommandsTakeBackTheirOwnKind)
{
    auto model = placedModel(4.0f);
    const cwmesh::Matrix3 rotation = model->rotation();
    PositionResetCommand position({model});
    position.start();
    expectNear(model->translation(), {0, 0, 0});
    position.cancel();
    expectNear(model->translation(), {4.0f, 3.1f, 0.7f});

    RotationResetCommand turn({model});
    turn.start();
    EXPECT_NEAR(model->rotation()[0][0], 1.0f, 1e-5f);
    EXPECT_NEAR(model->rotation()[0][1], 0.0f, 1e-5f);
    turn.cancel();
    // Compared exactly, unlike the reset before it: undo must put back the stored rotation and not
    // one that has been calculated again.
    EXPECT_EQ(model->rotation()[0][1], rotation[0][1]);

    ScaleResetCommand scale({model});
    scale.start();
    expectNear(model->scaleFactor(), {1, 1, 1});
}

// The output is captured from before the commands are made until they are gone, and compared as a
// whole. The move command must therefore print nothing, and the order of the two lines matters.
TEST_F(EditCommandTest, AddAndDeleteWriteTheirLinesWhenDestroyed)
{
    testing::internal::CaptureStdout();
    delete new AddCommand({});
    delete new DeleteCommand({});
    delete new MoveCommand({}, {});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Add Command\n~DeleteCommand\n");
}

// A deleted model has to outlive its place in the scene, because undo puts the same object back.
TEST_F(EditCommandTest, RemovedModelStaysAliveWhileACommandHoldsIt)
{
    // Watches the model without keeping it alive, so it tells whether another owner is left.
    std::weak_ptr<Model> watch;
    std::unique_ptr<Command> command;
    {
        auto model = std::make_shared<BoxModel>();
        watch = model;
        scene()->addModel(model);
        command.reset(new DeleteCommand({model}));
        command->start();
    }
    // The local pointer is gone and the model is out of the scene, so what keeps it alive now is
    // the command.
    EXPECT_FALSE(watch.expired());
    // Destroying the command releases the last hold on the model. If it still existed after this,
    // something else would be keeping it.
    command.reset();
    EXPECT_TRUE(watch.expired());
}

} // namespace

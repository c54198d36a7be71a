/*
 * Calls EditManagerImpl on cubes in a 200 mm volume and checks the scene, the selection and the
 * undo histories afterwards. There is a history for each render mode, and the current mode decides
 * which one a command, an undo or a clear reaches, so the order of mode changes and commands
 * matters throughout. Tests of refusals put a redo step in place, take a snapshot of the
 * histories, make the call and compare. Scene, selection and histories are shared between tests,
 * so the fixture resets them before and after each one.
 */
#include "BaseFrame.h"
#include "Command.h"
#include "CommandManager.h"
#include "EditManagerImpl.h"
#include "EditTestSupport.h"
#include "MeshModel.h"
#include "PickContainer.h"
#include "Scene.h"
#include "Simple3DObject.h"
#include "Singleton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace graph;
using graph::test::BoxModel;
using graph::test::commands;
using graph::test::picks;
using graph::test::scene;
using graph::test::expectNear;
using graph::test::makeSupport;
using graph::test::placementBits;
using graph::test::withoutLists;

namespace
{




// Fills a history without touching the scene.
class Noop : public Command
{
public:
    void start() override {}
    void cancel() override {}
};

// Both lists of every history.
using Histories = std::vector<std::deque<Command*>>;

// Returns copies, so the snapshot stays as it was while the live lists change. Comparing two
// snapshots compares command pointers in order, which also shows a step that was exchanged for
// another when the counts are equal.
Histories histories()
{
    Histories all;
    for (int mode = 0; mode < CommandManager::kHistoryCount; ++mode)
    {
        all.push_back(commands()->commandStack(mode)->undoCommands());
        all.push_back(commands()->commandStack(mode)->redoCommands());
    }
    return all;
}

// A step that can be redone on the active history, so that a refusal can be seen to
// keep it.
void leaveRedoStep()
{
    // Undoing moves the step to the redo list. A new command empties that list, so a refused call
    // that still reached the history would be noticed.
    commands()->callCommand(new Noop, true);
    commands()->undo();
}

// A mesh cube of the edge with its lowest corner at the point, standing in the scene.
std::shared_ptr<MeshModel> cube(const cwmesh::Vector3& at, float edge = 10.0f)
{
    // standingCube() takes the middle of the base, hence half an edge in x and y and nothing in z.
    // For example, cube({30, 0, 0}, 20) spans 30 to 50 in x and is centred on 40.
    return graph::test::standingCube(at + cwmesh::Vector3(edge / 2, edge / 2, 0), edge);
}

// Replaces the selection with the given models; an empty list leaves nothing picked. Adding needs
// PM_ADD, as in PM_REPLACE each model would push out the one before. The mode ends as PM_REPLACE
// whatever it was, so a test that wants another one sets it afterwards.
void pick(const ModelPtrs& models)
{
    picks()->clearModel();
    picks()->setPickMode(PM_ADD);
    for (const ModelPtr& m : models)
        picks()->addModel(m);
    picks()->setPickMode(PM_REPLACE);
}

class EditManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scene()->setRenderMode(RM_MODEL_EDIT, true);
        scene()->clearModel();
        scene()->setFrameMode(FM_SINGLE);
        // The sizes expected of the maximize tests follow from these 200 mm.
        scene()->addFrame(new BaseFrame({200, 200, 200}, scene()));
        picks()->reset();
        picks()->setPickMode(PM_REPLACE);
        // Comes last, so that nothing done above is left as a step to undo.
        commands()->clearAllCommand();
    }

    void TearDown() override
    {
        // A test may end in another render mode, so model editing is restored before the scene is
        // emptied.
        scene()->setRenderMode(RM_MODEL_EDIT, true);
        picks()->reset();
        scene()->clearModel();
        scene()->setFrameMode(FM_SINGLE);
        // The gap between copies belongs to the shared scene and would change the width available
        // to a later test.
        scene()->setFrameSpace(0.0f);
        commands()->clearAllCommand();
    }

    EditManagerImpl editor;
};

struct PickedOperation
{
    std::string name;
    // Whether the operation reports that it acted.
    std::function<bool(EditManagerImpl&)> run;
};

// With these arguments each operation is expected to act on a picked cube and leave exactly one
// step; a new entry has to do the same. The answers are brought to one meaning, true for acted:
// duplicatePickedModel() returns 0 on success and is therefore compared with 0.
std::vector<PickedOperation> pickedOperations()
{
    return {
        {"deletePickedModel", [](EditManagerImpl& e) { return e.deletePickedModel(); }},
        {"translatePickedModel", [](EditManagerImpl& e) { return e.translatePickedModel(1, 2, 3); }},
        {"rotatePickedModel", [](EditManagerImpl& e) { return e.rotatePickedModel(0, 0, 1, 30); }},
        {"platformPickedModel", [](EditManagerImpl& e) { return e.platformPickedModel(); }},
        {"centerPickedModel", [](EditManagerImpl& e) { return e.centerPickedModel(); }},
        {"maximizePickedModel", [](EditManagerImpl& e) { return e.maximizePickedModel(true, 0); }},
        {"scalePickedModel", [](EditManagerImpl& e) { return e.scalePickedModel(2, 2, 2); }},
        {"resetPickedModelPosition", [](EditManagerImpl& e) { return e.resetPickedModelPosition(); }},
        {"resetPickedModelRotation", [](EditManagerImpl& e) { return e.resetPickedModelRotation(); }},
        {"resetPickedModelScale", [](EditManagerImpl& e) { return e.resetPickedModelScale(); }},
        {"setPickedModelExtruder", [](EditManagerImpl& e) { return e.setPickedModelExtruder(ET_LEFT, FM_SINGLE); }},
        // Answers whether a redraw waits: nothing may change when the heads are the defaults.
        {"resetPickedModelExtruder", [](EditManagerImpl& e) { return e.resetPickedModelExtruder() || e.canUndo(); }},
        {"duplicatePickedModel", [](EditManagerImpl& e) { return e.duplicatePickedModel() == 0; }},
    };
}

} // namespace

TEST_F(EditManagerTest, PickedModelOperationsActOnlyInModelEditWithASelection)
{
    // Runs each operation in each mode with none, one or two of the two cubes picked. Only model
    // editing with one or two picked may act.
    for (const PickedOperation& op : pickedOperations())
        for (int mode = RM_MODEL_EDIT; mode <= RM_PRIME_TOWER_EDIT; ++mode)
            for (int count = 0; count <= 2; ++count)
            {
                SCOPED_TRACE(op.name + " in mode " + std::to_string(mode) + " with " + std::to_string(count) +
                             " picked");
                // The previous round may have left another mode, so the scene is rebuilt in model
                // editing and the mode under test is set only after picking.
                scene()->setRenderMode(RM_MODEL_EDIT, true);
                picks()->reset();
                scene()->clearModel();
                commands()->clearAllCommand();
                const ModelPtrs models{cube({-30, 0, 0}), cube({30, 0, 0}, 20)};
                pick(ModelPtrs(models.begin(), models.begin() + count));
                scene()->setRenderMode(static_cast<RenderMode>(mode), true);
                // Must follow the mode change, because the step goes to the history of the current
                // mode.
                leaveRedoStep();
                const Histories before = histories();
                const auto placements = placementBits(models);
                const bool allowed = mode == RM_MODEL_EDIT && count > 0;
                EXPECT_EQ(editor.canEdit(), allowed);

                testing::internal::CaptureStdout();
                const bool acted = op.run(editor);
                testing::internal::GetCapturedStdout();

                // A refusal has to leave the histories, both placements and the number of models
                // alone, not just answer false.
                if (!allowed)
                {
                    EXPECT_FALSE(acted);
                    EXPECT_EQ(histories(), before) << "a refusal leaves every list as it was";
                    EXPECT_EQ(placementBits(models), placements);
                    EXPECT_EQ(scene()->getModel(true).size(), 2u);
                    continue;
                }
                EXPECT_TRUE(acted);
                // The earlier step was undone and sits in the redo list, so this one is the
                // operation's own; acting then empties the redo list.
                EXPECT_EQ(commands()->commandStack()->undoCommands().size(), 1u);
                EXPECT_FALSE(commands()->canRedo());
            }
}

TEST_F(EditManagerTest, MirrorWorksInAnyModeButNeedsASelection)
{
    const ModelPtrs models{cube({0, 0, 0}), cube({20, 0, 0})};
    // With nothing picked the answer is -1 and no step is recorded; 0 means success.
    scene()->setRenderMode(RM_SUPPORT_EDIT, true);
    EXPECT_EQ(editor.mirrorPickedModel(AT_X), -1);
    EXPECT_FALSE(commands()->canUndo());

    pick(models);
    // The same selection in the same mode is refused for a move, which shows that mirroring alone
    // is let through here.
    EXPECT_FALSE(editor.translatePickedModel(1, 0, 0));
    // The left cube spans 0 to 10. Mirroring takes x to 30 - x, so its right face at 10 becomes
    // the left face at 20, which is 30 - 0 - 10.
    const float leftBefore = models[0]->aabb().min.x;
    EXPECT_EQ(editor.mirrorPickedModel(AT_X), 0);
    // Mirrored about the middle of the pair (x = 15): the left cube goes right.
    EXPECT_NEAR(models[0]->aabb().min.x, 30.0f - leftBefore - 10.0f, 1e-4f);
    // The step belongs to the mode in which the mirror was called, not to model editing.
    EXPECT_EQ(commands()->commandStack(RM_SUPPORT_EDIT)->undoCommands().size(), 1u);
    EXPECT_FALSE(commands()->commandStack(RM_MODEL_EDIT)->canUndo());
    EXPECT_EQ(editor.getPickedModelCount(), 2) << "counted in every mode";
}

TEST_F(EditManagerTest, DuplicatesStandBesideTheOthersAndGoWithOneUndo)
{
    // Nothing is picked yet: the answer is 1, where success is 0.
    EXPECT_EQ(editor.duplicatePickedModel(), 1);
    const auto a = cube({-20, -10, 0});
    const auto b = cube({0, -10, 0});
    const auto other = cube({40, 40, 0});
    pick({a, b});
    ASSERT_EQ(editor.duplicatePickedModel(), 0);

    const ModelPtrs all = scene()->getModel(true);
    ASSERT_EQ(all.size(), 5u);
    // The copies follow the three existing models in the scene's list, in the order in which the
    // originals were picked.
    const ModelPtr copyA = all[3], copyB = all[4];
    EXPECT_EQ(picks()->getModels(), (ModelPtrs{a, b})) << "the originals stay picked";
    // The pair keeps its shape and lies apart from every model by at least the gap.
    const cwmesh::Vector3 shift = copyA->aabb().min - a->aabb().min;
    expectNear(copyB->aabb().min - b->aabb().min, shift);
    EXPECT_FLOAT_EQ(shift.z, 0.0f);
    const cwmesh::AABB copies = PublicFunc::getModelAABB({copyA, copyB}, true);
    for (const ModelPtr& m : {ModelPtr(a), ModelPtr(b), ModelPtr(other)})
    {
        const cwmesh::AABB& box = m->aabb();
        // A signed distance: positive when the boxes are apart on this axis, negative when they
        // overlap. A box ending at 10 and copies starting at 13 give 3.
        const float gapX = std::max(box.min.x - copies.max.x, copies.min.x - box.max.x);
        const float gapY = std::max(box.min.y - copies.max.y, copies.min.y - box.max.y);
        // Being apart on one axis is enough, hence the larger of the two gaps. The small allowance
        // is for float rounding.
        EXPECT_GE(std::max(gapX, gapY), 3.0f - 1e-3f);
    }
    // A copy carries its place in its initial matrix, not as a placement of its own.
    expectNear(copyA->translation(), cwmesh::Vector3::zero);
    expectNear(copyA->transformedMatrix(), cwmesh::Matrix4::identity);

    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(scene()->getModel(true), (ModelPtrs{a, b, other}));
}

TEST_F(EditManagerTest, AddModelPicksBesideTheSelectionAndKeepsThePickMode)
{
    EXPECT_FALSE(editor.addModel({}, ET_LEFT, true));
    const auto a = cube({0, 0, 0});
    pick({a});
    // Differs from the PM_REPLACE that pick() leaves, so a call that changed the mode and did not
    // put it back would show.
    picks()->setPickMode(PM_TOGGLE);
    const ModelPtrs added{std::make_shared<BoxModel>(), std::make_shared<BoxModel>()};
    ASSERT_TRUE(editor.addModel(added, ET_LEFT, true));
    // The earlier selection stays in front and the new models follow in the order given.
    EXPECT_EQ(picks()->getModels(), (ModelPtrs{a, added[0], added[1]}));
    EXPECT_EQ(picks()->getPickMode(), PM_TOGGLE);
    EXPECT_EQ(added[1]->extruder(), ET_LEFT);
    EXPECT_EQ(scene()->getModel(true).size(), 3u);
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(scene()->getModel(true), (ModelPtrs{a}));
}

TEST_F(EditManagerTest, ListOperationsRefuseEmptyListsAndReplaceTakesMeshModelsOnly)
{
    const auto a = cube({0, 0, 0});
    // Not in the scene yet: it is the model that replaceModel() brings in.
    const auto piece = std::make_shared<MeshModel>(withoutLists(cwmesh::Simple3DObject::makeCube(4)));
    leaveRedoStep();
    const Histories before = histories();
    EXPECT_FALSE(editor.deleteModel({}));
    EXPECT_FALSE(editor.centerModel({}));
    EXPECT_FALSE(editor.centerAndPlatformModel({}));
    EXPECT_FALSE(editor.replaceModel({}, {a}));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(editor.replaceModel({piece}, {std::make_shared<BoxModel>()}));
    EXPECT_FALSE(editor.replaceModel({std::make_shared<BoxModel>()}, {a}));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(histories(), before);

    // The first list enters the scene and the second leaves it. An empty first list is refused
    // above, while an empty second one is accepted below.
    ASSERT_TRUE(editor.replaceModel({piece}, {a}));
    EXPECT_EQ(scene()->getModel(true), (ModelPtrs{piece}));
    // One undo reverses both halves of the exchange.
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(scene()->getModel(true), (ModelPtrs{a}));
    EXPECT_TRUE(editor.replaceModel({piece}, {})) << "nothing needs to go";
}

TEST_F(EditManagerTest, UnusableFactorsAxesAndOffsetsAreRefused)
{
    const auto a = cube({0, 0, 0});
    pick({a});
    leaveRedoStep();
    const Histories before = histories();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN compares false with every number, so a check such as factor <= 0 alone would let it
    // pass. Infinity is tried with either sign.
    const std::vector<std::pair<std::string, std::function<bool()>>> refused = {
        {"scale by 0", [&] { return editor.scalePickedModel(0, 1, 1); }},
        {"scale by a negative factor", [&] { return editor.scalePickedModel(1, -1, 1); }},
        {"scale by NaN", [&] { return editor.scalePickedModel(1, 1, nan); }},
        {"scale by infinity", [&] { return editor.scalePickedModel(inf, 1, 1); }},
        {"rotate about no axis", [&] { return editor.rotatePickedModel(0, 0, 0, 30); }},
        {"rotate by NaN", [&] { return editor.rotatePickedModel(0, 0, 1, nan); }},
        {"rotate about an infinite axis", [&] { return editor.rotatePickedModel(inf, 0, 0, 30); }},
        {"translate by NaN", [&] { return editor.translatePickedModel(nan, 0, 0); }},
        {"translate by infinity", [&] { return editor.translatePickedModel(0, 0, -inf); }},
    };
    for (const auto& [name, run] : refused)
    {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(run()) << name;
        const std::string out = testing::internal::GetCapturedStdout();
        // A refusal may print one line at most, so a bad value does not flood the output.
        EXPECT_LE(std::count(out.begin(), out.end(), '\n'), 1) << name;
    }
    EXPECT_EQ(histories(), before);
    // The cube was created at the origin and must still be there.
    expectNear(a->aabb().min, cwmesh::Vector3::zero);
}

TEST_F(EditManagerTest, RotationAxisOfAnyLengthTurnsAsTheUnitAxis)
{
    const auto a = cube({0, 0, 0});
    const auto b = cube({50, 0, 0});
    pick({a});
    ASSERT_TRUE(editor.rotatePickedModel(0, 0, 5, 90));
    pick({b});
    ASSERT_TRUE(editor.rotatePickedModel(0, 0, 1, 90));
    expectNear(a->rotation().getColumn(0), b->rotation().getColumn(0));
    // Column 0 is where the rotation takes the X axis: a quarter turn about Z brings it to +Y.
    expectNear(b->rotation().getColumn(0), {0, 1, 0});
}

TEST_F(EditManagerTest, LevelTurnsTheRestPlaneDownAndSetsTheModelOnThePlate)
{
    struct Row
    {
        cwmesh::Vector3 normal;
        cwmesh::Vector3 normalAfter;
    };
    // The rest plane normal as stored in the mesh, and where the model's turn takes it.
    const Row rows[] = {
        {{0, 0, -1}, {0, 0, -1}},
        {{0, 0, 1}, {0, 0, -1}},
        {{1, 0, 0}, {0, 0, -1}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "normal " << row.normal.x << " " << row.normal.y << " " << row.normal.z);
        scene()->clearModel();
        commands()->clearAllCommand();
        // Lifted by 7 mm, so that the first row, which needs no turn, still has a drop to make.
        const auto model = cube({0, 0, 7});
        // The plane is set by hand, so the normal under test does not depend on the cube's faces.
        model->mesh()->setMaxPlane(row.normal, 0.0f);
        ASSERT_EQ(editor.levelModel(model), 0);
        expectNear(model->rotation() * row.normal, row.normalAfter);
        EXPECT_NEAR(model->aabb().min.z, 0.0f, 1e-4f);
        // One undo takes back both the turn and the drop, so the cube floats at 7 mm again.
        ASSERT_TRUE(editor.undo());
        EXPECT_NEAR(model->aabb().min.z, 7.0f, 1e-4f);
    }
    // Upside down: about X.
    const auto flipped = cube({0, 0, 0});
    // Opposite directions have a zero cross product, which gives no axis, so one has to be chosen.
    // An unchanged first column shows that the half turn was about X.
    flipped->mesh()->setMaxPlane({0, 0, 1}, 0.0f);
    ASSERT_EQ(editor.levelModel(flipped), 0);
    expectNear(flipped->rotation().getColumn(0), {1, 0, 0});

    const auto bare = cube({0, 0, 0});
    // A zero normal has no direction to turn down.
    bare->mesh()->setMaxPlane({0, 0, 0}, 0.0f);
    // Drops the steps of the successful calls, so the check at the end sees only what the three
    // refusals left.
    commands()->clearAllCommand();
    EXPECT_EQ(editor.levelModel(bare), -1) << "no rest plane";
    EXPECT_EQ(editor.levelModel(std::make_shared<BoxModel>()), -1) << "not a mesh model";
    EXPECT_EQ(editor.levelModel(nullptr), -1);
    EXPECT_FALSE(commands()->canUndo());
}

TEST_F(EditManagerTest, MaximizeInTwoCopyModeFitsTheWidthBesideTheGap)
{
    // 200 mm plate, 20 mm between the copies: each copy has 90 mm.
    scene()->setFrameSpace(20.0f);
    scene()->setFrameMode(FM_DUPLICATE);
    const auto a = cube({0, 0, 0});
    // The cube becomes 10 x 5 x 2 mm. The width allows a factor of 90 / 10 = 9, which gives 90 x
    // 45 x 18.
    a->scale({1.0f, 0.5f, 0.2f}, SP_MODEL_CENTER, cwmesh::Vector3::zero);
    pick({a});
    ASSERT_TRUE(editor.maximizePickedModel(true, 0));
    float x = 0, y = 0, z = 0;
    ASSERT_EQ(editor.getPickedModelSize(x, y, z), 1);
    EXPECT_NEAR(x, 90.0f, 1e-3f);
    EXPECT_NEAR(y, 45.0f, 1e-3f);
    EXPECT_NEAR(z, 18.0f, 1e-3f);
}

// Scaled where it stands, a model off the plate's centre would hang over an edge, one turned below
// the plate or lifted off it would not print: Maximum sets it in the middle of the plate, standing
// on it, within the margins and under the top.
TEST_F(EditManagerTest, MaximizeEndsWithinTheMarginsWhereverTheModelStood)
{
    // The margin is taken off at both edges: 100 - 12 = 88 from the centre, 176 mm across.
    const float margin = 12.0f, half = 100.0f - margin;
    const struct
    {
        const char* name;
        // Both the cube's lowest corner and the fixed point of the scaling before Maximum.
        cwmesh::Vector3 at;
        cwmesh::Vector3 factors; // before Maximum
        // Usually the plate decides: 10 mm grows to 176. The tall case is 2 mm wide and 10 mm
        // high, so the 200 mm height stops it at a factor of 20 and a width of 40.
        float width;             // after it
    } cases[] = {
        {"near a corner", {70, -95, 0}, {1, 0.5f, 1}, 2 * half},
        {"at the back, within the depth", {-95, 20, 0}, {1, 0.5f, 1}, 2 * half},
        {"beyond the plate", {150, 150, 0}, {1, 0.5f, 1}, 2 * half},
        {"floating, as tall as the volume", {0, 0, 150}, {0.2f, 0.2f, 1}, 40.0f},
        {"sunk below the plate", {-40, 30, -4}, {1, 0.5f, 0.4f}, 2 * half},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        scene()->clearModel();
        const auto a = cube(c.at);
        // Scaling about the lowest corner leaves that corner in place, so the check after the undo
        // can compare with it.
        a->scale(c.factors, SP_POINT, c.at);
        pick({a});
        ASSERT_TRUE(editor.maximizePickedModel(true, margin));
        const cwmesh::AABB box = a->allAABB();
        EXPECT_GE(box.min.x, -half - 1e-3f);
        EXPECT_LE(box.max.x, half + 1e-3f);
        EXPECT_GE(box.min.y, -half - 1e-3f);
        EXPECT_LE(box.max.y, half + 1e-3f);
        // The margin holds for the sides only; the height may use the full 200 mm.
        EXPECT_LE(box.max.z, 200.0f + 1e-3f);
        EXPECT_NEAR(box.min.z, 0.0f, 1e-3f) << "standing on the plate";
        EXPECT_NEAR(box.getSize().x, c.width, 1e-2f);
        EXPECT_NEAR(box.getCenter().x, 0.0f, 1e-2f) << "centred";
        EXPECT_NEAR(box.getCenter().y, 0.0f, 1e-2f) << "centred";
        // Growing and moving to the middle are one step.
        ASSERT_TRUE(editor.undo());
        EXPECT_NEAR(a->allAABB().min.x, c.at.x, 1e-3f) << "undo puts it back";
    }
}

TEST_F(EditManagerTest, ExtruderInTwoCopyModeChangesEveryTopLevelModel)
{
    const auto a = cube({0, 0, 0});
    const auto b = cube({30, 0, 0});
    a->setExtruder(ET_RIGHT);
    b->setExtruder(ET_NONE);
    pick({a});
    // The call answers whether a redraw is waiting. Clearing the request first ties the answer to
    // this call and not to an earlier change; the same is done before the later calls.
    scene()->m_updateType = UT_NONE;
    EXPECT_TRUE(editor.setPickedModelExtruder(ET_LEFT, FM_DUPLICATE)) << "a redraw is pending";
    EXPECT_EQ(a->extruder(), ET_LEFT);
    EXPECT_EQ(b->extruder(), ET_LEFT) << "not picked, but on the plate";
    EXPECT_EQ(scene()->frameMode(), FM_DUPLICATE);
    // One undo gives each model its own former head and also brings the frame mode back.
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(a->extruder(), ET_RIGHT);
    EXPECT_EQ(b->extruder(), ET_NONE);
    EXPECT_EQ(scene()->frameMode(), FM_SINGLE);

    scene()->m_updateType = UT_NONE;
    EXPECT_TRUE(editor.setPickedModelExtruder(ET_LEFT, FM_SINGLE));
    EXPECT_EQ(b->extruder(), ET_NONE) << "single printing changes the picked models only";
    scene()->m_updateType = UT_NONE;
    // The same call again: the picked model already has this head and the mode is already single.
    EXPECT_FALSE(editor.setPickedModelExtruder(ET_LEFT, FM_SINGLE)) << "nothing changed, nothing to draw";
    EXPECT_TRUE(editor.resetModelExtruder());
    EXPECT_EQ(a->extruder(), a->defaultExtruder());
    scene()->clearModel();
    // Without models there is nothing to reset.
    EXPECT_FALSE(editor.resetModelExtruder());
}

TEST_F(EditManagerTest, UndoAndRedoAreRefusedInPrintPreview)
{
    const auto a = cube({0, 0, 0});
    pick({a});
    ASSERT_TRUE(editor.translatePickedModel(5, 0, 0));
    ASSERT_TRUE(editor.translatePickedModel(5, 0, 0));
    // Leaves one step to undo and one to redo in the model editing history, so both refusals below
    // have something they could wrongly move.
    ASSERT_TRUE(editor.undo());
    scene()->setRenderMode(RM_PREVIEW, true);
    commands()->commandStack(RM_PREVIEW)->callCommand(new Noop, false);
    // Goes past the editor straight to the command manager, which does undo in preview; the
    // refusal is the editor's own. The preview history now holds a redo step.
    commands()->undo();
    const Histories before = histories();
    EXPECT_FALSE(editor.undo());
    EXPECT_FALSE(editor.redo());
    EXPECT_EQ(histories(), before);
    // So canRedo() may be true where redo() refuses.
    EXPECT_TRUE(editor.canRedo()) << "the preview's own history is asked";
    scene()->setRenderMode(RM_MODEL_EDIT, true);
    EXPECT_TRUE(editor.redo());
    // The redone move adds its 5 mm to the 5 mm that stayed.
    EXPECT_NEAR(a->aabb().min.x, 10.0f, 1e-4f);
}

TEST_F(EditManagerTest, ClearCommandStackEmptiesTheActiveHistoryOnly)
{
    // This step in the model editing history has to survive the clearing done in support editing.
    commands()->callCommand(new Noop, true);
    scene()->setRenderMode(RM_SUPPORT_EDIT, true);
    leaveRedoStep();
    commands()->callCommand(new Noop, true);
    editor.clearCommandStack();
    EXPECT_FALSE(editor.canUndo());
    EXPECT_FALSE(editor.canRedo());
    EXPECT_TRUE(commands()->commandStack(RM_MODEL_EDIT)->canUndo());
}

TEST_F(EditManagerTest, QueriesWithoutASelectionLeaveTheOutputs)
{
    const auto a = cube({10, 20, 5}, 4);
    a->addSupport(makeSupport());
    a->addSupport(makeSupport());
    // Values that no query here would return, so an output written in spite of the answer 0 would
    // show.
    float x = -1, y = -2, z = -3;
    EXPECT_EQ(editor.getPickedModelSize(x, y, z), 0);
    EXPECT_EQ(editor.getPickedModelPosition(x, y, z), 0);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -2);
    EXPECT_EQ(z, -3);
    EXPECT_EQ(editor.getPickedModelCount(), 0);
    EXPECT_EQ(editor.getPickedModelSupportCount(), 0);

    const auto b = cube({30, 20, 0}, 4);
    b->addSupport(makeSupport());
    pick({a, b});
    // Two supports on the first cube and one on the second.
    EXPECT_EQ(editor.getPickedModelSupportCount(), 3);
    // Answers the number of picked models and gives the middle of their common box in x and y and
    // its lowest z. The box spans 0 to 34 and 0 to 24, hence 17 and 12; the cubes alone would give
    // 22 and 22.
    ASSERT_EQ(editor.getPickedModelPosition(x, y, z), 2);
    // The supports' unit cubes at the origin belong to the box.
    EXPECT_FLOAT_EQ(x, 17.0f);
    EXPECT_FLOAT_EQ(y, 12.0f);
    EXPECT_FLOAT_EQ(z, 0.0f);
    scene()->setRenderMode(RM_SUPPORT_EDIT, true);
    // Both models are still picked, so only the mode makes this 0.
    EXPECT_EQ(editor.getPickedModelSize(x, y, z), 0) << "model editing only";
}

/*
 * Drives the scene manager through mode changes, picking, level queries and plate previews, and
 * checks what ends up in the undo histories. Entering an edit mode remembers the state and going
 * back to model edit compares it, so a step is recorded only when something differs. The manager
 * works on process-wide objects: scene, selection, support cache and a command history per mode.
 * The fixture therefore resets them before a test and captures the printed output around it. The
 * last tests check a bar transform and the limits of the build volume without the manager.
 */
#include "BaseFrame.h"
#include "CommandManager.h"
#include "CommandStack.h"
#include "GcodeId.h"
#include "GcodeModel.h"
#include "GraphTestSupport.h"
#include "PickContainer.h"
#include "PrimeTower.h"
#include "ScaffoldPlane.h"
#include "ScaffoldSupport.h"
#include "SceneManagerImpl.h"
#include "Scene.h"
#include "Singleton.h"
#include "SupportCache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace graph;
using graph::test::BoxModel;
using graph::test::expectNear;
using graph::test::makeSupport;

namespace
{

// The scene manager over the process-wide scene, selection, histories and support cache,
// each put back to an empty document in model edit before every test.
class SceneManagerTest : public ::testing::Test
{
protected:
    // The mode goes back to model edit first, before the levels are replaced, since leaving an
    // edit mode belongs to the previous document. The histories are cleared after the scene has
    // been rebuilt, so they start empty.
    void SetUp() override
    {
        scene()->setRenderMode(RM_MODEL_EDIT, true);
        scene()->clearScaffolds();
        // clearScaffolds leaves the scene without a level; the tests need one to put models on.
        scene()->m_scaffolds.emplace_back();
        scene()->setFrameMode(FM_SINGLE);
        scene()->addFrame(new BaseFrame({280, 200, 200}, nullptr));
        Singleton<CommandManager>::instance()->clearAllCommand();
        Singleton<SupportCache>::instance()->clearCachedSupport();
        Singleton<SupportCache>::instance()->clearUnattachedSupport();
        Singleton<PickContainer>::instance()->reset();
        Singleton<PickContainer>::instance()->setPickMode(PM_REPLACE);
        // The child process a death test starts never reaches TearDown: its capture file
        // would stay behind.
        if (GTEST_FLAG_GET(internal_run_death_test).empty())
            testing::internal::CaptureStdout();
    }

    void TearDown() override
    {
        // Ends the capture begun in SetUp. A test that reads the output itself has to start a new
        // capture, or there would be none to end here.
        testing::internal::GetCapturedStdout();
        scene()->setRenderMode(RM_MODEL_EDIT, true);
        scene()->clearScaffolds();
        scene()->m_scaffolds.emplace_back();
        Singleton<CommandManager>::instance()->clearAllCommand();
    }

    static Scene* scene() { return Singleton<Scene>::instance(); }
    // The modes have histories of their own, so a step made inside an edit mode is not the same as
    // the one recorded on leaving it.
    static CommandStack* history(RenderMode mode) { return Singleton<CommandManager>::instance()->commandStack(mode); }

    // By default a box of 2 x 2 x 2 standing on the plate, with its lower face at z = 0.
    std::shared_ptr<BoxModel> addModel(const cwmesh::AABB& box = {{-1, -1, 0}, {1, 1, 2}})
    {
        auto model = std::make_shared<BoxModel>(box);
        scene()->addModel(model);
        return model;
    }

    // Not initialized by the fixture: mode changes, picks and queries work without it, while
    // drawing and the other calls in the death test stop.
    SceneManagerImpl manager;
};

TEST_F(SceneManagerTest, ModeFiveRefusedSameModeChangesNothing)
{
    // The value 5 is refused with a message and the mode stays as it was.
    EXPECT_FALSE(manager.setRenderMode(static_cast<RenderMode>(5), true));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "setRenderMode\xEF\xBC\x9A not available render mode (_RM_COUNT)\n");
    // The line above has ended the fixture's capture, so a new one is started for TearDown.
    testing::internal::CaptureStdout();
    EXPECT_EQ(manager.getRenderMode(), RM_MODEL_EDIT);

    ASSERT_TRUE(manager.setRenderMode(RM_SCAFFOLD_EDIT, true));
    // Clears the redraw request left by entering the mode, so that the refused second call can be
    // seen to add none.
    scene()->needRerender(UT_NONE);
    EXPECT_FALSE(manager.setRenderMode(RM_SCAFFOLD_EDIT, true));
    EXPECT_EQ(scene()->updateType(), UT_NONE);
    // The command prepared on entry is still there: leaving with a new level records it.
    scene()->m_scaffolds.emplace_back();
    EXPECT_TRUE(manager.setRenderMode(RM_MODEL_EDIT, true));
    EXPECT_TRUE(history(RM_MODEL_EDIT)->canUndo());
}

TEST_F(SceneManagerTest, SupportEditRecordsOnlyRealChanges)
{
    auto model = addModel();
    auto support = makeSupport();
    support->setParentModel(model, false);

    // Nothing done: no step.
    manager.setRenderMode(RM_SUPPORT_EDIT, true);
    manager.setRenderMode(RM_MODEL_EDIT, true);
    EXPECT_FALSE(history(RM_MODEL_EDIT)->canUndo());

    // The first model moved up alone: one step.
    manager.setRenderMode(RM_SUPPORT_EDIT, true);
    // A lift as small as 0.01 counts as a change, although no support was touched.
    model->translate({0, 0, 0.01f}, false);
    manager.setRenderMode(RM_MODEL_EDIT, true);
    EXPECT_TRUE(history(RM_MODEL_EDIT)->canUndo());
    ASSERT_TRUE(history(RM_MODEL_EDIT)->undo());
    EXPECT_NEAR(model->aabb().min.z, 0.0f, 1e-5f) << "undo takes the lift back";

    // A support added during the stay: one step that undoes to no support.
    Singleton<CommandManager>::instance()->clearAllCommand();
    // The histories were emptied above, because the undone lift would otherwise still be in them
    // and blur the check for a new step.
    manager.setRenderMode(RM_SUPPORT_EDIT, true);
    model->addSupport(support);
    // The support is put on the model and also listed in the cache as added during the stay. The
    // recorded step has to take it off on undo and bring the same object back on redo.
    Singleton<SupportCache>::instance()->addCachedSupport({support});
    manager.setRenderMode(RM_MODEL_EDIT, true);
    ASSERT_TRUE(history(RM_MODEL_EDIT)->canUndo());
    history(RM_MODEL_EDIT)->undo();
    EXPECT_TRUE(model->supports().empty());
    history(RM_MODEL_EDIT)->redo();
    EXPECT_EQ(model->supports(), (SupportPtrs{support}));
}

TEST_F(SceneManagerTest, SupportEditToPreviewRecordsNothingKeepsTheLists)
{
    auto model = addModel();
    manager.setRenderMode(RM_SUPPORT_EDIT, true);
    // Sets a clip that has to be gone in preview, both in the scene and in the model.
    manager.setClipPlane(5.0f);
    auto fresh = makeSupport();
    SupportCache* cache = Singleton<SupportCache>::instance();
    cache->addCachedSupport({fresh});
    history(RM_SUPPORT_EDIT)->callCommand(nullptr, true);

    manager.setRenderMode(RM_PREVIEW, true);
    EXPECT_EQ(scene()->m_clipHeight, FLOAT_MIN);
    EXPECT_EQ(model->clipHeight(), FLOAT_MIN);
    EXPECT_FALSE(history(RM_MODEL_EDIT)->canUndo());
    SupportPtrs added, removed;
    cache->getCachedSupport(added, removed);
    // Going to preview does not finish the support edit: no step is recorded and the cached lists
    // keep their content for later.
    EXPECT_EQ(added, (SupportPtrs{fresh}));
    EXPECT_EQ(cache->getSupportModelZCached().size(), 1u);
}

TEST_F(SceneManagerTest, PrimeTowerEditRecordsAVisibilityToggle)
{
    const auto tower = scene()->primeTower();
    // The tower belongs to the process-wide scene and may be shown or hidden here, so the test
    // works relative to what it finds.
    const bool visibleBefore = tower->isVisible();
    manager.setRenderMode(RM_PRIME_TOWER_EDIT, true);
    ASSERT_TRUE(scene()->previewPrimeTower());
    // The preview tower exists during the mode and starts hidden; it is gone again after leaving.
    EXPECT_FALSE(scene()->previewPrimeTower()->isVisible());
    manager.setRenderMode(RM_MODEL_EDIT, true);
    EXPECT_FALSE(history(RM_MODEL_EDIT)->canUndo()) << "nothing changed";
    EXPECT_FALSE(scene()->previewPrimeTower());

    manager.setRenderMode(RM_PRIME_TOWER_EDIT, true);
    // Flips the visibility directly on the tower, behind the manager's back, so the change has to
    // be found by comparison on leaving.
    visibleBefore ? tower->hide() : tower->show();
    manager.setRenderMode(RM_MODEL_EDIT, true);
    ASSERT_TRUE(history(RM_MODEL_EDIT)->canUndo());
    // The tower already has its new state, so the command is stored without being run. Undo is the
    // first time it acts.
    EXPECT_NE(tower->isVisible(), visibleBefore) << "recorded without running";
    history(RM_MODEL_EDIT)->undo();
    EXPECT_EQ(tower->isVisible(), visibleBefore);
}

TEST_F(SceneManagerTest, ScaffoldEditComparesLevelsByIdentity)
{
    auto a = std::make_shared<ScaffoldSupport>();
    auto b = std::make_shared<ScaffoldSupport>();
    scene()->m_scaffolds.back().columns = {a, b};
    auto model = addModel();
    Singleton<PickContainer>::instance()->addModel(model);

    manager.setRenderMode(RM_SCAFFOLD_EDIT, true);
    // Entering scaffold edit drops the model selection.
    EXPECT_TRUE(Singleton<PickContainer>::instance()->getModels().empty());
    // The same two columns in another order are no change, as the comparison asks which objects
    // are there and not where.
    scene()->m_scaffolds.back().columns = {b, a};
    manager.setRenderMode(RM_MODEL_EDIT, true);
    EXPECT_FALSE(history(RM_MODEL_EDIT)->canUndo()) << "reordered only";

    manager.setRenderMode(RM_SCAFFOLD_EDIT, true);
    auto c = std::make_shared<ScaffoldSupport>();
    // The count is still two, but c has taken the place of a, so comparing sizes would miss it.
    scene()->m_scaffolds.back().columns = {b, c};
    manager.setRenderMode(RM_MODEL_EDIT, true);
    ASSERT_TRUE(history(RM_MODEL_EDIT)->canUndo());
    history(RM_MODEL_EDIT)->undo();
    // Undo returns to the columns as they were on entry, {b, a}, including their order.
    EXPECT_EQ(scene()->m_scaffolds.back().columns, (std::vector<std::shared_ptr<ScaffoldSupport>>{b, a}));
}

TEST_F(SceneManagerTest, LevelComparisonTable)
{
    // Against a height of 5, a difference of 0.0009 is tolerated and one of 0.002 is a change. A
    // different number of levels, a plate or a model on one side also counts.
    ScaffoldInfo level;
    level.baseHeight = 5.0f;
    ScaffoldInfo moved = level;
    moved.baseHeight = 5.002f;
    ScaffoldInfo nan = level;
    // Comparisons with NaN are false, so a test for a difference above the tolerance would take
    // NaN for unchanged; it has to count as a change.
    nan.baseHeight = std::numeric_limits<float>::quiet_NaN();
    ScaffoldInfo plated = level;
    plated.plane = std::make_shared<ScaffoldPlane>();
    ScaffoldInfo modelled = level;
    modelled.models = {std::make_shared<BoxModel>()};
    ScaffoldInfo nearly = level;
    nearly.baseHeight = 5.0009f;
    EXPECT_FALSE(SceneManagerImpl::isScaffoldChanged({level}, {nearly}));
    EXPECT_TRUE(SceneManagerImpl::isScaffoldChanged({level}, {level, level}));
    for (const ScaffoldInfo& other : {moved, nan, plated, modelled})
        EXPECT_TRUE(SceneManagerImpl::isScaffoldChanged({other}, {level}));
}

TEST_F(SceneManagerTest, CallsBeforeInitializeStopWithTheOperation)
{
    // In this style the child runs the test program again from the start, including SetUp, instead
    // of going on from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern is matched against the child's error output, which has to name the operation
    // that was called. This one accepts the name before or after the condition, since the
    // platform's assert decides the order.
    EXPECT_DEATH(manager.render(), "render.*src/SceneManagerImpl|m_initialize.*render");
    EXPECT_DEATH(manager.yaw(10.0f), "m_initialize.*yaw.*src/SceneManagerImpl");
    EXPECT_DEATH(manager.clearGcodeModel(), "m_initialize.*clearGcodeModel.*src/SceneManagerImpl");
    EXPECT_DEATH(manager.setPickMode(PM_ADD), "m_initialize.*setPickMode.*src/SceneManagerImpl");
}

TEST_F(SceneManagerTest, PicksOnAnEmptySceneLeaveTheirOutputs)
{
    scene()->clearScaffolds();
    PickInfo info;
    // A marker value: a failed pick must leave the caller's data as it was, here the distance of 7
    // and the two entries of the list below.
    info.distance = 7.0f;
    const cwmesh::Vector2 p{10, 10};
    EXPECT_FALSE(scene()->pointPick(info, p));
    EXPECT_FALSE(scene()->pointPickSupport(info, p));
    EXPECT_FALSE(scene()->pointPickScaffoldSupport(info, p));
    EXPECT_EQ(info.distance, 7.0f);
    std::vector<PickInfo> out(2);
    EXPECT_FALSE(scene()->rectanglePick(out, {0, 0}, {100, 100}));
    EXPECT_FALSE(scene()->rectanglePickSupport(out, {0, 0}, {100, 100}));
    EXPECT_EQ(out.size(), 2u);

    Scene towerless;
    towerless.addFrame(new BaseFrame({100, 100, 100}, nullptr));
    // Without a tower nothing can stand outside the frame, so the answer is false and not a crash.
    towerless.m_primeTower.reset();
    EXPECT_FALSE(towerless.isPrimeTowerOutofFrame(nullptr));
}

TEST_F(SceneManagerTest, PickModelsLeavesAddModeOthersRestore)
{
    auto a = addModel();
    auto b = addModel({{5, 5, 0}, {6, 6, 1}});
    UpdateType update = UT_ALL;
    // An empty list picks nothing, but the update type is still written: UT_ALL becomes UT_NONE.
    EXPECT_FALSE(manager.pickModels(update, {}));
    EXPECT_EQ(update, UT_NONE);
    EXPECT_TRUE(manager.pickModels(update, {b, a}));
    EXPECT_EQ(update, UT_MODEL);
    // The selection keeps the order of the list passed in and not the order in the scene.
    EXPECT_EQ(manager.getPickedModel(), (ModelPtrs{b, a}));
    EXPECT_EQ(Singleton<PickContainer>::instance()->getPickMode(), PM_ADD);

    // With toggling in force, picking everything again would drop both models. pickAll has to add
    // and then put the caller's mode back, unlike pickModels, which leaves PM_ADD set.
    Singleton<PickContainer>::instance()->setPickMode(PM_TOGGLE);
    EXPECT_TRUE(manager.pickAll(update)) << "everything picked already: still true";
    EXPECT_EQ(manager.getPickedModel().size(), 2u);
    EXPECT_EQ(Singleton<PickContainer>::instance()->getPickMode(), PM_TOGGLE);
    EXPECT_TRUE(manager.clearPickedModels());
    EXPECT_FALSE(manager.clearPickedModels());
}

TEST_F(SceneManagerTest, CountsAndBoxesOverLevels)
{
    scene()->clearScaffolds();
    // The count is 1 both without a level and with one.
    EXPECT_EQ(manager.getScaffoldCount(), 1);
    scene()->m_scaffolds.emplace_back();
    EXPECT_EQ(manager.getScaffoldCount(), 1);
    addModel({{0, 0, 0}, {2, 2, 2}});
    ScaffoldInfo upper;
    upper.baseHeight = 10.0f;
    scene()->addScaffold(upper, 1);
    ASSERT_EQ(scene()->m_scaffolds.size(), 2u);
    EXPECT_FALSE(manager.isScaffoldValid()) << "the plate level has no columns";
    EXPECT_FALSE(manager.isCurrentScaffoldReady());
    // Goes to the upper level, which is now the current one; the first model stays on the plate.
    addModel({{0, 0, 0}, {1, 1, 3}});

    float v[6];
    // The values come as minimum x, y, z and then maximum x, y, z. With the last flag true just
    // the current level is measured, in its own coordinates, so the top is 3.
    EXPECT_EQ(manager.getAllModelAABB(v[0], v[1], v[2], v[3], v[4], v[5], false, true), 1);
    EXPECT_FLOAT_EQ(v[2], 0.0f);
    EXPECT_FLOAT_EQ(v[5], 3.0f);
    EXPECT_EQ(manager.getAllModelAABB(v[0], v[1], v[2], v[3], v[4], v[5], false, false), 2);
    // Over both levels the upper model counts from the base of its level: 10 + 3 = 13.
    EXPECT_FLOAT_EQ(v[5], 13.0f) << "the upper model raised by its level";
    EXPECT_EQ(manager.getModelCount(false), 2);
}

TEST_F(SceneManagerTest, PreviewPlateHeightWithoutThickness)
{
    ScaffoldPlaneParam param;
    // There is no plate yet, which is reported as -1 and not as a default plate.
    EXPECT_EQ(manager.getPreviewScaffoldPlaneParam(param), -1);
    auto column = std::make_shared<ScaffoldSupport>();
    scene()->m_scaffolds.back().columns = {column};

    ScaffoldPlaneParam in;
    in.height = 10.0f;
    in.thickness = 0.5f;
    EXPECT_EQ(manager.updatePreviewScaffoldPlane(in), 0);
    ASSERT_EQ(manager.getPreviewScaffoldPlaneParam(param), 0);
    EXPECT_FLOAT_EQ(param.height, 10.0f);
    EXPECT_FALSE(history(RM_MODEL_EDIT)->canUndo()) << "a new plate records nothing";

    // The height is unchanged, so the new thickness alone adds no step.
    in.thickness = 0.8f;
    manager.updatePreviewScaffoldPlane(in);
    EXPECT_FALSE(history(RM_MODEL_EDIT)->canUndo()) << "same height, other thickness";

    // Changing the height of the existing plate is a step, and the column below follows from 10 to
    // 20.
    in.height = 20.0f;
    manager.updatePreviewScaffoldPlane(in);
    EXPECT_TRUE(history(RM_MODEL_EDIT)->canUndo());
    EXPECT_FLOAT_EQ(column->supportParam().height, 20.0f);
    // The preview plate hangs on the process-wide scene and is dropped here so that the next test
    // starts without one.
    scene()->m_previewScaffoldPlane.reset();
}

TEST_F(SceneManagerTest, PrintFileQueriesWithoutAModel)
{
    GcodeId empty;
    bool atCenter = false;
    EXPECT_FALSE(manager.isGcodeInFrame(atCenter, empty));
    // Without a print file the answer is false, yet the flag for the centre is set to true, so it
    // must not be read on its own.
    EXPECT_TRUE(atCenter);
    EXPECT_EQ(manager.getGcodeModelType(), 1);
    GcodeCommentValue values;
    EXPECT_FALSE(manager.getGcodeCommentValues(values));
}

TEST(MakeTransform, BarFromPointToPoint)
{
    // Along X from (0, 0, 5) to (10, 0, 5): length 10.8, from x = -0.2, 1 deep below z = 5.
    const cwmesh::Matrix4 m = makeTransform({0, 0, 5}, {10, 0, 5}, 2.0f, 1.0f);
    expectNear(m * cwmesh::Vector3{0, 0, 0}, {-0.2f, 0, 4.5f});
    expectNear(m * cwmesh::Vector3{1, 0, 0}, {10.6f, 0, 4.5f});
    // Local z = 0.5 is the upper face, so it lands at the height of the points: 4.5 + 0.5 = 5.
    expectNear(m * cwmesh::Vector3{0, 1, 0.5f}, {-0.2f, 2, 5});
    // Near the plate the bar cannot reach below 0.
    const cwmesh::Matrix4 low = makeTransform({0, 0, 0.5f}, {0, 10, 0.5f}, 1.0f, 3.0f);
    // A depth of 3 below z = 0.5 would reach -2.5; it is cut to 0.5, so the lower face lies at 0.
    expectNear(low * cwmesh::Vector3{0, 0, -0.5f}, {0, -0.2f, 0});
}

} // namespace

namespace
{

TEST(SceneBuildVolume, TolerancesAndUsableHalfWidth)
{
    Scene scene;
    scene.addFrame(new BaseFrame({280, 200, 200}, nullptr));
    // With two copies the 20 of space is taken off the width first: (280 - 20) / 2 = 130 for each
    // copy, thus 65 to either side of its middle.
    scene.setFrameSpace(20.0f);
    struct Row
    {
        FrameMode mode;
        float halfWidth;
    };
    for (const Row& row : {Row{FM_SINGLE, 140.0f}, Row{FM_DUPLICATE, 65.0f}, Row{FM_MIRROR, 65.0f}})
    {
        scene.setFrameMode(row.mode);
        // Points may lie outside by 0.002 but not by 0.003, in x as well as in y, where half the
        // depth is 100.
        EXPECT_TRUE(scene.isPointInFrame({row.halfWidth + 0.002f, 0}));
        EXPECT_FALSE(scene.isPointInFrame({row.halfWidth + 0.003f, 0}));
        EXPECT_TRUE(scene.isPointInFrame({-row.halfWidth - 0.002f, 100.002f}));
        EXPECT_FALSE(scene.isPointInFrame({0, -100.003f}));
    }
    scene.setFrameMode(FM_SINGLE);
    // Boxes have a wider tolerance than points: 0.004 below the plate or above the height of 200
    // passes, 0.006 does not.
    EXPECT_TRUE(scene.isAABBInFrame({{0, 0, -0.004f}, {1, 1, 200.004f}}));
    EXPECT_FALSE(scene.isAABBInFrame({{0, 0, -0.006f}, {1, 1, 1}}));
    EXPECT_FALSE(scene.isAABBInFrame({{0, 0, 0}, {1, 1, 200.006f}}));

    auto standing = std::make_shared<BoxModel>();
    auto lifted = std::make_shared<BoxModel>(cwmesh::AABB{{0, 0, 0.01f}, {1, 1, 2}});
    // An empty list counts as standing on the plate. One model lifted by 0.01 is enough to make
    // the answer false for the whole list.
    EXPECT_TRUE(scene.isModelOnPlatform({}));
    EXPECT_TRUE(scene.isModelOnPlatform({standing}));
    EXPECT_FALSE(scene.isModelOnPlatform({standing, lifted}));
    EXPECT_FALSE(scene.isGcodeInFrame(static_cast<GcodeModel*>(nullptr)));
}

} // namespace

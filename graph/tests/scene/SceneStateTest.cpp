/*
 * Checks the state that scenes, build-volume frames, gizmo shapes and the camera keep, without
 * drawing anything. Most tests build their own Scene, change it through its methods and read its
 * public members directly; those that touch the PickContainer or the Scene singleton work on state
 * shared with other tests. Ownership of previews is observed by replacing the global operator
 * delete and watching a single address. Many expected values sit just inside and just outside a
 * tolerance, so a small change of a limit shows up here.
 */
#include "AngleArc.h"
#include "AxisArrow.h"
#include "BaseFrame.h"
#include "Camera.h"
#include "Circle.h"
#include "GcodeModel.h"
#include "GraphTestSupport.h"
#include "MeshModel.h"
#include "PickContainer.h"
#include "PrimeTower.h"
#include "ScaffoldPlane.h"
#include "ScaffoldSupport.h"
#include "Scene.h"
#include "Singleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>

using namespace graph;
using graph::test::BoxModel;
using graph::test::expectNear;
using graph::test::makeGrid;
using graph::test::withoutLists;

// Watches one address for its deletion, so that a test can tell whether an object it
// handed over was freed. Only the address under watch is looked at.
namespace
{
// The address is only compared, never dereferenced, so it may stay here after the object is gone.
const void* g_watched = nullptr;
bool g_watchedDeleted = false;

void noteDelete(void* p)
{
    // The null test matters because g_watched is null while nothing is watched, and deleting a
    // null pointer would otherwise count as a match.
    if (p && p == g_watched)
        g_watchedDeleted = true;
}
} // namespace

// This replaces the operator for the whole test program, so it runs for every plain delete,
// including those inside libraries linked with it. It must not delete anything itself.
void operator delete(void* p) noexcept
{
    noteDelete(p);
    std::free(p);
}

// Since C++14 the compiler may call this sized form when the type is complete. Without it such a
// delete would bypass the watch and the preview test would see nothing freed.
void operator delete(void* p, std::size_t) noexcept
{
    noteDelete(p);
    std::free(p);
}

namespace
{

// Tests that read the display mode or the steep shading need a real MeshModel; the others manage
// with a BoxModel.
std::shared_ptr<MeshModel> meshModel()
{
    return std::make_shared<MeshModel>(withoutLists(makeGrid(2)));
}

ScaffoldInfo levelAt(float height)
{
    ScaffoldInfo level;
    level.baseHeight = height;
    return level;
}

} // namespace

TEST(SceneLevels, NoLevelsGiveEmptyAnswersAndAddModelMakesLevelZero)
{
    Scene scene;
    // From here to the first addModel the scene has no level at all. Getters must answer with
    // empty values, and removing or adding columns and plates must neither fail nor create a
    // level.
    scene.clearScaffolds();
    EXPECT_TRUE(scene.getModel(false).empty());
    EXPECT_TRUE(scene.getScaffoldModels().empty());
    EXPECT_EQ(scene.scaffoldPlane(), nullptr);
    EXPECT_EQ(scene.setScaffoldPlane(std::make_shared<ScaffoldPlane>(10, 10)), nullptr);
    EXPECT_TRUE(scene.scaffordSupports().empty());
    EXPECT_EQ(scene.topScaffoldHeight(), 0.0f);
    scene.removeModel(std::make_shared<BoxModel>());
    scene.clearScaffoldSupport();
    scene.addScaffoldSupport(std::make_shared<ScaffoldSupport>());
    EXPECT_TRUE(scene.m_scaffolds.empty());
    // With nothing to enclose, the box keeps its starting value, where min is FLOAT_MAX; callers
    // can recognise an empty document by that.
    EXPECT_EQ(scene.getBoundingBox(true, false, false).min.x, FLOAT_MAX);

    auto model = std::make_shared<BoxModel>();
    // Adding a model is the one call here that creates a missing level, at height 0.
    scene.addModel(model);
    ASSERT_EQ(scene.m_scaffolds.size(), 1u);
    EXPECT_EQ(scene.m_scaffolds[0].baseHeight, 0.0f);
    EXPECT_EQ(scene.getModel(true), ModelPtrs{model});
    // A null model is ignored and leaves no empty entry in the list.
    scene.addModel(nullptr);
    EXPECT_EQ(scene.getModel(true).size(), 1u);
}

TEST(SceneLevels, SameModelTwiceAndRemovalCleanup)
{
    Scene scene;
    PickContainer* picks = Singleton<PickContainer>::instance();
    auto model = meshModel();
    // The switches are set before the model arrives, so the checks below show that addModel passes
    // the current settings on to a newcomer.
    scene.showOutline(true);
    scene.showSteep(true);
    scene.setSteepAngle(60.0f);
    scene.addModel(model);
    // There is no check for duplicates: the same model is listed twice.
    scene.addModel(model);
    EXPECT_EQ(scene.getModel(true).size(), 2u);
    EXPECT_EQ(model->displayMode(), DPM_OUTLINED);
    EXPECT_TRUE(model->isSteepShown());
    EXPECT_NEAR(model->steepSinValue(), 0.5f, 1e-5f) << "sine of 90 - 60 degrees";
    picks->addModel(model);
    picks->setHoverObject(model);
    // The highlighted facet belongs to this model, so removing the model has to hide it too.
    scene.setPickedFacet(cwmesh::Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), model);
    scene.showPickedFacet(true);

    // One call takes out one entry, but cleans up for the model as a whole: selection, hover
    // object, facet highlight, scene pointer, outline and steep shading.
    scene.removeModel(model);
    EXPECT_EQ(scene.getModel(true).size(), 1u) << "the first entry goes";
    EXPECT_EQ(picks->getHoverObject(), nullptr);
    EXPECT_TRUE(picks->getModels().empty());
    EXPECT_FALSE(scene.m_pickedFacet.visible);
    EXPECT_EQ(model->scene(), nullptr);
    EXPECT_EQ(model->displayMode(), DPM_SHADED);
    EXPECT_FALSE(model->isSteepShown());

    scene.removeModel(std::make_shared<BoxModel>());
    EXPECT_EQ(scene.getModel(true).size(), 1u) << "an absent model changes nothing";
    // The container is a singleton, so what this test selected must not reach the next one.
    picks->reset();
}

TEST(SceneLevels, RemoveScaffoldTable)
{
    struct Case
    {
        int index;
        std::size_t levelsAfter;
    };
    // Index 0 removes the level itself. An index out of range, -1 or 5 here, keeps the level
    // standing but empties it. In each case the models come back to the caller.
    for (const Case& c : {Case{-1, 1}, Case{0, 0}, Case{5, 1}})
    {
        Scene scene;
        auto model = std::make_shared<BoxModel>();
        scene.addModel(model);
        // Adding the model may already have marked the scene dirty; clearing the flag makes the
        // last check speak for removeScaffold alone.
        scene.setDirty(false);
        const ScaffoldInfo removed = scene.removeScaffold(c.index);
        EXPECT_EQ(removed.models, ModelPtrs{model}) << c.index;
        EXPECT_EQ(scene.m_scaffolds.size(), c.levelsAfter) << c.index;
        if (c.levelsAfter == 1)
        {
            EXPECT_TRUE(scene.m_scaffolds[0].models.empty()) << c.index;
        }
        EXPECT_TRUE(scene.m_dirty);
    }
}

TEST(SceneLevels, AddScaffoldAppendsOrInserts)
{
    // Each pair is the requested index and the position expected among the levels 0, 10 and 20.
    // Index 1 inserts before the level at 10, while 7 and -1 are out of range and append at
    // position 3.
    for (const auto& [index, at] : {std::pair{7, 3}, {1, 1}, {-1, 3}})
    {
        Scene scene;
        scene.resetScaffold({levelAt(0), levelAt(10), levelAt(20)});
        ScaffoldInfo info = levelAt(5);
        auto model = std::make_shared<BoxModel>();
        auto column = std::make_shared<ScaffoldSupport>();
        auto plate = std::make_shared<ScaffoldPlane>(10, 10);
        info.models = {model};
        info.columns = {column};
        info.plane = plate;
        scene.addScaffold(info, index);
        ASSERT_EQ(scene.m_scaffolds.size(), 4u);
        // The index alone decides the place: with 7 the level at height 5 ends up after the one at
        // 20, so the list is not sorted by height.
        EXPECT_EQ(scene.m_scaffolds[at].baseHeight, 5.0f) << index;
        // The content was put together before it had a level, so addScaffold has to hand the
        // level's height and the scene on to it.
        EXPECT_EQ(model->baseHeight(), 5.0f);
        EXPECT_EQ(model->scene(), &scene);
        EXPECT_EQ(column->scene(), &scene);
        EXPECT_EQ(plate->baseHeight(), 5.0f);
        EXPECT_EQ(plate->scene(), nullptr) << "the plate's scene pointer is left alone";
    }
}

TEST(SceneLevels, ColumnsAndPlatesOfTheTopLevel)
{
    Scene scene;
    // The last level counts as the top one; columns and plates added without naming a level go
    // there and take its height of 12.
    scene.resetScaffold({levelAt(0), levelAt(12)});
    auto column = std::make_shared<ScaffoldSupport>();
    scene.addScaffoldSupport(column);
    EXPECT_EQ(column->baseHeight(), 12.0f);
    auto plate = std::make_shared<ScaffoldPlane>(10, 10);
    EXPECT_EQ(scene.setScaffoldPlane(plate), nullptr);
    EXPECT_EQ(plate->baseHeight(), 12.0f);
    // The order is fixed: the plate first, then the columns.
    EXPECT_EQ(scene.getScaffoldModels(), (ModelPtrs{plate, column}));
    // A column the level does not hold is ignored, and the one it does hold stays.
    scene.removeScaffoldSupport(std::make_shared<ScaffoldSupport>());
    EXPECT_EQ(scene.scaffordSupports().size(), 1u);
    scene.removeScaffoldSupport(column);
    EXPECT_EQ(column->scene(), nullptr);
    EXPECT_TRUE(scene.scaffordSupports().empty());
    // Removing the last column does not remove the level, so the height stays at 12.
    EXPECT_EQ(scene.topScaffoldHeight(), 12.0f);
}

TEST(SceneFrameMode, FrameSpaceAndCopyMatrices)
{
    Scene scene;
    scene.setFrameSpace(3);
    EXPECT_FALSE(scene.m_dirty);
    EXPECT_EQ(scene.frameSpace(), 3.0f);
    // A negative gap would make the copies overlap, so it becomes 0.
    scene.setFrameSpace(-3);
    EXPECT_EQ(scene.frameSpace(), 0.0f);
    EXPECT_TRUE(scene.m_dirty);

    scene.addFrame(new BaseFrame({280, 200, 200}, nullptr));
    EXPECT_EQ(scene.m_baseFrame->scene(), &scene);
    scene.setFrameMode(FM_DUPLICATE);
    EXPECT_EQ(scene.updateType(), UT_FRAME);
    // The volume is 280 wide and the gap is 0 by now, so each copy is centred in its own half: 280
    // / 4 = 70 to either side.
    EXPECT_EQ(scene.m_firstCopyMatrix.getTrans().x, 70.0f);
    EXPECT_EQ(scene.m_secondCopyMatrix.getTrans().x, -70.0f);
    EXPECT_EQ(scene.m_secondCopyMatrix[0][0], 1.0f);
    scene.setFrameMode(FM_MIRROR);
    EXPECT_EQ(scene.m_secondCopyMatrix.getTrans().x, -70.0f);
    // Mirror mode keeps the shift of -70 and turns the second copy over by scaling x with -1.
    EXPECT_EQ(scene.m_secondCopyMatrix[0][0], -1.0f);
    scene.setFrameMode(FM_SINGLE);
    // Back in single mode both matrices must be identity again, or a shift from the copy modes
    // would remain.
    EXPECT_EQ(scene.m_firstCopyMatrix, cwmesh::Matrix4::identity);
    EXPECT_EQ(scene.m_secondCopyMatrix, cwmesh::Matrix4::identity);
}

TEST(SceneFrameMode, RenderModeSwitchesFences)
{
    Scene scene;
    scene.addFrame(new BaseFrame({100, 100, 100}, nullptr));
    // Preview turns the fence check off, and leaving preview turns it on again.
    scene.setRenderMode(RM_PREVIEW, false);
    EXPECT_FALSE(scene.m_baseFrame->fenceCheck());
    EXPECT_EQ(scene.updateType(), UT_ALL);
    scene.setRenderMode(RM_SUPPORT_EDIT, true);
    EXPECT_TRUE(scene.m_baseFrame->fenceCheck());
    scene.m_updateType = UT_NONE;
    // Asking for the mode that is already set returns without effect: the history flag keeps its
    // true from the call before, and no redraw is requested.
    scene.setRenderMode(RM_SUPPORT_EDIT, false);
    EXPECT_TRUE(scene.m_modeHistory);
    EXPECT_EQ(scene.updateType(), UT_NONE);
}

TEST(SceneFrameMode, BuildVolumeTests)
{
    Scene scene;
    // Without a frame there is nothing to be outside of, so the answer is false.
    EXPECT_FALSE(scene.isPrimeTowerOutofFrame(nullptr)) << "no frame";
    scene.addFrame(new BaseFrame({280, 200, 150}, nullptr));
    struct Case
    {
        cwmesh::AABB box;
        bool inside;
    };
    // The volume spans -140 to 140, -100 to 100 and 0 to 150. The sides accept an overshoot of
    // 0.002 but not 0.003, while the bottom accepts 0.004 but not 0.006, and 0.006 is also too
    // much at the top.
    const Case cases[] = {
        {{{-140, -100, 0}, {140, 100, 150}}, true},
        {{{-140, -100, -0.004f}, {0, 0, 1}}, true},
        {{{-140, -100, -0.006f}, {0, 0, 1}}, false},
        {{{0, 0, 0}, {140.002f, 1, 1}}, true},
        {{{0, 0, 0}, {140.003f, 1, 1}}, false},
        {{{0, 0, 0}, {1, 1, 150.006f}}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scene.isAABBInFrame(c.box), c.inside) << c.box.min.z << " " << c.box.max.x;
    // A gap of 20 leaves each copy (280 - 20) / 2 = 130 of the width, so a model may reach 65 from
    // its centre.
    scene.setFrameSpace(20);
    scene.setFrameMode(FM_DUPLICATE);
    EXPECT_TRUE(scene.isAABBInFrame({{-65, 0, 0}, {65, 1, 1}})) << "usable half width 65";
    EXPECT_FALSE(scene.isAABBInFrame({{-65, 0, 0}, {65.01f, 1, 1}}));

    auto tower = std::make_shared<PrimeTower>(&scene);
    tower->setSize(10);
    // The tower is 10 wide and reaches 5 beyond its position: 60 + 5 = 65 just fits the half
    // width, and 60.002 already does not.
    tower->setPosition({60, 0});
    EXPECT_FALSE(scene.isPrimeTowerOutofFrame(tower));
    tower->setPosition({60.002f, 0});
    EXPECT_TRUE(scene.isPrimeTowerOutofFrame(tower));
    scene.setPrimeTowerSize(10);
    // In y the volume reaches 100 whatever the copy mode: 95 + 5 fits, 96 + 5 does not.
    scene.setPrimeTowerPosistion({0, 95});
    EXPECT_FALSE(scene.isPrimeTowerOutofFrame(nullptr)) << "an empty pointer tests the scene's tower";
    scene.setPrimeTowerPosistion({0, 96});
    EXPECT_TRUE(scene.isPrimeTowerOutofFrame(nullptr));
}

TEST(SceneDocumentBox, LevelsAreLiftedAndPreviewsReplaceThem)
{
    Scene scene;
    scene.resetScaffold({levelAt(0), levelAt(20)});
    auto low = std::make_shared<BoxModel>();
    auto high = std::make_shared<BoxModel>();
    scene.addModel(scene.m_scaffolds[0], low);
    scene.addModel(high);
    // Model heights count from their own level: a box 2 high on the level at 20 reaches 22.
    EXPECT_EQ(scene.getBoundingBox(true, false, false).max.z, 22.0f);
    EXPECT_EQ(scene.getBoundingBox(true, false, false).min.z, 0.0f);
    // With the second flag set only the top level counts, so the box starts at 20 and not at 0.
    EXPECT_EQ(scene.getBoundingBox(true, true, false).min.z, 20.0f);
    scene.setRenderMode(RM_PREVIEW, true);
    // In preview the models no longer count, so without a preview the box is empty although two
    // models are loaded.
    EXPECT_EQ(scene.getBoundingBox(true, false, false).min.x, FLOAT_MAX) << "no preview";
    scene.addGcodeModel(new GcodeModel("p", {10, 10, 5}));
    // The preview is not lifted by the top level: its height of 5 stays 5, not 25.
    EXPECT_EQ(scene.getBoundingBox(true, false, false).max.z, 5.0f);
}

TEST(ScenePreviews, ReplacedPreviewIsDeletedSamePointerKept)
{
    Scene scene;
    auto* first = new GcodeModel("first");
    auto* second = new GcodeModel("second");
    scene.addGcodeModel(first);
    g_watched = first;
    // The flag is cleared after the address is set, so a deletion seen earlier cannot count for
    // this step.
    g_watchedDeleted = false;
    // Deleting the old preview without comparing pointers would free the very object the scene
    // goes on using.
    scene.addGcodeModel(first);
    EXPECT_FALSE(g_watchedDeleted) << "the same preview again is kept";
    scene.addGcodeModel(second);
    EXPECT_TRUE(g_watchedDeleted) << "the replaced preview is freed";
    EXPECT_EQ(scene.m_gcodeModel, second);
    g_watched = second;
    g_watchedDeleted = false;
    EXPECT_TRUE(scene.clearGcodeModel());
    EXPECT_TRUE(g_watchedDeleted);
    EXPECT_EQ(scene.m_gcodeModel, nullptr);
    // The watch ends here, because the allocator may give the freed address to an unrelated object
    // whose deletion would then be noted.
    g_watched = nullptr;
}

TEST(SceneSwitches, OutlineAndSteepReachTopLevelOnlyAngleEveryLevel)
{
    Scene scene;
    scene.resetScaffold({levelAt(0), levelAt(20)});
    auto low = meshModel();
    auto high = meshModel();
    scene.addModel(scene.m_scaffolds[0], low);
    scene.addModel(high);
    scene.showOutline(true);
    scene.showSteep(true);
    // The angle is stored as the sine of its complement: 30 degrees gives sin 60, about 0.866. The
    // lower level gets this value too, although its steep shading stays off.
    scene.setSteepAngle(30.0f);
    EXPECT_EQ(high->displayMode(), DPM_OUTLINED);
    EXPECT_TRUE(high->isSteepShown());
    EXPECT_EQ(low->displayMode(), DPM_SHADED);
    EXPECT_FALSE(low->isSteepShown());
    EXPECT_NEAR(low->steepSinValue(), std::sin(60.0f * 3.14159265f / 180.0f), 1e-5f);
    EXPECT_NEAR(scene.steepSinValue(), high->steepSinValue(), 1e-7f);
    scene.showVisualSlice(true);
    EXPECT_EQ(scene.updateType(), UT_ALL);
}

// --- build-volume frame

namespace
{

cwmesh::AABB modelBox(const cwmesh::Vector3& min, const cwmesh::Vector3& max)
{
    return {min, max};
}

} // namespace

TEST(BuildFrame, GridStepAndShownHeight)
{
    BaseFrame square({100, 100, 100}, nullptr);
    // The grid step halves just below a size of 100: 100 gives 10, 99.9 gives 5.
    EXPECT_EQ(square.gridStep(), 10);
    BaseFrame small({99.9f, 99.9f, 100}, nullptr);
    EXPECT_EQ(small.gridStep(), 5);

    BaseFrame tall({100, 100, 160}, nullptr);
    struct Case
    {
        float modelTop;
        float shown;
        bool full;
    };
    // The shown height is the model's top plus 5, capped at the frame's own height: 20 gives 25,
    // and 158 would give 163 but stops at 160 and counts as full.
    for (const Case& c : {Case{20, 25, false}, Case{-1, 5, false}, Case{158, 160, true}})
    {
        // A negative top is the table's sign for no model and becomes an invalid box, for which 5
        // is shown.
        tall.update(c.modelTop < 0 ? cwmesh::AABB::invalid : modelBox({0, 0, 0}, {1, 1, c.modelTop}));
        EXPECT_EQ(tall.shownHeight(), c.shown) << c.modelTop;
        EXPECT_EQ(tall.isFullHeight(), c.full) << c.modelTop;
    }
    EXPECT_EQ(tall.height(), 160.0f);
    // In x and y the box reaches 1.75 times the space diagonal of the volume, here about 1.75 x
    // 213.5 = 373.7, far beyond the walls; z ends at the plain height.
    expectNear(tall.aabb().max, {1.75f * std::sqrt(100.f * 100 + 100 * 100 + 160 * 160),
                                 1.75f * std::sqrt(100.f * 100 + 100 * 100 + 160 * 160), 160});
}

TEST(BuildFrame, OutOfVolumeFlags)
{
    BaseFrame frame({200, 200, 200}, nullptr);
    // The right wall is at 100, and the tolerances match those of Scene::isAABBInFrame: 0.002
    // passes and 0.003 does not, with 0.004 and 0.006 at the bottom.
    frame.update(modelBox({0, 0, 0}, {100.002f, 1, 1}));
    EXPECT_FALSE(frame.isOut(BaseFrame::RIGHT));
    frame.update(modelBox({0, 0, 0}, {100.003f, 1, 1}));
    EXPECT_TRUE(frame.isOut(BaseFrame::RIGHT));
    EXPECT_TRUE(frame.isOutofFrame());
    frame.update(modelBox({0, 0, -0.004f}, {1, 1, 1}));
    EXPECT_FALSE(frame.isOut(BaseFrame::BOTTOM));
    frame.update(modelBox({0, 0, -0.006f}, {1, 1, 1}));
    EXPECT_TRUE(frame.isOut(BaseFrame::BOTTOM));
    frame.setFenceCheck(false);
    // This box sticks out on every side and the bottom flag was set just before, so a clear result
    // shows that the update also drops old flags.
    frame.update(modelBox({-500, -500, -5}, {500, 500, 500}));
    EXPECT_FALSE(frame.isOutofFrame()) << "fences off in preview";
}

TEST(BuildFrame, SeparatorFlagsInTwoCopyModes)
{
    Scene scene;
    // This frame needs its scene, since the copy mode and the gap are read from there.
    BaseFrame* frame = new BaseFrame({200, 200, 200}, &scene);
    scene.addFrame(frame);
    scene.setFrameSpace(20);
    struct Case
    {
        FrameMode mode;
        cwmesh::AABB box;
        bool left, right, leftSep, rightSep;
    };
    // Each copy has (200 - 20) / 2 = 90 of the width, so 45 to either side, and 46 is too far.
    // When duplicated, a model too long in +x crosses the right wall with one copy and the
    // separator with the other. When mirrored, +x points outwards for both copies, so both walls
    // are crossed, and with -x both separators.
    const Case cases[] = {
        {FM_DUPLICATE, modelBox({0, 0, 0}, {46, 1, 1}), false, true, true, false},
        {FM_DUPLICATE, modelBox({-46, 0, 0}, {0, 1, 1}), true, false, false, true},
        {FM_MIRROR, modelBox({0, 0, 0}, {46, 1, 1}), true, true, false, false},
        {FM_MIRROR, modelBox({-46, 0, 0}, {0, 1, 1}), false, false, true, true},
        {FM_DUPLICATE, modelBox({-45, 0, 0}, {45, 1, 1}), false, false, false, false},
    };
    for (const Case& c : cases)
    {
        // The mode has to be set before the update, which computes the flags for the mode it
        // finds.
        scene.setFrameMode(c.mode);
        frame->update(c.box);
        EXPECT_EQ(frame->isOut(BaseFrame::LEFT), c.left) << c.mode << " " << c.box.min.x;
        EXPECT_EQ(frame->isOut(BaseFrame::RIGHT), c.right) << c.mode << " " << c.box.min.x;
        EXPECT_EQ(frame->isOut(BaseFrame::LEFT_SEPARATOR), c.leftSep) << c.mode << " " << c.box.min.x;
        EXPECT_EQ(frame->isOut(BaseFrame::RIGHT_SEPARATOR), c.rightSep) << c.mode << " " << c.box.min.x;
    }
}

TEST(BuildFrame, WallPick)
{
    Scene scene;
    BaseFrame frame({200, 100, 50}, &scene);
    // Starts with a real face, so that the miss below shows the argument being reset to FP_NONE.
    BaseFrame::FramePicked picked = BaseFrame::FP_TOP;
    EXPECT_FALSE(frame.pointPick(picked, {{500, 500, 500}, {0, 0, 1}}));
    EXPECT_EQ(picked, BaseFrame::FP_NONE);
    scene.m_updateType = UT_NONE;
    // The ray enters at y = -50 and would leave at y = 50; the nearer wall, the front, is the
    // answer. A changed highlight asks for a redraw of the frame.
    EXPECT_TRUE(frame.pointPick(picked, {{0, -500, 25}, {0, 1, 0}}));
    EXPECT_EQ(picked, BaseFrame::FP_FRONT);
    EXPECT_EQ(scene.updateType(), UT_FRAME);
    EXPECT_TRUE(frame.pointPick(picked, {{500, 0, 25}, {-1, 0, 0}}));
    EXPECT_EQ(picked, BaseFrame::FP_RIGHT);
    EXPECT_TRUE(frame.pointPick(picked, {{0, 0, 500}, {0, 0, -1}}));
    EXPECT_EQ(picked, BaseFrame::FP_TOP);
    // The result tells whether a highlight was really removed, so a second call returns false.
    EXPECT_TRUE(frame.resetPickedFrame());
    EXPECT_FALSE(frame.resetPickedFrame());
}

// --- gizmo shapes

TEST(GizmoShapes, RingAngles)
{
    struct Case
    {
        cwmesh::Vector3 q;
        float degree;
    };
    // Angles run counterclockwise from +x up to 360, so (1, -1) gives 315. Straight down is the
    // exception and gives -90, not 270.
    const Case cases[] = {{{0, 1, 0}, 90},     {{0, -1, 0}, -90},  {{-1, -1, 0}, 225},
                          {{1, -1, 0}, 315},   {{1, 0, 0}, 0},     {{-1, 1, 0}, 135}};
    for (const Case& c : cases)
        EXPECT_NEAR(Circle::getDegreeValue(c.q), c.degree, 1e-3f) << c.q.x << ", " << c.q.y;
}

TEST(GizmoShapes, PickLineThroughTheCentreKeepsTheLastPoint)
{
    Circle ring(8.0f, 0.5f);
    // The ring takes the window size from the singleton scene, so the test has to compute the
    // centre from the same viewport.
    Scene* scene = Singleton<Scene>::instance();
    const int cx = scene->m_viewport[2] / 2;
    const int cy = scene->m_viewport[3] / 2;
    // Before any drawing the saved matrices are the identity: the pick line runs along z
    // through the window point.
    cwmesh::Vector3 point;
    float degree = 0.0f;
    // At the centre the line meets the ring's plane in its middle, which has no direction; the
    // starting point at angle 0 is kept.
    ring.getIntersectPointAndDegree(cwmesh::Vector2(float(cx), float(cy)), point, degree);
    expectNear(point, {8, 0, 0});
    EXPECT_EQ(degree, 0.0f);
    // Only the direction from the centre counts: the hit is moved out to the radius of 8, however
    // far away the mouse is.
    ring.getIntersectPointAndDegree(cwmesh::Vector2(float(cx), float(cy + 100)), point, degree);
    expectNear(point, {0, 8, 0});
    EXPECT_NEAR(degree, 90.0f, 1e-3f);
    ring.getIntersectPointAndDegree(cwmesh::Vector2(float(cx), float(cy)), point, degree);
    expectNear(point, {0, 8, 0}); // the last point found
    EXPECT_TRUE(std::isfinite(degree));
}

TEST(GizmoShapes, AxisArrowShowsSignedExtents)
{
    // The sign of an extent chooses the arrow and its size the length: 10 shows plus x, -5 shows
    // minus y with length 5, and 0 shows neither of the pair.
    AxisArrow arrows({10, -5, 0}, {1, 2, 3});
    arrows.updateArrows();
    EXPECT_TRUE(arrows.arrow(AxisArrow::PLUS_X).visible);
    EXPECT_EQ(arrows.arrow(AxisArrow::PLUS_X).length, 10.0f);
    EXPECT_FALSE(arrows.arrow(AxisArrow::MINUS_X).visible);
    EXPECT_TRUE(arrows.arrow(AxisArrow::MINUS_Y).visible);
    EXPECT_EQ(arrows.arrow(AxisArrow::MINUS_Y).length, 5.0f);
    EXPECT_FALSE(arrows.arrow(AxisArrow::PLUS_Y).visible);
    EXPECT_FALSE(arrows.arrow(AxisArrow::PLUS_Z).visible);
    EXPECT_FALSE(arrows.arrow(AxisArrow::MINUS_Z).visible);
    EXPECT_EQ(arrows.arrow(AxisArrow::MINUS_Y).color[1], 1.0f);
    // A hidden arrow still has its rotation: half a turn about x makes it point down.
    expectNear(arrows.arrow(AxisArrow::MINUS_Z).rotations, {180, 0, 0});
}

TEST(GizmoShapes, AngleMarker)
{
    double from = 0, to = 0;
    // The smaller bound comes first: a negative angle runs from -30 to 0, a positive one from 0 to
    // 45.
    AngleShape::arcRange(-30, from, to);
    EXPECT_NEAR(from, -30, 1e-9);
    EXPECT_EQ(to, 0);
    AngleShape::arcRange(45, from, to);
    EXPECT_EQ(from, 0);
    EXPECT_NEAR(to, 45, 1e-9);
    AngleShape marker(10, 0);
    // A turn of 0.0005 degrees is too small to mark the marker as changed.
    marker.setDegree(0.0005f);
    EXPECT_FALSE(marker.isChanged());
    marker.setRadius(12);
    EXPECT_TRUE(marker.isChanged());
    // A radius of 0 breaks a precondition and ends the process. The pattern matches the text of
    // the failed assertion, so assertions must be compiled in.
    EXPECT_DEATH(marker.setRadius(0), "src/AngleArc.*radius > 0");
}

TEST(SceneCamera, SetPositionKeepsTargetAndUp)
{
    Camera camera({0, -1000, 0}, {0, 0, 0}, {0, 0, 1});
    camera.setPosition({0, -500, 0});
    cwmesh::Matrix4 expected;
    expected.lookAt({0, -500, 0}, {0, 0, 0}, {0, 0, 1});
    expectNear(camera.getViewMatrix(), expected);
    // Near and far belong to the projection and must leave the view matrix alone.
    camera.setNear(2);
    camera.setFar(50);
    expectNear(camera.getViewMatrix(), expected);
    EXPECT_EQ(camera.getFar(), 50.0);
}

/*
 * Sends window points and rectangles through SceneManagerImpl and Scene and checks which model,
 * support, cut plane, ring or frame face takes them, and what reaches the shared PickContainer. It
 * also checks the frame mode that a G-code preview swaps in and gives back. Scene, PickContainer,
 * SupportCache and CommandManager are singletons that outlive a test, so SetUp clears what an
 * earlier test left and TearDown removes what a later one must not meet. Test positions are scene
 * coordinates that above() turns into pixels, which relies on the top view and the orthographic
 * projection chosen in SetUp.
 */
#include "BaseFrame.h"
#include "CommandManager.h"
#include "CutPlane.h"
#include "GcodeId.h"
#include "GcodeModel.h"
#include "GlTest.h"
#include "GraphTestSupport.h"
#include "MeshModel.h"
#include "ModelManipulation.h"
#include "PickContainer.h"
#include "SceneManagerImpl.h"
#include "Scene.h"
#include "Simple3DObject.h"
#include "Singleton.h"
#include "Support.h"
#include "SupportCache.h"

#include <gtest/gtest.h>

#include <memory>

using namespace graph;

namespace
{

// A ring that always reports an axis under the mouse and a changed highlight.
class RingUnderMouse : public ModelManipulation
{
public:
    int pickRotateAxis(const cwmesh::Vector2&) override { return 1; }
    bool needRereaderRotateCircle() override { return true; }
};

// The scene manager over a 100 x 100 x 100 volume seen from straight above, orthographic,
// with an empty document in model edit.
class ScenePickTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Setting up the viewport prints to stdout; the text is captured and dropped to keep the
        // test log readable.
        testing::internal::CaptureStdout();
        manager.initialize(100, 100, 100);
        manager.setViewport(0, 0, 400, 400);
        testing::internal::GetCapturedStdout();
        scene()->setRenderMode(RM_MODEL_EDIT, true);
        scene()->setFrameMode(FM_SINGLE);
        // Levels left in the shared scene are replaced by one empty level, so the boxes of a test
        // stand alone.
        scene()->clearScaffolds();
        scene()->m_scaffolds.emplace_back();
        scene()->setProjectionMode(PRM_ORTHOGRAPHIC);
        manager.setViewMode(VM_TOP);
        Singleton<PickContainer>::instance()->reset();
        Singleton<PickContainer>::instance()->setPickMode(PM_REPLACE);
        Singleton<SupportCache>::instance()->clearUnattachedSupport();
        Singleton<CommandManager>::instance()->clearAllCommand();
    }

    void TearDown() override
    {
        // The ring is a local of its test while the scene lives on, so the pointer has to go
        // before the next test picks.
        scene()->m_manipulation = nullptr;
        // setCutPlane returns the plane it replaces, so this frees the disc a test allocated;
        // without one it deletes null, which does nothing.
        delete scene()->setCutPlane(nullptr);
        scene()->setRenderMode(RM_MODEL_EDIT, true);
        scene()->clearScaffolds();
        scene()->m_scaffolds.emplace_back();
        Singleton<PickContainer>::instance()->reset();
    }

    static Scene* scene() { return Singleton<Scene>::instance(); }
    static PickContainer* picks() { return Singleton<PickContainer>::instance(); }

    // A box of the edge and height standing at (x, y) on the top level.
    static std::shared_ptr<MeshModel> box(float x, float y, float edge, float height)
    {
        auto m = std::make_shared<MeshModel>(cwmesh::Simple3DObject::makeCube(edge));
        // The cube is stretched about the origin, so its base stays at z = 0: edge 10 and height
        // 30 give a factor of 3.
        m->scale({1.0f, 1.0f, height / edge}, SP_POINT, cwmesh::Vector3::zero);
        m->translate({x, y, 0.0f}, false);
        scene()->addModel(m);
        return m;
    }

    // A support of a 4 x 4 x h column at (x, y) under the model.
    static std::shared_ptr<Support> supportOf(const std::shared_ptr<MeshModel>& model, float x, float y, float h)
    {
        auto support = std::make_shared<Support>();
        cwmesh::Matrix4 place;
        place.setTrans({x, y, 0.0f});
        cwmesh::Matrix4 stretch;
        // The cube is 4 high, so h = 5 gives a factor of 1.25 and a column reaching z = 5.
        stretch[2][2] = h / 4.0f;
        support->addRenderMesh(cwmesh::Simple3DObject::makeCube(4.0f), place * stretch);
        // Both directions of the link are set: the model lists the support, and the support leads
        // back to the model that a click in model edit selects.
        support->setParentModel(model, false);
        model->addSupport(support);
        return support;
    }

    // The window point above the scene point (x, y) of the top level.
    static cwmesh::Vector2 above(float x, float y)
    {
        // Projecting z = 0 is enough for objects of any height, because straight down and without
        // perspective a vertical line falls on one pixel.
        const cwmesh::Vector3 w = scene()->sceneToViewport({x, y, 0.0f});
        return {w.x, w.y};
    }

    bool click(float x, float y, UpdateType& update, bool hover = false)
    {
        const cwmesh::Vector2 p = above(x, y);
        // The pixel is truncated to whole numbers, so tests aim well inside an object or well
        // clear of it.
        return manager.pointPick(update, int(p.x), int(p.y), hover);
    }

    SceneManagerImpl manager;
};

TEST_F(ScenePickTest, NearestHitRules)
{
    auto low = box(0, 0, 10, 10);
    auto twin = box(0, 0, 10, 10);
    PickInfo info;
    ASSERT_TRUE(scene()->pointPick(info, above(0, 0)));
    EXPECT_EQ(info.model, low) << "a tie goes to the earlier model";

    // A raised level reports its point in its own coordinates.
    ScaffoldInfo upper;
    // The box on this level has its top at 50 + 10 = 60 in the scene, nearer than the lower boxes
    // at 10, yet the pick reports z = 10.
    upper.baseHeight = 50.0f;
    scene()->addScaffold(upper, 1);
    auto raised = box(0, 0, 10, 10);
    ASSERT_TRUE(scene()->pointPick(info, above(0, 0)));
    EXPECT_EQ(info.model, raised);
    EXPECT_NEAR(info.point.z, 10.0f, 1e-3f);

    // A disc above every model wins and shows picked (it is tested with the unlifted ray).
    auto* disc = new CutPlane({0, 0, 1}, -70.0f);
    // An offset of -70 along +z puts the disc at height 70, above the raised box's top at 60. The
    // box given here also builds the disc's mesh, without which it cannot be hit.
    disc->setCutAABB(raised->aabb());
    disc->updateTransform(); // placed by its first drawing in the view
    scene()->setCutPlane(disc);
    ASSERT_TRUE(scene()->pointPick(info, above(0, 0)));
    // A hit that carries no model is how the caller learns that the disc was in front.
    EXPECT_FALSE(info.model);
    EXPECT_TRUE(disc->isPicked());
}

TEST_F(ScenePickTest, FrameFacesAndEmptySpace)
{
    ViewMode view = VM_LEFT;
    ViewMode untouched = VM_LEFT;
    // Pixel (1, 1) is in the window's corner, outside the frame; a miss must leave the output
    // argument as it was.
    EXPECT_FALSE(scene()->pointPickFrame(untouched, {1, 1}));
    EXPECT_EQ(untouched, VM_LEFT);
    // From above the frame's top face comes first.
    EXPECT_TRUE(scene()->pointPickFrame(view, above(0, 0)));
    EXPECT_EQ(view, VM_TOP);
}

TEST_F(ScenePickTest, ClicksInModelEdit)
{
    auto model = box(0, 0, 10, 10);
    supportOf(model, 20, 0, 5);
    auto tall = box(-20, 0, 10, 30);
    supportOf(model, -20, 0, 5); // under the tall model: the model is nearer

    UpdateType update = UT_ALL;
    EXPECT_TRUE(click(20, 0, update));
    EXPECT_EQ(manager.getPickedModel(), (ModelPtrs{model})) << "a support click selects its model";
    // Two objects lie under this point: the tall box with its top at 30 and the other model's
    // support with its top at 5. The nearer one decides, so the support's model is not selected.
    EXPECT_TRUE(click(-20, 0, update));
    EXPECT_EQ(manager.getPickedModel(), (ModelPtrs{tall}));

    // Empty space: a click keeps the selection and the hover object, a hover clears it.
    picks()->setHoverObject(model);
    EXPECT_FALSE(click(40, 40, update));
    EXPECT_EQ(manager.getPickedModel(), (ModelPtrs{tall}));
    EXPECT_EQ(picks()->getHoverObject(), model);
    EXPECT_FALSE(click(40, 40, update, true));
    EXPECT_FALSE(picks()->getHoverObject());
}

TEST_F(ScenePickTest, RingTakesTheClick)
{
    auto model = box(0, 0, 10, 10);
    RingUnderMouse ring;
    scene()->m_manipulation = &ring;
    UpdateType update = UT_NONE;
    // The model lies under the same point, but the ring is asked first and the selection stays
    // empty.
    EXPECT_TRUE(click(0, 0, update));
    EXPECT_EQ(update, UT_ROTATE_RING);
    EXPECT_TRUE(manager.getPickedModel().empty());
    scene()->needRerender(UT_NONE);
    EXPECT_TRUE(click(0, 0, update, true)) << "a hover goes on to the models";
    EXPECT_EQ(picks()->getHoverObject(), model);
}

TEST_F(ScenePickTest, SupportEditPicksSupportsBehindNothing)
{
    auto model = box(0, 0, 10, 10);
    auto beside = supportOf(model, 20, 0, 5);
    // This column is 5 high inside a box 10 high, so from above the box's top is always hit first.
    auto hidden = supportOf(model, 0, 0, 5);
    manager.setRenderMode(RM_SUPPORT_EDIT, true);
    UpdateType update = UT_NONE;
    EXPECT_TRUE(click(20, 0, update));
    EXPECT_EQ(update, UT_SUPPORT);
    EXPECT_EQ(picks()->getSupports(), (SupportPtrs{beside}));
    EXPECT_FALSE(click(0, 0, update)) << "the model lies in front of the support";
    EXPECT_EQ(update, UT_SUPPORT);
    EXPECT_FALSE(click(40, 40, update));
    EXPECT_EQ(update, UT_SUPPORT);
    manager.setRenderMode(RM_MODEL_EDIT, true);
    // Called directly in model edit, the support pick must not both report a hit and ask for a
    // redraw.
    EXPECT_FALSE(manager.pointPickSupportMode(update, 0, 0, false) && update != UT_NONE);
}

TEST_F(ScenePickTest, RectangleCornersInEitherOrder)
{
    auto a = box(-20, 0, 10, 10);
    auto b = box(20, 0, 10, 10);
    const cwmesh::Vector2 p = above(-30, -10);
    const cwmesh::Vector2 q = above(0, 10);
    std::vector<PickInfo> out;
    // The right-hand corner is passed first. The rectangle spans x from -30 to 0, so it covers the
    // box at -20 and misses the one at 20.
    ASSERT_TRUE(scene()->rectanglePick(out, q, p));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].model, a);

    UpdateType update = UT_NONE;
    // A mode other than the one from SetUp, so that the last check can tell a restored mode from
    // one left changed.
    picks()->setPickMode(PM_TOGGLE);
    EXPECT_TRUE(manager.rectanglePick(update, int(q.x), int(q.y), int(p.x), int(p.y)));
    EXPECT_EQ(update, UT_MODEL);
    EXPECT_EQ(manager.getPickedModel(), (ModelPtrs{a}));
    EXPECT_EQ(picks()->getPickMode(), PM_TOGGLE) << "the pick mode comes back";
}

TEST_F(ScenePickTest, PreviewTakesTheFilesFrameModeAndGivesItBack)
{
    // The scene's mode differs from the file's, so both the takeover and the return are visible.
    scene()->setFrameMode(FM_DUPLICATE);
    GcodeId id;
    id.model = new GcodeModel("two copies.gcode");
    id.type = GcodeId::GCODE;
    id.frameMode = FM_MIRROR;
    manager.addGcodeModel(id);
    EXPECT_EQ(manager.frameMode(), FM_MIRROR);
    EXPECT_EQ(manager.getGcodeModelType(), 0);
    GcodeCommentValue values;
    EXPECT_TRUE(manager.getGcodeCommentValues(values));
    manager.clearGcodeModel();
    EXPECT_EQ(manager.frameMode(), FM_DUPLICATE);
    EXPECT_EQ(manager.getGcodeModelType(), 1);
    // A second clear has no stored mode to give back and must not touch the current one.
    manager.clearGcodeModel();
    EXPECT_EQ(manager.frameMode(), FM_DUPLICATE) << "nothing shown: the frame mode stays";
    // TearDown leaves the frame mode alone, so the test returns the shared scene to single mode
    // itself.
    scene()->setFrameMode(FM_SINGLE);
}

} // namespace

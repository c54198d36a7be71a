/*
 * Checks the links by which models, supports, colours and gizmos tell the scene that something
 * changed, without drawing anything. Part of the tests use a scene or a selection of their own;
 * the rest work on the process-wide scene, because supports, line widths and the material manager
 * look their state up there. Those tests share one fixture that undoes their changes. Many tests
 * clear the dirty flag or the update type just before the step under test, so that what is read
 * afterwards comes from that step.
 */
#include "ColorManager.h"
#include "GcodeModel.h"
#include "GraphTestSupport.h"
#include "GraphTypes.h"
#include "MaterialManagerImpl.h"
#include "ModelManipulation.h"
#include "PickContainer.h"
#include "PrimeTower.h"
#include "Scene.h"
#include "ShaderManager.h"
#include "Singleton.h"
#include "Support.h"

#include <QVariant>

#include <gtest/gtest.h>

using namespace graph;
using graph::test::BoxModel;
using graph::test::makeSupport;

TEST(GraphSingleton, CreatedOnceWithoutCamera)
{
    Scene* scene = Singleton<Scene>::instance();
    ASSERT_NE(scene, nullptr);
    // A new scene has no camera yet but already holds one level, so models can be added straight
    // away.
    EXPECT_EQ(scene->m_camera, nullptr);
    EXPECT_EQ(Singleton<Scene>::instance(), scene);
    EXPECT_EQ(scene->m_scaffolds.size(), 1u);
}

TEST(SceneHooks, NeedRerenderFoldsSupportRedrawInModelEdit)
{
    Scene scene;
    // In model edit, the mode of a new scene, a request to redraw supports is widened to the
    // models. In support edit the same request stays as it is.
    scene.needRerender(UT_SUPPORT);
    EXPECT_EQ(scene.updateType(), UT_MODEL);
    scene.setRenderMode(RM_SUPPORT_EDIT, false);
    scene.needRerender(UT_SUPPORT);
    EXPECT_EQ(scene.updateType(), UT_SUPPORT);
    // The second argument is what m_modeHistory stores. The mode was entered with false, so a
    // repeated call that took the argument over would turn the flag to true.
    scene.setRenderMode(RM_SUPPORT_EDIT, true);
    EXPECT_FALSE(scene.m_modeHistory) << "the same mode again keeps the old flag";
}

TEST(SceneHooks, DirtyAnyLevel)
{
    Scene scene;
    scene.m_scaffolds.resize(2);
    auto low = std::make_shared<BoxModel>();
    // Pushing into the level's list goes around addModel, so the model has to be told its scene by
    // hand or its move could not be reported.
    low->setScene(&scene);
    scene.m_scaffolds.front().models.push_back(low);
    scene.setDirty(false);
    EXPECT_FALSE(scene.isDirty());
    // The model sits on the lower of two levels, so this fails if just the top level is asked.
    low->translate({1, 0, 0}, false);
    EXPECT_TRUE(scene.isDirty());
}

TEST(GraphMetaTypes, PointersTravelInVariants)
{
    // The lookups by name below depend on this call; QMetaType::type gives 0 for a name that is
    // not registered.
    registerMetaTypes();
    const ModelPtrs models{std::make_shared<BoxModel>()};
    const QVariant v = QVariant::fromValue(models);
    // Shared pointers compare by address, so the variant has to return the same model and not a
    // copy of it.
    EXPECT_EQ(v.value<ModelPtrs>(), models);
    EXPECT_NE(QMetaType::type("graph::ModelPtr"), 0);
    EXPECT_NE(QMetaType::type("graph::SupportPtrs"), 0);
    EXPECT_NE(QMetaType::type("graph::ProjectPtr"), 0);
}

namespace
{

// The selection is a member and not the process-wide one, so each test starts with nothing picked.
class SelectionTest : public ::testing::Test
{
protected:
    PickContainer picks;
    std::shared_ptr<BoxModel> a = std::make_shared<BoxModel>();
    std::shared_ptr<BoxModel> b = std::make_shared<BoxModel>();
};

} // namespace

TEST_F(SelectionTest, PickModes)
{
    for (PickMode mode : {PM_REPLACE, PM_TOGGLE, PM_ADD})
    {
        PickContainer p;
        auto x = std::make_shared<BoxModel>();
        auto y = std::make_shared<BoxModel>();
        p.setPickMode(mode);
        // Picking x, y, x ends as {x} when replacing, {y} when toggling, since the second pick of
        // x removes it, and {x, y} when adding, since x is already there.
        p.addModel(x);
        p.addModel(y);
        p.addModel(x);
        const ModelPtrs want = mode == PM_REPLACE ? ModelPtrs{x} : mode == PM_TOGGLE ? ModelPtrs{y} : ModelPtrs{x, y};
        EXPECT_EQ(p.getModels(), want) << "mode " << mode;
        EXPECT_EQ(y->status() & RS_PICKED, mode == PM_REPLACE ? 0 : RS_PICKED) << "mode " << mode;
        // Picking the last one again empties the toggled selection, {y} becoming {}, while the
        // other two modes neither drop it nor list it twice.
        p.addModel(want.back());
        EXPECT_EQ(p.getModels(), mode == PM_TOGGLE ? ModelPtrs{} : want) << "picking the last again, mode " << mode;
    }
}

TEST_F(SelectionTest, BoxFollowsPickedModels)
{
    // A null model is ignored, so the box is still the untouched one.
    picks.addModel(nullptr);
    EXPECT_EQ(picks.getModelAABB().max.x, 0.0f) << "an untouched selection has the zero box";
    picks.addModel(a);
    EXPECT_EQ(picks.getModelAABB().max.x, 1.0f);
    // The box is not frozen at the time of the pick: moving the model by 5 takes its right edge
    // from 1 to 6.
    a->translate({5, 0, 0}, false);
    EXPECT_EQ(picks.getModelAABB().max.x, 6.0f);
    // The answer tells whether anything was dropped, hence false on the second call.
    EXPECT_TRUE(picks.clearModel());
    EXPECT_FALSE(picks.clearModel());
}

TEST_F(SelectionTest, SupportPickReplacesModelsNotSupports)
{
    auto s1 = makeSupport();
    auto s2 = makeSupport();
    picks.addModel(a);
    // The first support empties the model selection and takes the picked bit off the model; the
    // second joins the first.
    picks.addSupport(s1);
    picks.addSupport(s2);
    EXPECT_TRUE(picks.getModels().empty());
    EXPECT_EQ(picks.getSupports(), (SupportPtrs{s1, s2}));
    EXPECT_FALSE(a->status() & RS_PICKED);
}

TEST_F(SelectionTest, HoverAndReset)
{
    picks.setHoverObject(a);
    // Hovering over the same object again must not ask for another update, so the counter stays at
    // 1.
    picks.setHoverObject(a);
    EXPECT_EQ(a->updates, 1);
    picks.setHoverObject(b);
    EXPECT_EQ(a->status(), 0);
    picks.addModel(a);
    // Forgets the pointers without touching the objects, so their status bits remain and the
    // caller has to deal with them.
    picks.reset();
    EXPECT_EQ(b->status(), RS_HOVER) << "reset leaves the marks";
    EXPECT_EQ(a->status(), RS_PICKED);
    EXPECT_EQ(picks.getHoverObject(), nullptr);
}

namespace
{

// Restores the state the hook tests change on the process-wide scene.
class GlobalSceneTest : public ::testing::Test
{
protected:
    // Takes the scene back to an empty plate in model edit at scale 1, so that the next test does
    // not depend on which ran before.
    void TearDown() override
    {
        for (const ModelPtr& m : scene->getModel(false))
            scene->removeModel(m);
        scene->setHighlightType(HT_MODEL_AND_SUPPORT);
        scene->setRenderMode(RM_MODEL_EDIT, true);
        scene->setScale(1.0f, {0, 0, 0});
        scene->clearGcodeModel();
        scene->setModelManipulation(nullptr);
        // Comes last, so that redraws requested by the resets above are wiped as well.
        scene->m_updateType = UT_NONE;
    }

    Scene* scene = Singleton<Scene>::instance();
};

// The dragging mode is set from a derived class, so a test can have a gizmo in rotation without
// simulating a drag.
class RotatingGizmo : public ModelManipulation
{
public:
    explicit RotatingGizmo(DraggingMode mode) { m_draggingMode = mode; }
};

} // namespace

TEST_F(GlobalSceneTest, AddedModelReportsMoves)
{
    auto model = std::make_shared<BoxModel>();
    scene->addModel(model);
    EXPECT_EQ(model->scene(), scene);
    // Adding the model may itself request a redraw; clearing it leaves the move as the source of
    // the next one.
    scene->m_updateType = UT_NONE;
    model->translate({1, 0, 0}, false);
    EXPECT_EQ(scene->updateType(), UT_MODEL);
}

TEST_F(GlobalSceneTest, SupportChangesOnLowerLevelMakeTheDocumentDirty)
{
    Scene local;
    ScaffoldInfo upper;
    upper.baseHeight = 20;
    local.addScaffold(upper, -1);
    auto low = std::make_shared<BoxModel>();
    // The front level is the lower one, so the change has to be seen although another level lies
    // above.
    local.addModel(local.m_scaffolds.front(), low);
    local.setDirty(false);
    ASSERT_FALSE(local.isDirty());
    auto support = makeSupport();
    support->setParentModel(low, false);
    low->addSupport(support);
    EXPECT_TRUE(local.isDirty());

    local.setDirty(false);
    auto child = makeSupport();
    child->setParentSupport(support);
    support->addChild(child);
    EXPECT_TRUE(support->isDirty());
    // The child has marked its parent support as dirty; this call passes the mark on from the
    // support to its model and so to the scene.
    support->dirtyChanged();
    EXPECT_TRUE(local.isDirty()) << "a dirty support reaches its model";
}

TEST_F(GlobalSceneTest, SupportTakesModelBitsOnlyWithHighlightTypeOne)
{
    auto model = std::make_shared<BoxModel>();
    auto support = makeSupport();
    support->setParentModel(model, false);
    // The model alone is marked as picked. A picked colour on the support can therefore only be
    // taken from its parent.
    model->setStatus(RS_PICKED);
    const ColorManager* colors = Singleton<ColorManager>::instance();
    const std::pair<HighlightType, Color> cases[] = {{HT_MODEL_AND_SUPPORT, colors->getPickedModelColor(ET_NONE)},
                                                     {HT_MODEL, colors->getModelColor(ET_NONE)},
                                                     {HT_NONE, colors->getModelColor(ET_NONE)}};
    // If the picked and the plain colour were equal, the table could not tell the cases apart.
    ASSERT_NE(cases[0].second, cases[1].second);
    for (const auto& [type, want] : cases)
    {
        scene->setHighlightType(type);
        EXPECT_EQ(support->getSupportColor(MRM_NORMAL), want) << "highlight type " << type;
    }
}

TEST_F(GlobalSceneTest, LineWidthFollowsTheZoom)
{
    const float plain = ShaderManager::lineWidth();
    // The width is divided by the zoom: half at scale 2. A scale of 0.1 is raised to the lower
    // limit of 0.2, which makes the line five times as wide.
    scene->setScale(2.0f, {0, 0, 0});
    EXPECT_FLOAT_EQ(ShaderManager::lineWidth(), plain / 2.0f);
    scene->setScale(0.1f, {0, 0, 0});
    EXPECT_FLOAT_EQ(scene->scaleFactor(), 0.2f);
    EXPECT_FLOAT_EQ(ShaderManager::lineWidth(), plain / 0.2f);
}

TEST_F(GlobalSceneTest, MaterialRedrawAnswersFollowWhatIsShown)
{
    MaterialManagerImpl materials;
    // The setters answer whether a redraw is needed, which is false while nothing on show uses the
    // colour.
    EXPECT_FALSE(materials.setModelColor(ET_RIGHT, 1, 1, 1, 1)) << "no model on the plate";
    EXPECT_FALSE(materials.setGcodeModelColor(ET_RIGHT, 1, 1, 1, 1)) << "no preview";
    auto model = std::make_shared<BoxModel>();
    scene->addModel(model);
    EXPECT_TRUE(materials.setModelColor(ET_RIGHT, 1, 1, 1, 1));
    scene->setRenderMode(RM_PREVIEW, true);
    scene->addGcodeModel(new GcodeModel("preview"));
    EXPECT_TRUE(materials.setGcodeModelColor(ET_RIGHT, 1, 1, 1, 1));
    scene->removeModel(model);
    EXPECT_FALSE(materials.setModelColor(ET_RIGHT, 1, 1, 1, 1));

    RotatingGizmo rotating(DM_ROTATE);
    scene->setModelManipulation(&rotating);
    EXPECT_EQ(rotating.scene(), scene);
    EXPECT_TRUE(materials.setRotationBallRadius(0.5f));
    // The gizmo is a local object and the scene outlives it, so the pointer is taken back while
    // the gizmo still exists. Without a rotating gizmo the radius needs no redraw.
    scene->setModelManipulation(nullptr);
    EXPECT_EQ(rotating.scene(), nullptr);
    EXPECT_FALSE(materials.setRotationBallRadius(0.5f));
}

TEST_F(GlobalSceneTest, PrimeTowerRequestsArrive)
{
    scene->m_updateType = UT_NONE;
    scene->showPrimeTower(true);
    EXPECT_EQ(scene->updateType(), UT_PRIME_TOWER);
    scene->m_updateType = UT_NONE;
    // Negating the current value makes this a real change whatever state the shared tower was in.
    scene->primeTower()->setError(!scene->primeTower()->isError());
    EXPECT_EQ(scene->updateType(), UT_PRIME_TOWER);
    scene->showPrimeTower(false);
}

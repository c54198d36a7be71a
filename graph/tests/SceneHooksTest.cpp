/*
 * Checks scene-wide state and picking without drawing anything: the shared scene, the folding of
 * redraw requests, the dirty flag and the pointer types that travel in QVariant. The selection
 * tests read each result from both sides, from the lists in PickContainer and from the status bits
 * on the models, because picking has to keep the two in step. The first test reads the
 * process-wide Scene, so it needs that object still in its initial state.
 */
#include "GraphTestSupport.h"
#include "GraphTypes.h"
#include "PickContainer.h"
#include "Scene.h"
#include "Singleton.h"

#include <QVariant>

#include <gtest/gtest.h>

using namespace graph;
using graph::test::BoxModel;
using graph::test::makeSupport;

TEST(GraphSingleton, CreatedOnceWithoutCamera)
{
    Scene* scene = Singleton<Scene>::instance();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->m_camera, nullptr);
    EXPECT_EQ(Singleton<Scene>::instance(), scene);
    EXPECT_EQ(scene->m_scaffolds.size(), 1u);
}

TEST(SceneHooks, NeedRerenderFoldsSupportRedrawInModelEdit)
{
    Scene scene;
    scene.needRerender(UT_SUPPORT);
    EXPECT_EQ(scene.updateType(), UT_MODEL);
    scene.setRenderMode(RM_SUPPORT_EDIT, false);
    scene.needRerender(UT_SUPPORT);
    EXPECT_EQ(scene.updateType(), UT_SUPPORT);
    scene.setRenderMode(RM_SUPPORT_EDIT, true);
    EXPECT_FALSE(scene.m_modeHistory) << "the same mode again keeps the old flag";
}

TEST(SceneHooks, DirtyAnyLevel)
{
    Scene scene;
    // The model goes into the first of two entries, so a check of the last one alone would miss
    // the move.
    scene.m_scaffolds.resize(2);
    auto low = std::make_shared<BoxModel>();
    low->setScene(&scene);
    scene.m_scaffolds.front().models.push_back(low);
    scene.setDirty(false);
    EXPECT_FALSE(scene.isDirty());
    low->translate({1, 0, 0}, false);
    EXPECT_TRUE(scene.isDirty());
}

TEST(GraphMetaTypes, PointersTravelInVariants)
{
    registerMetaTypes();
    const ModelPtrs models{std::make_shared<BoxModel>()};
    const QVariant v = QVariant::fromValue(models);
    EXPECT_EQ(v.value<ModelPtrs>(), models);
    // QMetaType::type returns 0 for a name that has not been registered.
    EXPECT_NE(QMetaType::type("graph::ModelPtr"), 0);
    EXPECT_NE(QMetaType::type("graph::SupportPtrs"), 0);
    EXPECT_NE(QMetaType::type("graph::ProjectPtr"), 0);
}

namespace
{

class SelectionTest : public ::testing::Test
{
protected:
    // Built anew for each test, so no pick or status bit carries over.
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
        p.addModel(x);
        p.addModel(y);
        p.addModel(x);
        // After picking x, y, x: replace keeps the last pick, toggle takes x out again and leaves
        // y, and add ignores the repeat.
        const ModelPtrs want = mode == PM_REPLACE ? ModelPtrs{x} : mode == PM_TOGGLE ? ModelPtrs{y} : ModelPtrs{x, y};
        EXPECT_EQ(p.getModels(), want) << "mode " << mode;
        EXPECT_EQ(y->status() & RS_PICKED, mode == PM_REPLACE ? 0 : RS_PICKED) << "mode " << mode;
        p.addModel(want.back());
        EXPECT_EQ(p.getModels(), mode == PM_TOGGLE ? ModelPtrs{} : want) << "picking the last again, mode " << mode;
    }
}

TEST_F(SelectionTest, BoxFollowsPickedModels)
{
    picks.addModel(nullptr);
    EXPECT_EQ(picks.getModelAABB().max.x, 0.0f) << "an untouched selection has the zero box";
    picks.addModel(a);
    EXPECT_EQ(picks.getModelAABB().max.x, 1.0f);
    // The box is worked out from where the model is now, not where it was when picked: 1 + 5 = 6.
    a->translate({5, 0, 0}, false);
    EXPECT_EQ(picks.getModelAABB().max.x, 6.0f);
    EXPECT_TRUE(picks.clearModel());
    EXPECT_FALSE(picks.clearModel());
}

TEST_F(SelectionTest, SupportPickReplacesModelsNotSupports)
{
    auto s1 = makeSupport();
    auto s2 = makeSupport();
    picks.addModel(a);
    picks.addSupport(s1);
    picks.addSupport(s2);
    EXPECT_TRUE(picks.getModels().empty());
    EXPECT_EQ(picks.getSupports(), (SupportPtrs{s1, s2}));
    EXPECT_FALSE(a->status() & RS_PICKED);
}

TEST_F(SelectionTest, HoverAndReset)
{
    picks.setHoverObject(a);
    picks.setHoverObject(a);
    // Hovering the same object again is no change, so it causes a single update.
    EXPECT_EQ(a->updates, 1);
    picks.setHoverObject(b);
    EXPECT_EQ(a->status(), 0);
    picks.addModel(a);
    // Reset drops the container's pointers but not the bits on the models, so code that wants the
    // marks gone must clear them first.
    picks.reset();
    EXPECT_EQ(b->status(), RS_HOVER) << "reset leaves the marks";
    EXPECT_EQ(a->status(), RS_PICKED);
    EXPECT_EQ(picks.getHoverObject(), nullptr);
}

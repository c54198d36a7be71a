/*
 * Checks placement, change reporting and ownership of models through BoxModel, a stand-alone model
 * with a fixed box that needs no drawing. Tests under ModelObject and ModelPlacement build their
 * own models, while the ModelTest fixture supplies one wired into a scene, so that changes can be
 * followed from support to model to scene. Two kinds of mark are told apart: the redraw and resave
 * reports counted by BoxModel, and the dirty flags that a save clears. The support list test also
 * goes through the PickContainer singleton, which outlives it.
 */
#include "GraphTestSupport.h"
#include "PickContainer.h"
#include "Scene.h"
#include "Singleton.h"

#include <gtest/gtest.h>

using namespace graph;
using graph::test::BoxModel;
using graph::test::expectNear;
using graph::test::makeSupport;

namespace
{

// Members are destroyed in reverse order, so the fixture's own share of the model goes first; the
// scaffold list inside the scene holds another, and the BoxModel lives until the scene is torn
// down.
class ModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The model is put straight into the list of the first scaffold, which a new Scene must
        // therefore already have. The link back to the scene has to be set by hand, or changes to
        // the model would not reach the scene.
        scene.m_scaffolds.front().models.push_back(model);
        model->setScene(&scene);
    }

    Scene scene;
    std::shared_ptr<BoxModel> model = std::make_shared<BoxModel>();
};

} // namespace

TEST(ModelObject, FlagsReportOnlyRealChanges)
{
    BoxModel m;
    // A new model is already visible, so show() changes nothing. Of these five calls just the
    // first setStatus alters a bit, hence one report.
    m.show();
    m.setStatus(RS_HOVER);
    m.setStatus(RS_HOVER);
    m.unsetStatus(RS_PICKED);
    m.resetStatus(RS_HOVER);
    EXPECT_EQ(m.updates, 1);
    m.setStatus(static_cast<RenderStatus>(RS_HOVER | RS_PICKED));
    EXPECT_EQ(m.status(), RS_HOVER) << "a bit already set blocks the whole mask";
    // From here the count goes from 1 to 4: hide, the attach flag and the highlight switch report
    // once each, the blocked mask above adds nothing. Just one resave is expected in the whole
    // test.
    m.hide();
    EXPECT_FALSE(m.isVisible());
    m.setAttachFlag(true);
    m.enableHighlight(false);
    EXPECT_EQ(m.updates, 4);
    EXPECT_EQ(m.resaves, 1);
}

TEST(ModelObject, CopyStartsAsNewObjectInNoScene)
{
    Scene scene;
    BoxModel m;
    m.setScene(&scene);
    m.setBaseHeight(5.0f);
    m.setSequence(7);
    m.setExtruder(ET_LEFT);
    m.translate({1, 2, 3}, false);
    m.setStatus(RS_PICKED);
    m.addSupport(makeSupport());
    // Placement and extruder travel with the copy. What ties the source to a scene or to the
    // user's selection starts afresh: scene, base height, sequence, status, dirty mark and
    // supports.
    BoxModel copy(m);
    EXPECT_EQ(copy.scene(), nullptr);
    EXPECT_EQ(copy.baseHeight(), 0.0f);
    EXPECT_EQ(copy.sequence(), 0);
    EXPECT_EQ(copy.extruder(), ET_LEFT);
    EXPECT_EQ(copy.status(), 0);
    EXPECT_FALSE(copy.isDirty());
    EXPECT_TRUE(copy.supports().empty());
    expectNear(copy.translation(), {1, 2, 3});
}

// A save clears the marks without anyone having asked for the box since the last move; the
// next move must still count as unsaved.
TEST(ModelPlacement, MoveAfterASaveIsUnsavedEvenWithTheBoxNotRecomputed)
{
    BoxModel m;
    m.translate({1, 0, 0}, true);
    m.clearDirtyFlag();
    // No aabb() call came between the two moves, so the box is still outdated from the first. The
    // dirty mark must not depend on that flag, although the redraw report does.
    m.translate({1, 0, 0}, true);
    EXPECT_TRUE(m.isDirty());
}

TEST(ModelPlacement, ModelInNoSceneAcceptsChanges)
{
    // The scene pointer is null here, so passing a change on has to cope with having no receiver.
    BoxModel m;
    m.translate({1, 0, 0}, true);
    m.setExtruder(ET_RIGHT);
    EXPECT_TRUE(m.isDirty());
    EXPECT_EQ(m.scene(), nullptr);
}

TEST_F(ModelTest, TwoMovesReportOnceAndTheBoxFollows)
{
    // Brings the cached box up to date first, so that the next move is the one that makes it
    // outdated and sends the report.
    model->aabb();
    // Reset so that the UT_MODEL seen below can come from the two moves alone.
    scene.m_updateType = UT_NONE;
    model->translate({10, 0, 0}, false);
    model->translate({0, 5, 0}, false);
    EXPECT_EQ(model->updates, 1);
    EXPECT_EQ(model->resaves, 1);
    EXPECT_EQ(scene.updateType(), UT_MODEL);
    EXPECT_TRUE(scene.m_dirty);
    const cwmesh::AABB box = model->aabb();
    // The corner (-1, -1, 0) moved by (10, 0, 0) and then (0, 5, 0) is (9, 4, 0). The second move
    // sent no report, yet the box must contain both.
    expectNear(box.min, {9, 4, 0});
    expectNear(box.max, {11, 6, 2});
    model->translate({1, 0, 0}, false);
    EXPECT_EQ(model->updates, 2) << "after a box query the next change reports again";
    expectNear(model->translation(), {11, 5, 0});
}

TEST_F(ModelTest, PlacementTable)
{
    struct Case
    {
        const char* name;
        void (*edit)(Model&);
        cwmesh::AABB box;
        cwmesh::Vector3 scale;
    };
    // The starting box spans (-1, -1, 0) to (1, 1, 2) with its centre at (0, 0, 1). Doubling about
    // the centre sends z = 0 to 1 - 2 = -1 and z = 2 to 3. Mirroring at x = 5 maps x to 10 - x, so
    // -1..1 becomes 9..11. The box is a cube, so a quarter turn about its centre gives it back,
    // while a turn about the origin takes y to -z and gives y from -2 to 0.
    const Case cases[] = {
        {"scale about centre", [](Model& m) { m.scale({2, 2, 2}, SP_MODEL_CENTER, {}); }, {{-2, -2, -1}, {2, 2, 3}},
         {2, 2, 2}},
        {"scale about origin", [](Model& m) { m.scale({2, 1, 1}, SP_POINT, {0, 0, 0}); }, {{-2, -1, 0}, {2, 1, 2}},
         {2, 1, 1}},
        {"setScale", [](Model& m) {
             // The earlier factor of 2 shows that setScale replaces the scale instead of
             // multiplying it: the top lands at 2 * 3 = 6, not at 12.
             m.scale({2, 2, 2}, SP_POINT, {});
             m.setScale({1, 1, 3}, SP_POINT, {});
         },
         {{-1, -1, 0}, {1, 1, 6}}, {1, 1, 3}},
        {"mirror keeps scale", [](Model& m) { m.mirror(AT_X, {5, 0, 0}); }, {{9, -1, 0}, {11, 1, 2}}, {1, 1, 1}},
        {"mirror with bad axis", [](Model& m) { m.mirror(static_cast<AxisType>(7), {5, 0, 0}); },
         {{-1, -1, 0}, {1, 1, 2}}, {1, 1, 1}},
        {"quarter turn about centre",
         [](Model& m) { m.rotate({1, 0, 0}, cwmesh::Math::halfPi, RP_MODEL_CENTER, {}); }, {{-1, -1, 0}, {1, 1, 2}},
         {1, 1, 1}},
        {"quarter turn about origin", [](Model& m) { m.rotate({1, 0, 0}, cwmesh::Math::halfPi, RP_POINT, {}); },
         {{-1, -2, -1}, {1, 0, 1}}, {1, 1, 1}},
    };
    for (const Case& c : cases)
    {
        // The checks are shared by all rows, so the trace is what names the failing one. A new
        // model per row keeps the edits from adding up.
        SCOPED_TRACE(c.name);
        BoxModel m;
        c.edit(m);
        expectNear(m.aabb().min, c.box.min);
        expectNear(m.aabb().max, c.box.max);
        expectNear(m.scaleFactor(), c.scale);
    }
}

TEST_F(ModelTest, SetRotationWithStoredRotationChangesNothing)
{
    // Turning about a point away from the origin changes the translation too, so comparing the
    // whole matrix also catches a setRotation that shifts the model.
    model->rotate({0, 0, 1}, 0.3f, RP_POINT, {4, 0, 0});
    model->translate({1, 2, 3}, false);
    const cwmesh::Matrix4 before = model->transformedMatrix();
    model->setRotation(model->rotation());
    expectNear(model->transformedMatrix(), before);

    cwmesh::Matrix3 target;
    target.fromAngleAxis({0, 0, 1}, 1.0f);
    // The angle is absolute: the result must be 1.0 radian, not 0.3 + 1.0.
    model->setRotation(target);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(model->rotation()[r][c], target[r][c], 1e-5f);
}

TEST_F(ModelTest, WorldMatrixAddsBaseHeight)
{
    model->setBaseHeight(20.0f);
    cwmesh::Matrix4 init;
    init.setTrans({0, 0, 1});
    model->setInitMatrix(init);
    model->translate({3, 0, 0}, false);
    const cwmesh::Matrix4 level = model->fullTransformedMatrix(false);
    const cwmesh::Matrix4 world = model->fullTransformedMatrix(true);
    // Without base height the z offset is the 1 of the initial matrix; with it, 20 + 1 = 21. The
    // move along x shows in the world matrix as well.
    EXPECT_FLOAT_EQ(level[2][3], 1.0f);
    EXPECT_FLOAT_EQ(world[2][3], 21.0f);
    EXPECT_FLOAT_EQ(world[0][3], 3.0f);

    cwmesh::Matrix4 up;
    up.setTrans({0, 0, 4});
    model->addSupport(makeSupport(up));
    std::vector<std::pair<std::shared_ptr<cwmesh::Mesh>, cwmesh::Matrix4>> parts;
    EXPECT_EQ(model->getSupportInfo(parts), 1);
    // The support's own 4 plus the base height of 20. The 1 from the model's initial matrix is not
    // added to supports.
    EXPECT_FLOAT_EQ(parts[0].second[2][3], 24.0f);
}

TEST_F(ModelTest, InitialMatrixDecomposes)
{
    cwmesh::Matrix4 init;
    // The diagonal holds the scale of 2, so scale and rotation have to be separated: the identity
    // rotation must still read back as three zero angles.
    init.makeTransform({1, 2, 3}, {2, 2, 2}, cwmesh::Matrix3::identity);
    model->setInitMatrix(init);
    expectNear(model->initPosition(), {1, 2, 3});
    expectNear(model->initScale(), {2, 2, 2});
    expectNear(model->initRotation(), {0, 0, 0});
}

TEST_F(ModelTest, MovesCarrySupportsOnlyWhenAsked)
{
    auto support = makeSupport();
    model->addSupport(support);
    model->translate({5, 0, 0}, false);
    EXPECT_FLOAT_EQ(support->transform()[0][3], 0.0f);
    // The support receives just this step, so it ends at 5 while the model is at 10; the first
    // move is not made up for.
    model->translate({5, 0, 0}, true);
    EXPECT_FLOAT_EQ(support->transform()[0][3], 5.0f);
}

TEST_F(ModelTest, MirrorByNegativeScaleMirrorsSupports)
{
    cwmesh::Matrix4 place;
    place.setTrans({0, 3, 0});
    auto support = makeSupport(place);
    model->addSupport(support);
    // The support's cube spans y from 3 to 4 and x from 0 to 1. Negating y gives -4 to -3 with min
    // and max swapped, and x is stretched to 0..2. The scale factor is expected to stay at 1 on
    // this path.
    model->scale({2, -1, 1}, SP_POINT, {0, 0, 0});
    expectNear(model->scaleFactor(), {1, 1, 1});
    const cwmesh::AABB box = support->getAABB();
    expectNear(box.min, {0, -4, 0});
    expectNear(box.max, {2, -3, 1});
    // The joint box takes x = -2 from the stretched model and y = -4 from the support.
    expectNear(model->allAABB().min, {-2, -4, 0});
}

TEST_F(ModelTest, SupportListOperations)
{
    auto a = makeSupport();
    auto b = makeSupport();
    auto child = makeSupport();
    b->addChild(child);
    model->addSupport(a);
    model->addSupport(b);
    model->clearDirtyFlag();
    scene.m_dirty = false;
    model->addSupport(a);
    EXPECT_FALSE(model->isDirty()) << "adding a support twice changes nothing";
    // The child hanging below b counts too, although it was not added to the model directly.
    EXPECT_EQ(model->getAllSupportCount(), 3);
    EXPECT_EQ(model->allSupports(), (SupportPtrs{a, b, child}));

    // The container is shared by the whole process, so the picks made here have to be gone, and
    // the mode set back to PM_REPLACE, before other tests run.
    PickContainer* picks = Singleton<PickContainer>::instance();
    picks->setPickMode(PM_ADD);
    picks->addSupport(a);
    picks->setHoverObject(a);
    model->removeSupport(a);
    EXPECT_EQ(picks->getHoverObject(), nullptr);
    EXPECT_TRUE(picks->getSupports().empty());
    EXPECT_FALSE(a->status() & RS_PICKED);
    EXPECT_TRUE(model->isDirty());

    b->setParentModel(model, true);
    // The child is picked and its parent hovered, so clearing has to release both levels of the
    // support tree.
    picks->addSupport(child);
    picks->setHoverObject(b);
    model->clearSupport();
    EXPECT_TRUE(picks->getSupports().empty());
    EXPECT_EQ(picks->getHoverObject(), nullptr);
    EXPECT_EQ(model->getAllSupportCount(), 0);
    picks->setPickMode(PM_REPLACE);
}

TEST_F(ModelTest, ExtruderClipAndSequence)
{
    model->clearDirtyFlag();
    // Setting the extruder the model already has must leave it clean.
    model->setExtruder(ET_NONE);
    EXPECT_FALSE(model->isDirty());
    model->setExtruder(ET_LEFT);
    EXPECT_TRUE(model->isDirty());
    EXPECT_EQ(model->defaultExtruder(), ET_NONE);
    // Taken after the extruder changes, since those may have sent reports of their own.
    const int updates = model->updates;
    model->setClipPlane(4.0f);
    EXPECT_EQ(model->clipHeight(), 4.0f);
    EXPECT_EQ(model->updates, updates) << "the clip height asks for no redraw";
    EXPECT_EQ(model->sequence(), 0);
    model->setSequence(3);
    EXPECT_EQ(model->sequence(), 3);
}

TEST_F(ModelTest, CleanModelNeverMarksTheDocumentSaved)
{
    auto other = std::make_shared<BoxModel>();
    // Both models share one scaffold: this one has unsaved changes, the fixture's model has none.
    scene.m_scaffolds.front().models.push_back(other);
    other->setScene(&scene);
    other->translate({1, 0, 0}, false);
    ASSERT_TRUE(other->isDirty());
    // A support of the clean model changes; the model only relays that it may need saving.
    model->clearDirtyFlag();
    auto support = makeSupport();
    support->setParentModel(model, false);
    support->addChild(makeSupport());
    EXPECT_TRUE(other->isDirty());
    EXPECT_TRUE(scene.isDirty());
}

TEST_F(ModelTest, SceneSaveClearsModelsAndSupports)
{
    auto support = makeSupport();
    model->addSupport(support);
    support->translate(cwmesh::Vector3(1, 0, 0));
    // Clearing goes downwards from the scene to its models and on to their supports; a mark left
    // below would show the document as changed again.
    scene.setDirty(false);
    EXPECT_FALSE(model->isDirty());
    EXPECT_FALSE(support->isDirty());
    EXPECT_FALSE(scene.isDirty());
}

/*
 * Checks supports, which form a tree of display parts, and the plate below them. The helpers build
 * supports from unit cubes at simple positions, so that expected boxes, hit points and window
 * positions can be worked out by hand. The tests then move, pick, copy or refill part of a tree
 * and look at its relatives too, because a call on one support can reach its children or go up to
 * the root's model.
 */
#include "GraphTestSupport.h"
#include "PickContainer.h"
#include "ScaffoldPlane.h"
#include "Scene.h"
#include "Simple3DObject.h"
#include "Singleton.h"
#include "Support.h"
#include "SupportParam.h"
#include "SupportStructure.h"

#include <GL/glu.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace graph;
using graph::test::BoxModel;
using graph::test::expectNear;
using graph::test::makeSupport;
using graph::test::withoutLists;

namespace
{

cwmesh::Matrix4 at(const cwmesh::Vector3& v)
{
    cwmesh::Matrix4 m;
    m.setTrans(v);
    return m;
}

// A support whose one display part is a unit cube (x, y in -0.5..0.5, z in 0..1) moved to v.
std::shared_ptr<Support> cubeSupport(const cwmesh::Vector3& v)
{
    auto s = std::make_shared<Support>();
    s->addRenderMesh(withoutLists(cwmesh::Simple3DObject::makeCube(1.0f)), at(v));
    return s;
}

// Part i stands at x = i with its foot at z, so structure(2, 5) gives two cubes that cover z 5 to
// 6.
support::SupportStructure structure(int parts, float z)
{
    support::SupportStructure st;
    st.previewError = 1;
    st.topContact = 1;
    st.bottomContact = 0;
    st.points = {{0, 0, z}, {0, 0, 0}};
    for (int i = 0; i < parts; ++i)
        st.meshes.emplace_back(withoutLists(cwmesh::Simple3DObject::makeCube(1.0f)), at({float(i), 0, z}));
    return st;
}

// Looks down the z axis onto the plate: window x = 5 * (world x) + 50, the same for y.
struct TopView
{
    const int viewport[4] = {0, 0, 100, 100};
    // A diagonal matrix reads the same by rows or by columns, so the storage order does not
    // matter. World x = 3 becomes 0.3, which the viewport maps to 50 * 0.3 + 50 = 65.
    double projection[16] = {0.1, 0, 0, 0, 0, 0.1, 0, 0, 0, 0, -0.01, 0, 0, 0, 0, 1};
    cwmesh::Matrix4 view;
};

} // namespace

TEST(SupportParamConversion, BallOnlyWhenAsked)
{
    support::SupportParam p;
    p.type = support::Line;
    p.postDiameter = 1.5f;
    p.ballDiameter = 0.9f;
    // The diameter is set but not asked for, so the result must carry -1 in its place.
    const Support::Param without = Support::toParam(p);
    EXPECT_EQ(without.type, 1);
    EXPECT_EQ(without.postDiameter, 1.5f);
    EXPECT_EQ(without.tipDiameter, 0.6f);
    EXPECT_EQ(without.baseDiameter, 3.6f);
    EXPECT_EQ(without.ballDiameter, -1.0f);
    p.hasBallDiameter = true;
    EXPECT_EQ(Support::toParam(p).ballDiameter, 0.9f);
}

TEST(SupportData, SetDataReplacesAndKeepsPlacementAndTree)
{
    support::SupportParam param;
    Support s(structure(2, 5.0f), param);
    EXPECT_EQ(s.renderMeshes().size(), 2u);
    EXPECT_EQ(s.m_errorFlag, 1);
    EXPECT_EQ(s.m_topContact, 1);
    EXPECT_EQ(s.m_param.ballDiameter, -1.0f);
    auto child = makeSupport();
    s.addChild(child);
    // This move has to survive setData: the new part at z 2 to 3 is raised by 1, which gives the
    // box 3 to 4 expected below.
    s.translate(cwmesh::Vector3(0, 0, 1));
    s.setData(structure(1, 2.0f), Support::Param{2, 1, 1, 1, 0.5f});
    EXPECT_EQ(s.renderMeshes().size(), 1u) << "parts are replaced, not appended";
    EXPECT_EQ(s.m_points.size(), 2u);
    EXPECT_EQ(s.m_points.front().z, 2.0f);
    EXPECT_EQ(s.m_param.type, 2);
    EXPECT_EQ(s.children().size(), 1u);
    EXPECT_EQ(s.getAABB().min.z, 3.0f) << "the transform stays, the box follows the new parts";
    EXPECT_EQ(s.getAABB().max.z, 4.0f);
}

TEST(SupportData, EmptySupportHasInvalidBoxAndIsNeverHit)
{
    Support s;
    EXPECT_EQ(s.getAABB().min.x, FLOAT_MAX);
    PickInfo info;
    // Starts as true so that the check below proves the call clears it even when nothing is hit.
    bool self = true;
    EXPECT_FALSE(s.pointPick(info, self, {{0, 0, 10}, {0, 0, -1}}));
    EXPECT_FALSE(self);
    TopView v;
    std::vector<PickInfo> out;
    EXPECT_FALSE(s.rectanglePick(out, self, {0, 0}, {100, 100}, v.view, v.projection, v.viewport));
}

TEST(SupportTree, ChildOperationsTable)
{
    // Descendants are counted by path, not by distinct support. In the second case the grandchild
    // hangs under both the child and the root, so the count is 1 + 1 + 1 = 3 with 2 direct
    // children.
    struct Case
    {
        const char* name;
        int adds;           // of the same direct child
        bool grandchildToo; // the grandchild is then added as a direct child
        bool removeStranger;
        std::size_t children;
        int descendants;
    };
    const Case cases[] = {
        {"direct child added twice", 2, false, false, 1, 1},
        {"grandchild added again as direct child", 1, true, false, 2, 3},
        {"removeChild of a non-child", 1, false, true, 1, 1},
    };
    for (const Case& c : cases)
    {
        auto root = makeSupport();
        auto child = makeSupport();
        for (int i = 0; i < c.adds; ++i)
            root->addChild(child);
        if (c.grandchildToo)
        {
            auto grand = makeSupport();
            child->addChild(grand);
            root->addChild(grand);
            EXPECT_TRUE(root->hasChild(grand)) << c.name;
        }
        if (c.removeStranger)
            root->removeChild(makeSupport());
        EXPECT_EQ(root->children().size(), c.children) << c.name;
        EXPECT_EQ(root->getNestChildCount(), c.descendants) << c.name;
        EXPECT_TRUE(child->isAttached()) << c.name;
    }
}

TEST(SupportTree, TranslateMovesDescendantsAndBoxExcludesChildren)
{
    auto root = cubeSupport({0, 0, 0});
    auto child = cubeSupport({5, 0, 0});
    auto grand = cubeSupport({9, 0, 0});
    root->addChild(child);
    child->addChild(grand);
    // One call on the root moves the whole chain, yet each box covers own parts only: the root's
    // ends at x = 0.5 although the child reaches 5.5.
    root->translate(cwmesh::Vector3(0, 0, 2));
    expectNear(root->getAABB().min, {-0.5f, -0.5f, 2.0f});
    expectNear(root->getAABB().max, {0.5f, 0.5f, 3.0f});
    expectNear(grand->getAABB().min, {8.5f, -0.5f, 2.0f});
    expectNear(child->getAABB().max, {5.5f, 0.5f, 3.0f});
}

TEST(SupportPick, ChildNearerThanParentNamesTheChild)
{
    auto root = cubeSupport({0, 0, 0});
    auto child = cubeSupport({0, 0, 3});
    root->addChild(child);
    PickInfo info;
    bool self = true;
    // The ray meets the child's top at z = 4 after 6 units, before the root's top at 1 after 9.
    // The point 0.1, 0.2 lies on neither diagonal of the square face, so the hit is not on an edge
    // between two triangles.
    ASSERT_TRUE(root->pointPick(info, self, {{0.1f, 0.2f, 10}, {0, 0, -1}}));
    EXPECT_FALSE(self);
    EXPECT_EQ(info.support, child);
    expectNear(info.point, {0.1f, 0.2f, 4.0f});
    expectNear(info.normal, {0, 0, 1});
    EXPECT_NEAR(info.distance, 6.0f, 1e-4f);

    // The same info is used again, so its support must be reset to null. Going up, the root's
    // underside comes after 10 units and the child's after 13.
    ASSERT_TRUE(root->pointPick(info, self, {{0.1f, 0.2f, -10}, {0, 0, 1}}));
    EXPECT_TRUE(self) << "from below the root's own part is nearer";
    EXPECT_EQ(info.support, nullptr);
    EXPECT_NEAR(info.point.z, 0.0f, 1e-4f);
}

TEST(SupportPick, RectangleOverOwnMeshReportsSelfWithEmptyList)
{
    TopView v;
    auto root = cubeSupport({0, 0, 0});
    auto child = cubeSupport({3, 0, 0});
    auto grand = cubeSupport({-3, 0, 0});
    root->addChild(child);
    child->addChild(grand);
    std::vector<PickInfo> out;
    bool self = false;
    // Window 45 to 55 is world -1 to 1, where only the root's cube lies. A hit on the support's
    // own part is told through self; the list names descendants.
    EXPECT_TRUE(root->rectanglePick(out, self, {45, 45}, {55, 55}, v.view, v.projection, v.viewport));
    EXPECT_TRUE(self);
    EXPECT_TRUE(out.empty());

    // The child's cube covers window x 62.5 to 67.5, so this rectangle never holds all of it: an
    // overlap is enough. There is no single hit point, hence the distance FLOAT_MAX.
    EXPECT_TRUE(root->rectanglePick(out, self, {63, 45}, {67, 55}, v.view, v.projection, v.viewport));
    EXPECT_FALSE(self);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].support, child);
    EXPECT_EQ(out[0].distance, FLOAT_MAX);

    out.clear();
    EXPECT_TRUE(root->rectanglePick(out, self, {33, 45}, {37, 55}, v.view, v.projection, v.viewport));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].support, grand) << "a hit deeper down is passed up as it is";

    out.clear();
    EXPECT_FALSE(root->rectanglePick(out, self, {0, 0}, {5, 5}, v.view, v.projection, v.viewport));
}

TEST(SupportPlacement, MakeTransformMatrixMapsUnitPost)
{
    struct Case
    {
        cwmesh::Vector3 top, bottom;
        bool downward;
    };
    const Case cases[] = {
        {{1, 2, 10}, {3, -1, 4}, false},
        {{1, 2, 10}, {3, -1, 4}, true},
        {{0, 0, 5}, {0, 0, 0}, true},
    };
    for (const Case& c : cases)
    {
        const cwmesh::Matrix4 m = Support::makeTransformMatrix(c.top, c.bottom, c.downward);
        // Downward swaps the ends: the unit post's origin then sits at the top point and (0, 0, 1)
        // at the bottom point.
        const cwmesh::Vector3& foot = c.downward ? c.top : c.bottom;
        const cwmesh::Vector3& head = c.downward ? c.bottom : c.top;
        expectNear(m * cwmesh::Vector3(0, 0, 0), foot);
        expectNear(m * cwmesh::Vector3(0, 0, 1), head);
    }
    // With two equal points the post has no length and no direction, yet each entry of the matrix
    // must stay finite.
    const cwmesh::Matrix4 flat = Support::makeTransformMatrix({1, 1, 2}, {1, 1, 2}, false);
    EXPECT_NEAR(flat[2][2], 1e-6f, 1e-9f) << "a flat segment gets a tiny height, not a division by zero";
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE(std::isfinite(flat[r][k]));
    expectNear(flat * cwmesh::Vector3(0, 0, 0), {1, 1, 2});
}

TEST(SupportCopy, DuplicateCopiesTreeWithNewLinks)
{
    auto model = std::make_shared<BoxModel>();
    auto other = std::make_shared<BoxModel>();
    auto root = cubeSupport({0, 0, 0});
    auto child = cubeSupport({1, 0, 0});
    child->setParentSupport(root);
    root->addChild(child);
    root->setParentModel(model, true);
    root->setStatus(RS_PICKED);
    // The copied children must point to the new root and the new model; a link left at the old
    // root would tie the two trees together.
    auto copy = root->duplicate(other, nullptr);
    EXPECT_NE(copy, root);
    EXPECT_EQ(copy->getParentModel(), other);
    EXPECT_EQ(copy->status(), 0) << "a copy starts as a new object";
    ASSERT_EQ(copy->children().size(), 1u);
    const auto& childCopy = copy->children()[0];
    EXPECT_NE(childCopy, child);
    EXPECT_EQ(childCopy->getParentSupport(), copy);
    EXPECT_EQ(childCopy->getParentModel(), other);
    EXPECT_EQ(childCopy->renderMeshes()[0].mesh.mesh(), child->renderMeshes()[0].mesh.mesh()) << "meshes shared";

    Support plain(*root);
    EXPECT_TRUE(plain.children().empty());
    EXPECT_EQ(plain.getParentSupport(), nullptr);
    EXPECT_EQ(plain.getParentModel(), model);

    auto target = std::make_shared<Support>();
    // Unlike duplicate, copyFrom takes over the status and the very same child objects.
    target->copyFrom(root);
    EXPECT_EQ(target->status(), RS_PICKED);
    EXPECT_EQ(target->children(), root->children());
    EXPECT_EQ(target->getAABB().max.x, 0.5f);
    // Copying onto itself must not empty the child list before it is read.
    target->copyFrom(target);
    EXPECT_EQ(target->children().size(), 1u);
}

TEST(SupportCopy, StatusAndDirtyReachTheRootModel)
{
    Scene scene;
    auto model = std::make_shared<BoxModel>();
    model->setScene(&scene);
    auto root = makeSupport();
    auto child = makeSupport();
    child->setParentSupport(root);
    root->addChild(child);
    root->setParentModel(model, true);
    model->clearDirtyFlag();
    // The setup may already have raised the counter, so only the difference is compared.
    const int before = model->resaves;
    child->statusChanged();
    EXPECT_EQ(model->resaves, before + 1);
    child->clearDirtyFlag();
    child->dirtyChanged();
    EXPECT_FALSE(model->isDirty()) << "a clean support reports nothing";
    // dirtyChanged passes the change upward only while the support's own flag is set, so the flag
    // has to be set before the call.
    child->setDirtyFlag();
    child->dirtyChanged();
    EXPECT_TRUE(model->isDirty());
}

TEST(ScaffoldPlate, KindZeroBoxAndSize)
{
    ScaffoldPlane plate(200, 150);
    // The box is centred in x and y, at half of 200 by 150, and hangs below the height: z runs
    // from 0 - 0.5 up to 0.
    plate.setPlaneParam({0.0f, 0.5f, 0, 1.0f});
    expectNear(plate.aabb().min, {-100, -75, -0.5f});
    expectNear(plate.aabb().max, {100, 75, 0});
    plate.setBaseHeight(20);
    EXPECT_EQ(plate.aabb().min.z, -0.5f) << "the box leaves the level's height out";
    // The level's height plus the box's lower end: 20 - 0.5 = 19.5.
    EXPECT_EQ(plate.meshInfo().second[2][3], 19.5f) << "the export carries it";

    plate.setPlaneParam({30.0f, 2.0f, 0, 7.0f});
    // A new size must keep the parameters set before it, so z still runs from 30 - 2 = 28 to 30.
    plate.setPlaneSize(100, 50);
    EXPECT_EQ(plate.planeParam().height, 30.0f);
    EXPECT_EQ(plate.planeParam().reserved, 7.0f);
    expectNear(plate.aabb().min, {-50, -25, 28});
    expectNear(plate.aabb().max, {50, 25, 30});

    PickInfo info;
    TopView v;
    EXPECT_FALSE(plate.pointPick(info, {{0, 0, 100}, {0, 0, -1}}));
    EXPECT_FALSE(plate.rectanglePick({0, 0}, {100, 100}, v.view, v.projection, v.viewport));
}

TEST(ScaffoldPlate, KindsWithoutMeshHaveNoBox)
{
    for (int kind : {1, 2})
    {
        ScaffoldPlane plate(200, 150);
        plate.setPlaneParam({5.0f, 0.5f, kind, 1.0f});
        // Without a mesh the box keeps FLOAT_MAX as its minimum, and modelCenter gives the origin.
        EXPECT_EQ(plate.aabb().min.x, FLOAT_MAX) << kind;
        EXPECT_EQ(plate.meshInfo().first, nullptr) << kind;
        EXPECT_EQ(plate.mesh(), nullptr) << kind;
        expectNear(plate.modelCenter(), {0, 0, 0});
    }
}

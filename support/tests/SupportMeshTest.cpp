// The unit shapes of support display and the display parts placed with them.
#include "Singleton.h"
#include "SupportGenerator.h"
#include "SupportGeneratorImpl.h"
#include "SupportMesh.h"

#include "base/Maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

using support::DisplayParts;
using support::SupportData;
using support::SupportGeneratorImpl;
using support::SupportMesh;
using support::SupportParam;

namespace
{

// Absolute tolerance on each compared number, suited to the shapes here, whose coordinates run
// from a fraction of a unit up to about 20.
constexpr float kTol = 1e-4f;

// Applies the full matrix, translation included, so a corner of a unit shape comes out where the
// display would draw it.
cwmesh::Vector3 place(const cwmesh::Matrix4& m, const cwmesh::Vector3& p)
{
    return m * p;
}

// Compares axis by axis, so the tolerance bounds each coordinate rather than the distance between
// the points. EXPECT lets the other axes report after one has failed.
void expectNear(const cwmesh::Vector3& got, const cwmesh::Vector3& want, float tol = kTol)
{
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

// Every triangle winds counter-clockwise seen from outside, its stored normal is of unit
// length and faces away from an inner point of the convex shape.
void expectClosedOutward(const cwmesh::Mesh& mesh, const cwmesh::Vector3& inside)
{
    // There is one normal per triangle, not per vertex. The assertion leaves this helper before
    // normals[t] could be read past its end, but the calling test goes on.
    ASSERT_EQ(mesh.normals.size() * 3, mesh.indices.size());
    for (std::size_t t = 0; t < mesh.triangleCount(); ++t)
    {
        cwmesh::Vector3 a, b, c;
        mesh.getTriangle(t, a, b, c);
        const cwmesh::Vector3 n = mesh.normals[t];
        EXPECT_NEAR(n.length(), 1.0f, kTol) << "triangle " << t;
        // The normal worked out from the winding and the stored one must point to the same side.
        // Either could be flipped without the other, so both are tested.
        EXPECT_GT(cwmesh::Math::calculateFaceNormal(a, b, c).dotProduct(n), 0.0f) << "triangle " << t;
        const cwmesh::Vector3 centre = (a + b + c) * (1.0f / 3.0f);
        // The vector from an inner point to the triangle's centre leaves the body, so a positive
        // product means the normal does too. This holds for convex shapes only, and the inner
        // point must not lie on a face.
        EXPECT_GT((centre - inside).dotProduct(n), 0.0f) << "triangle " << t;
    }
}

// Points are listed from the top contact down to the foot. The two flags say whether the first and
// the last point are contacts, which decides the part chosen for the end segments.
SupportData polyline(std::vector<cwmesh::Vector3> points, bool top, bool bottom)
{
    SupportData data;
    data.points = std::move(points);
    data.topContact = top ? 1 : 0;
    data.bottomContact = bottom ? 1 : 0;
    return data;
}

// Shapes built from default parameters, for tests that call the generator's static functions
// directly. Parameters hold diameters while the shape cache takes radii, hence the halving.
struct Cache
{
    SupportMesh shapes;
    SupportParam param;
    Cache()
    {
        shapes.initialize(support::Tree, param.postDiameter / 2, param.tipDiameter / 2, param.ballDiameter / 2,
                          param.baseDiameter / 2, param.segments);
        // The one-argument overload adds the cuboid. The first call does not make it, and this one
        // makes no circular shapes, so both are needed for a full set.
        shapes.initialize(param.postDiameter / 2);
    }
    // Hands out the cached pointer itself, so tests can tell by identity which unit shape a part
    // uses instead of comparing geometry.
    std::shared_ptr<cwmesh::Mesh> operator()(support::SupportDateType s) const { return shapes.getData(s); }
};

} // namespace

// Pins the vertex layout of the unit shapes. With 16 segments there are 2 * (16 + 1) = 34
// vertices: the top centre at 0, the top ring at 1 to 16, the bottom centre at 17 and the bottom
// ring from 18. The triangles are 16 for each cap and 32 for the side, 64 together.
TEST(SupportMesh, CircularShapesAtSixteenSegments)
{
    SupportMesh shapes;
    shapes.initialize(support::Tree, 1.0f, 0.3f, 0.4f, 1.8f, 16);
    struct Row
    {
        support::SupportDateType selector;
        const char* name;
        // Expected radii at z = 1 and z = 0. The tip cone narrows upwards from the post's 1.0 to
        // 0.3, and the base cone widens downwards from 1.0 to 1.8.
        float top, bottom;
    };
    const Row rows[] = {{support::ShapeTipCone, "FrustumConeTip", 0.3f, 1.0f},
                        {support::ShapeCylinder, "Cylinder", 1.0f, 1.0f},
                        {support::ShapeBaseCone, "FrustumConeBase", 1.0f, 1.8f}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const auto mesh = shapes.getData(row.selector);
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->name, row.name);
        ASSERT_EQ(mesh->vertices.size(), 34u);
        EXPECT_EQ(mesh->triangleCount(), 64u);
        expectNear(mesh->vertices[0], {0, 0, 1});
        expectNear(mesh->vertices[1], {row.top, 0, 1});
        expectNear(mesh->vertices[17], {0, 0, 0});
        expectNear(mesh->vertices[18], {row.bottom, 0, 0});
        EXPECT_NEAR(mesh->aabb.min.z, 0.0f, kTol);
        EXPECT_NEAR(mesh->aabb.max.z, 1.0f, kTol);
        expectClosedOutward(*mesh, {0, 0, 0.5f});
    }
    // Unlike the other shapes, which stand on z = 0, the ball is centred on the origin and has its
    // real radius of 0.4, so placing it moves its centre onto the contact.
    const auto ball = shapes.getData(support::ShapeBall);
    ASSERT_TRUE(ball);
    EXPECT_NEAR(ball->aabb.max.z, 0.4f, kTol);
    EXPECT_NEAR(ball->aabb.min.z, -0.4f, kTol);
    EXPECT_FALSE(shapes.getData(support::ShapeCuboid)) << "the circular shapes leave the cuboid alone";
}

// The argument is half the side length: 0.75 gives a prism from -0.75 to 0.75 in x and y. Its
// height is 1, as for the round shapes, so the same segment matrix can stretch it. Six faces of
// two triangles make the 12.
TEST(SupportMesh, CuboidIsASquarePrism)
{
    SupportMesh shapes;
    shapes.initialize(0.75f);
    EXPECT_EQ(shapes.type(), support::Line);
    const auto mesh = shapes.getData(support::ShapeCuboid);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->name, "Cuboid");
    EXPECT_EQ(mesh->vertices.size(), 8u);
    EXPECT_EQ(mesh->triangleCount(), 12u);
    expectNear(mesh->aabb.min, {-0.75f, -0.75f, 0});
    expectNear(mesh->aabb.max, {0.75f, 0.75f, 1});
    expectClosedOutward(*mesh, {0, 0, 0.5f});
    EXPECT_FALSE(shapes.getData(support::ShapeTipCone));
}

// Callers may initialize before each use, so unchanged sizes must return the same mesh object,
// while a real change must produce a new one without touching meshes already handed out.
TEST(SupportMesh, ShapesAreReusedWithinTheToleranceAndRebuiltOnChange)
{
    SupportMesh shapes;
    shapes.initialize(support::Tree, 1.0f, 0.3f, 0.4f, 1.8f, 16);
    const auto first = shapes.getData(support::ShapeCylinder);
    // Each radius moves by 0.0005, which still counts as the same size. The type is not part of
    // that comparison and is updated even when the meshes are kept.
    shapes.initialize(support::Pillar, 1.0005f, 0.3005f, 0.4005f, 1.8005f, 16);
    EXPECT_EQ(shapes.getData(support::ShapeCylinder), first);
    EXPECT_EQ(shapes.type(), support::Pillar);
    // The segment count alone differs from the first build and is enough to rebuild: 2 * (24 + 1)
    // = 50 vertices. The pointer held in first keeps the old mesh alive, so the new one cannot
    // reuse its address.
    shapes.initialize(support::Tree, 1.0f, 0.3f, 0.4f, 1.8f, 24);
    const auto rebuilt = shapes.getData(support::ShapeCylinder);
    ASSERT_TRUE(rebuilt);
    EXPECT_NE(rebuilt, first);
    EXPECT_EQ(rebuilt->vertices.size(), 50u);
    EXPECT_EQ(first->vertices.size(), 34u) << "a part made earlier keeps its mesh";

    shapes.initialize(0.75f);
    const auto cuboid = shapes.getData(support::ShapeCuboid);
    // The cuboid follows the same rule with its own size: 0.7505 is near enough to 0.75 to reuse,
    // 1.0 is not.
    shapes.initialize(0.7505f);
    EXPECT_EQ(shapes.getData(support::ShapeCuboid), cuboid);
    shapes.initialize(1.0f);
    EXPECT_NE(shapes.getData(support::ShapeCuboid), cuboid);

    // Clearing must drop the meshes and forget their sizes. The loop below relies on the selectors
    // being consecutive values from ShapeTipCone to ShapeCuboid.
    shapes.destory();
    for (int s = support::ShapeTipCone; s <= support::ShapeCuboid; ++s)
        EXPECT_FALSE(shapes.getData(static_cast<support::SupportDateType>(s)));
    // These are the sizes of the last circular build. Had they been remembered, this call would
    // look unchanged and leave the cache empty.
    shapes.initialize(support::Tree, 1.0f, 0.3f, 0.4f, 1.8f, 24);
    EXPECT_TRUE(shapes.getData(support::ShapeCylinder)) << "the same sizes build again after destory";
}

// Two segments cannot form a ring, and the build throws. The second attempt passes the same
// arguments: if the first had recorded them as built, it would return quietly instead of throwing
// again.
TEST(SupportMesh, AFailedBuildIsRetriedNotKept)
{
    SupportMesh shapes;
    shapes.initialize(support::Tree, 1.0f, 0.3f, 0.4f, 1.8f, 16);
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        SCOPED_TRACE(attempt);
        EXPECT_THROW(shapes.initialize(support::Tree, 1.0f, 0.3f, 0.4f, 1.8f, 2), std::length_error);
        // The valid cylinder from the first build is gone as well, so a failed build leaves no
        // shape of another size behind.
        EXPECT_FALSE(shapes.getData(support::ShapeCylinder));
    }
    // Back to the sizes that worked at the start. They must build anew, because the failure
    // emptied the cache in between.
    shapes.initialize(support::Tree, 1.0f, 0.3f, 0.4f, 1.8f, 16);
    EXPECT_TRUE(shapes.getData(support::ShapeCylinder)) << "the sizes of the failed build were not kept";
}

// The matrix maps the unit shape's z axis onto the segment: z = 0 lands on the lower point and z =
// 1 on the upper one, or the other way round when flipped. For the flipped rows the origin goes to
// (1, 2, 10) and the z axis becomes (2, 2, -5), so z = 1 arrives at (3, 4, 5).
TEST(SupportMesh, SegmentMatrices)
{
    struct Row
    {
        const char* name;
        cwmesh::Vector3 upper, lower;
        bool flip;
        // A point of the unit shape and where the matrix should put it. The row with (1, 0, 0)
        // shows that a slanted segment is sheared rather than rotated: its cross-section stays
        // horizontal, so stacked segments meet flush.
        cwmesh::Vector3 unit, placed;
    };
    const Row rows[] = {
        {"foot at the origin", {0, 0, 10}, {0, 0, 0}, false, {0, 0, 0}, {0, 0, 0}},
        {"top at the upper point", {0, 0, 10}, {0, 0, 0}, false, {0, 0, 1}, {0, 0, 10}},
        {"slanted top", {2, 3, 10}, {0, 0, 0}, false, {0, 0, 1}, {2, 3, 10}},
        {"slanted keeps the section level", {2, 3, 10}, {0, 0, 0}, false, {1, 0, 0}, {1, 0, 0}},
        {"raised foot", {1, 1, 8}, {0, 0, 4}, false, {0, 0, 0}, {0, 0, 4}},
        {"flipped top end down", {1, 2, 10}, {3, 4, 5}, true, {0, 0, 1}, {3, 4, 5}},
        {"flipped foot end up", {1, 2, 10}, {3, 4, 5}, true, {0, 0, 0}, {1, 2, 10}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        expectNear(place(SupportGeneratorImpl::makeTransformMatrix(row.upper, row.lower, row.flip), row.unit),
                   row.placed);
    }
    // Equal end points would give a z scale of 0 and a singular matrix. A tiny height stands in
    // for it, and no entry may become infinite or NaN.
    const cwmesh::Matrix4 flat = SupportGeneratorImpl::makeTransformMatrix({1, 1, 3}, {1, 1, 3}, false);
    EXPECT_FLOAT_EQ(flat[2][2], 0.000001f);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_TRUE(std::isfinite(flat[r][c]));
}

// Each segment yields one part, chosen by its place and the contact flags: a tip cone at a top
// contact, a cylinder between, and at a bottom contact a base cone if the foot is at z = 0 or an
// upside-down tip cone if it ends higher, as at z = 5.
TEST(SupportMesh, TreePartsByEnds)
{
    const Cache shapes;
    SupportParam param;
    struct Row
    {
        const char* name;
        SupportData data;
        // Expected unit shapes from the top segment to the bottom one, so n points need n - 1
        // entries.
        std::vector<support::SupportDateType> shapes;
        // Where the last part puts the unit shape's ends 0 and 1.
        cwmesh::Vector3 lastAt0, lastAt1;
    };
    const Row rows[] = {
        {"plain post", polyline({{0, 0, 10}, {0, 0, 0}}, false, false), {support::ShapeCylinder}, {0, 0, 0}, {0, 0, 10}},
        {"tip on top", polyline({{0, 0, 10}, {0, 0, 0}}, true, false), {support::ShapeTipCone}, {0, 0, 0}, {0, 0, 10}},
        {"foot on the plate", polyline({{0, 0, 10}, {0, 0, 0}}, false, true), {support::ShapeBaseCone}, {0, 0, 0},
         {0, 0, 10}},
        {"foot on the model", polyline({{0, 0, 10}, {0, 0, 5}}, false, true), {support::ShapeTipCone}, {0, 0, 10},
         {0, 0, 5}},
        {"tree on the plate", polyline({{0, 0, 10}, {1, 0, 6}, {1, 0, 2}, {1, 0, 0}}, true, true),
         {support::ShapeTipCone, support::ShapeCylinder, support::ShapeBaseCone}, {1, 0, 0},
         {1, 0, 2}},
        {"tree on the model", polyline({{0, 0, 10}, {0, 0, 8}, {2, 0, 5}}, true, true),
         {support::ShapeTipCone, support::ShapeTipCone}, {0, 0, 8}, {2, 0, 5}},
        {"branch end unfinished", polyline({{0, 0, 10}, {0, 0, 8}, {2, 0, 5}}, false, false),
         {support::ShapeCylinder, support::ShapeCylinder}, {2, 0, 5}, {0, 0, 8}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const DisplayParts parts =
            SupportGeneratorImpl::getTreeMeshInfo(shapes.shapes, row.data, param, cwmesh::Vector3::negativeUnitZ);
        ASSERT_EQ(parts.size(), row.shapes.size());
        for (std::size_t i = 0; i < parts.size(); ++i)
            EXPECT_EQ(parts[i].first, shapes(row.shapes[i])) << "part " << i;
        // The last part is checked against its own columns because a foot on the model is flipped:
        // its unit end 0 sits at the upper point and its end 1 touches the model.
        expectNear(place(parts.back().second, {0, 0, 0}), row.lastAt0);
        expectNear(place(parts.back().second, {0, 0, 1}), row.lastAt1);
        // Every segment but the last runs from its upper point (unit end 1) down (end 0).
        for (std::size_t k = 0; k + 2 < row.data.points.size(); ++k)
        {
            expectNear(place(parts[k].second, {0, 0, 1}), row.data.points[k]);
            expectNear(place(parts[k].second, {0, 0, 0}), row.data.points[k + 1]);
        }
    }
}

// With balls switched on, a ball is centred on the contact and the tip cone starts a little below
// it, so that the cone ends inside the ball.
TEST(SupportMesh, BallAtTheContactLowersTheTip)
{
    const Cache shapes;
    SupportParam param;
    param.hasBallDiameter = true;
    const DisplayParts parts = SupportGeneratorImpl::getTreeMeshInfo(
        shapes.shapes, polyline({{0, 0, 10}, {0, 0, 6}, {0, 0, 0}}, true, true), param,
        cwmesh::Vector3::negativeUnitZ);
    // Two segments plus the ball at the top make three parts. The foot at z = 0 gets a base cone
    // and no ball.
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].first, shapes(support::ShapeBall));
    expectNear(place(parts[0].second, {0, 0, 0}), {0, 0, 10});
    EXPECT_EQ(parts[1].first, shapes(support::ShapeTipCone));
    // sqrt(0.8^2 - 0.6^2) / 4
    expectNear(place(parts[1].second, {0, 0, 1}), {0, 0, 10 - 0.1323f}, 5e-4f);
    // The ball shifts the tip only; the foot stays exactly on the plate.
    EXPECT_EQ(parts[2].first, shapes(support::ShapeBaseCone));
    expectNear(place(parts[2].second, {0, 0, 0}), {0, 0, 0});

    // A foot on the model gets a ball too, under the upside-down tip cone.
    const DisplayParts onModel = SupportGeneratorImpl::getTreeMeshInfo(
        shapes.shapes, polyline({{0, 0, 10}, {0, 0, 8}, {0, 0, 5}}, true, true), param,
        cwmesh::Vector3::negativeUnitZ);
    // Two balls and two segments. The foot's ball comes at index 1, ahead of the segment parts, so
    // a part's index no longer equals its segment's index when balls are on.
    ASSERT_EQ(onModel.size(), 4u);
    EXPECT_EQ(onModel[1].first, shapes(support::ShapeBall));
    expectNear(place(onModel[1].second, {0, 0, 0}), {0, 0, 5});
}

// A segment needs two points. With none or one the result is an empty list, both from the static
// functions and through getSupportMeshInfo, for line supports as well as for the default
// parameters.
TEST(SupportMesh, TooFewPointsGiveNoParts)
{
    const Cache shapes;
    for (std::size_t n : {0u, 1u})
    {
        SCOPED_TRACE(n);
        const SupportData data = polyline(std::vector<cwmesh::Vector3>(n, {1, 1, 5}), true, true);
        EXPECT_TRUE(SupportGeneratorImpl::getTreeMeshInfo(shapes.shapes, data, shapes.param,
                                                          cwmesh::Vector3::negativeUnitZ)
                        .empty());
        EXPECT_TRUE(SupportGeneratorImpl::getLineMeshInfo(shapes.shapes, data).empty());
        SupportParam line;
        line.type = support::Line;
        EXPECT_TRUE(support::SupportGenerator().getSupportMeshInfo(data, line).empty());
        EXPECT_TRUE(support::SupportGenerator().getSupportMeshInfo(data, SupportParam()).empty());
    }
}

// The polyline itself is valid, so the missing shapes alone cause the empty result: a part without
// a mesh is left out rather than returned with a null pointer.
TEST(SupportMesh, EmptyCacheGivesNoParts)
{
    const SupportMesh empty;
    const SupportData data = polyline({{0, 0, 10}, {0, 0, 0}}, true, true);
    EXPECT_TRUE(SupportGeneratorImpl::getTreeMeshInfo(empty, data, SupportParam(), cwmesh::Vector3::negativeUnitZ)
                    .empty());
    EXPECT_TRUE(SupportGeneratorImpl::getLineMeshInfo(empty, data).empty());
}

TEST(SupportMesh, StoredLineSupportUsesItsFirstTwoPoints)
{
    SupportParam line;
    line.type = support::Line;
    line.postDiameter = 1.5f;
    const DisplayParts parts =
        support::SupportGenerator().getSupportMeshInfo(polyline({{1, 2, 8}, {1, 2, 0}, {5, 5, -3}}, 0, 0), line);
    ASSERT_EQ(parts.size(), 1u);
    ASSERT_TRUE(parts[0].first);
    EXPECT_EQ(parts[0].first->name, "Cuboid");
    expectNear(parts[0].first->aabb.max, {0.75f, 0.75f, 1});
    expectNear(place(parts[0].second, {0, 0, 1}), {1, 2, 8});
    expectNear(place(parts[0].second, {0, 0, 0}), {1, 2, 0});
}

// A stored support displays whatever its record holds: a refused value gives way to the
// default, the rest of the record stays.
TEST(SupportMesh, RefusedStoredValuesFallBackToDefaults)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        const char* name;
        // The NaN comes in as an argument because lambdas without captures, which a plain function
        // pointer requires, cannot read the local variable.
        void (*change)(SupportParam&, float);
        // Half the diameter that is finally used. Rows with a refused post expect 1.0, which is
        // the default diameter of 2 halved.
        float postRadius;
        // Counts the whole mesh, both centres included: 34 for the default 16 segments and 50 for
        // 24.
        std::size_t ringVertices;
    };
    const Row rows[] = {
        {"valid record", [](SupportParam& p, float) { p.postDiameter = 3.0f; }, 1.5f, 34},
        {"post NaN", [](SupportParam& p, float n) { p.postDiameter = n; }, 1.0f, 34},
        {"post zero", [](SupportParam& p, float) { p.postDiameter = 0.0f; }, 1.0f, 34},
        {"post too large", [](SupportParam& p, float) { p.postDiameter = 1e9f; }, 1.0f, 34},
        {"segments zero beside a good post",
         [](SupportParam& p, float) {
             // One bad and one good value in the same record: the segments return to 16 while the
             // post keeps its radius of 1.5, so fallback works field by field.
             p.segments = 0;
             p.postDiameter = 3.0f;
         },
         1.5f, 34},
        {"segments too many", [](SupportParam& p, float) { p.segments = 1 << 30; }, 1.0f, 34},
        {"segments 24", [](SupportParam& p, float) { p.segments = 24; }, 1.0f, 50},
        {"layer height negative", [](SupportParam& p, float) { p.layerHeight = -1.0f; }, 1.0f, 34},
    };
    // Without contacts both segments become cylinders, so the first ring vertex, at index 1, lies
    // at x = post radius.
    const SupportData data = polyline({{0, 0, 10}, {0, 0, 5}, {0, 0, 0}}, false, false);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SupportParam param;
        row.change(param, nan);
        const DisplayParts parts = support::SupportGenerator().getSupportMeshInfo(data, param);
        ASSERT_EQ(parts.size(), 2u);
        ASSERT_TRUE(parts[0].first);
        EXPECT_EQ(parts[0].first->vertices.size(), row.ringVertices);
        EXPECT_NEAR(parts[0].first->vertices[1].x, row.postRadius, kTol);
    }
}

// Twenty supports at different places and of different kinds may use four meshes at most, since
// position and length belong in the matrices. Each call goes through a new generator, so the
// sharing must not depend on keeping one alive.
TEST(SupportMesh, SupportsShareTheUnitMeshes)
{
    std::set<const cwmesh::Mesh*> meshes;
    SupportParam param;
    param.hasBallDiameter = true;
    for (int i = 0; i < 20; ++i)
    {
        const auto x = static_cast<float>(i);
        // Odd supports end at z = 2 on the model, even ones at z = 0 on the plate, and every third
        // has no top contact, so tip, cylinder, base and ball all occur.
        const bool onModel = i % 2 == 1;
        const SupportData data =
            polyline({{x, 0, 10}, {x, 1, 7}, {x, 1, 3}, {x, 1, onModel ? 2.0f : 0.0f}}, i % 3 != 0, true);
        for (const auto& part : support::SupportGenerator().getSupportMeshInfo(data, param))
        {
            ASSERT_TRUE(part.first);
            meshes.insert(part.first.get());
        }
    }
    EXPECT_LE(meshes.size(), 4u) << "tip, cylinder, base and ball";
}

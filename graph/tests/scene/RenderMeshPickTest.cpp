/*
 * Checks that RenderMesh::pointPick, which answers through a TriangleBvh kept per mesh, returns
 * the same hits as a plain scan over the triangles. Generators build awkward meshes and rays,
 * scanAll computes the reference, and expectSameHits compares the two exactly. Further tests cover
 * when the index is shared or rebuilt, and how broken or extreme geometry is handled. Random input
 * comes from a seeded generator passed by reference, so adding or dropping a draw changes
 * everything generated after it. The meshes carry a non-empty displayLists, which keeps RenderMesh
 * from compiling lists.
 */
#include "GraphTestSupport.h"
#include "RenderMesh.h"
#include "TriangleBvh.h"
#include "base/Maths.h"
#include "base/Mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace graph;
using cwmesh::Ray;
using cwmesh::Vector3;

namespace
{

using Hits = std::vector<RenderMesh::PickResult>;

// Every triangle tested in index order: the result the pick index must reproduce exactly.
Hits scanAll(const cwmesh::Mesh& mesh, const Ray& ray)
{
    Hits hits;
    // A ray that misses mesh.aabb yields nothing, so a test that moves vertices has to keep the
    // box covering the spot it aims at.
    if (!cwmesh::Math::intersects(ray, mesh.aabb).first)
        return hits;
    for (std::size_t i = 0; i < mesh.triangleCount(); ++i)
    {
        // Only triangles turned towards the ray count, and nearly edge-on ones are dropped as
        // well. With a NaN normal the comparison is false, so such a triangle goes on to the
        // intersection test.
        if (mesh.normals[i].dotProduct(ray.direction) >= -0.001f)
            continue;
        Vector3 a, b, c;
        mesh.getTriangle(i, a, b, c);
        const auto hit = cwmesh::Math::intersects(ray, a, b, c);
        // Strictly greater than zero: a ray starting on a triangle does not hit it.
        if (hit.first && hit.second > 0.0f)
            hits.push_back({hit.second, static_cast<std::uint32_t>(i), ray.getPoint(hit.second), mesh.normals[i]});
    }
    // std::sort does not promise to keep the order of hits that compare equal, yet the lists are
    // later compared position by position, so ties at one distance matter.
    std::sort(hits.begin(), hits.end(), pickResultComp);
    return hits;
}

std::string describe(const Hits& hits)
{
    std::string text;
    for (const auto& h : hits)
        text += std::to_string(h.triangle) + "@" + std::to_string(h.distance) + " ";
    return text;
}

// Bit-exact comparison: distances, points and normals come from the same arithmetic.
void expectSameHits(const RenderMesh& renderMesh, const Ray& ray, const std::string& where)
{
    Hits hits;
    const bool picked = renderMesh.pointPick(ray, hits);
    const Hits expected = scanAll(*renderMesh.mesh(), ray);
    // These two are ASSERTs because the loop below indexes both lists by the same k. They leave
    // only this helper; the calling test goes on with its next ray.
    ASSERT_EQ(picked, !expected.empty()) << where;
    ASSERT_EQ(hits.size(), expected.size()) << where << "\n got " << describe(hits) << "\nwant "
                                            << describe(expected);
    for (std::size_t k = 0; k < hits.size(); ++k)
    {
        EXPECT_EQ(hits[k].triangle, expected[k].triangle) << where << " hit " << k;
        EXPECT_EQ(hits[k].distance, expected[k].distance) << where << " hit " << k;
        EXPECT_EQ(hits[k].point, expected[k].point) << where << " hit " << k;
        EXPECT_EQ(hits[k].normal, expected[k].normal) << where << " hit " << k;
    }
}

// Portable uniform numbers: the standard distributions differ between libraries.
class Random
{
public:
    explicit Random(std::uint32_t seed) : m_engine(seed) {}
    // The quotient is below 1 as a double, but the cast can round the largest values up to 1.0f,
    // so hi itself can be returned.
    float operator()(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(m_engine() / 4294967296.0); }
    Vector3 point(const cwmesh::AABB& box)
    {
        // Braces evaluate their elements from left to right, so x, y and z take their numbers in
        // the same order with every compiler. Arguments in parentheses would not promise that.
        return {(*this)(box.min.x, box.max.x), (*this)(box.min.y, box.max.y), (*this)(box.min.z, box.max.z)};
    }

private:
    std::mt19937 m_engine;
};

// Call this after the last change to vertices or indices, since the normals and the box are both
// derived from them.
void finish(cwmesh::Mesh& mesh)
{
    mesh.generateNormal();
    mesh.updateBoundingBox();
    mesh.displayLists = {0}; // picking only: keeps the display-list compiler away
}

// Independent triangles of mixed sizes, some repeated and some degenerate, around centre.
std::shared_ptr<cwmesh::Mesh> makeSoup(Random& random, std::size_t count, const Vector3& centre, float spread,
                                       float size)
{
    auto mesh = std::make_shared<cwmesh::Mesh>();
    const cwmesh::AABB box{centre - Vector3(spread, spread, spread), centre + Vector3(spread, spread, spread)};
    for (std::size_t i = 0; i < count; ++i)
    {
        const Vector3 a = random.point(box);
        // From 5% to 100% of size, so a size of 3 puts the other two corners within 0.15 to 3 of
        // the first on each axis.
        const float s = size * random(0.05f, 1.0f);
        const cwmesh::AABB around{{-s, -s, -s}, {s, s, s}};
        Vector3 b = a + random.point(around);
        Vector3 c = a + random.point(around);
        // The overwritten corner was still drawn, so the degenerate case leaves the random
        // sequence as it was.
        if (i % 17 == 5)
            c = b; // degenerate
        // Taken before the insertion: it becomes the index of this triangle's first corner.
        const auto base = static_cast<std::uint32_t>(mesh->vertices.size());
        mesh->vertices.insert(mesh->vertices.end(), {a, b, c});
        mesh->indices.insert(mesh->indices.end(), {base, base + 1, base + 2});
        // Reuses the same vertices, so a ray meets both copies at exactly the same distance. With
        // 600 triangles, i = 7, 30, ... 582 adds 26, giving 626.
        if (i % 23 == 7)
            mesh->indices.insert(mesh->indices.end(), {base, base + 1, base + 2}); // duplicate
    }
    finish(*mesh);
    return mesh;
}

// A closed bumpy surface of shared vertices: rays through grid vertices and edges meet
// several triangles at one distance.
std::shared_ptr<cwmesh::Mesh> makeBumpyGrid(int n)
{
    auto mesh = graph::test::makeGrid(n);
    for (auto& v : mesh->vertices)
        v.z = std::sin(v.x * 0.7f) * std::cos(v.y * 0.4f);
    finish(*mesh);
    return mesh;
}

// Rays from all around the mesh towards points in and near its box, plus axis-parallel
// rays (zero direction components) and rays starting inside the box.
std::vector<Ray> makeRays(Random& random, const cwmesh::AABB& box, std::size_t count)
{
    const Vector3 size = box.getSize();
    const float reach = std::max({size.x, size.y, size.z}) * 3.0f;
    // A tenth of the box on each side: a side of 10 gets targets over a span of 12, so some rays
    // just miss.
    const Vector3 pad = size * 0.1f;
    const cwmesh::AABB target{box.min - pad, box.max + pad};
    const cwmesh::AABB around{box.getCenter() - Vector3(reach, reach, reach),
                              box.getCenter() + Vector3(reach, reach, reach)};
    std::vector<Ray> rays;
    for (std::size_t k = 0; k < count; ++k)
    {
        const Vector3 to = random.point(target);
        switch (k % 4)
        {
        case 0:
        case 1:
        {
            const Vector3 from = random.point(around);
            // The direction is handed over at 0.01 to 2 times the distance to the target, not at
            // unit length.
            rays.emplace_back(from, (to - from) * random(0.01f, 2.0f));
            break;
        }
        case 2:
        {
            // k = 2, 6, 10, 14, 18, 22 give +x, -y, +z, -x, +y, -z, so each axis is covered in
            // both directions every 24 rays.
            const int axis = static_cast<int>(k / 4 % 3);
            Vector3 direction;
            direction[axis] = k % 8 < 4 ? 1.0f : -1.0f;
            // Stepping back by three times the longest side puts the origin outside even the
            // padded box.
            rays.emplace_back(to - direction * reach, direction);
            break;
        }
        default:
            // The origin lies in or near the box, so triangles behind it must be left out.
            rays.emplace_back(to, random.point({{-1, -1, -1}, {1, 1, 1}}));
        }
    }
    return rays;
}

// Rays from far away aimed exactly at corners and edge points, where both tests round
// at the triangle's border.
std::vector<Ray> makeBorderRays(Random& random, const cwmesh::Mesh& mesh, std::size_t count)
{
    const Vector3 size = mesh.aabb.getSize();
    const float reach = std::max({size.x, size.y, size.z}) * 50.0f;
    const cwmesh::AABB around{mesh.aabb.getCenter() - Vector3(reach, reach, reach),
                              mesh.aabb.getCenter() + Vector3(reach, reach, reach)};
    std::vector<Ray> rays;
    for (std::size_t k = 0; k < count; ++k)
    {
        Vector3 a, b, c;
        // The large prime step scatters the rays over the mesh: with 626 triangles, k = 0, 1, 2
        // aim at triangles 0, 407 and 188.
        mesh.getTriangle(k * 7919 % mesh.triangleCount(), a, b, c);
        const float w = random(0.0f, 1.0f);
        // Odd k aims exactly at a corner, even k at a point on the edge from a to b. The weight is
        // drawn either way.
        const Vector3 to = k % 2 ? a : a + (b - a) * w;
        const Vector3 from = random.point(around);
        rays.emplace_back(from, to - from);
    }
    return rays;
}

void expectSameOverRays(const std::shared_ptr<cwmesh::Mesh>& mesh, Random& random, std::size_t rays,
                        const std::string& name)
{
    // One holder serves every ray, so an index built for the first pick is also tested on all the
    // later ones.
    const RenderMesh renderMesh(mesh);
    std::size_t k = 0;
    for (const Ray& ray : makeRays(random, mesh->aabb, rays))
        expectSameHits(renderMesh, ray, name + " ray " + std::to_string(k++));
    // k runs on from the first loop: with 400 rays the border rays are reported as 400 to 799.
    for (const Ray& ray : makeBorderRays(random, *mesh, rays))
        expectSameHits(renderMesh, ray, name + " border ray " + std::to_string(k++));
}

} // namespace

TEST(RenderMeshPickIndex, SameHitsAsScanningEveryTriangle)
{
    // One generator feeds all five meshes, so changing a count also changes the meshes after it.
    // In the far soup neighbouring floats near 20000 are about 0.002 apart, a tenth of the largest
    // corner offset of 0.02.
    Random random(20240611);
    expectSameOverRays(makeSoup(random, 600, {0, 0, 5}, 10.0f, 3.0f), random, 400, "soup");
    expectSameOverRays(makeSoup(random, 300, {0, 0, 0}, 2.0f, 4.0f), random, 300, "dense soup");
    // Far from the origin with tiny triangles: the box margins must cover float rounding.
    expectSameOverRays(makeSoup(random, 400, {20000, -15000, 300}, 5.0f, 0.02f), random, 400, "far soup");
    expectSameOverRays(makeBumpyGrid(24), random, 400, "bumpy grid");
    expectSameOverRays(makeSoup(random, 5, {0, 0, 0}, 1.0f, 1.0f), random, 100, "few triangles");
}

TEST(RenderMeshPickIndex, RaysThroughSharedVerticesKeepTheirOrder)
{
    // Flat grid: a vertical ray through an inner vertex touches six triangles at one distance.
    auto mesh = graph::test::makeGrid(12);
    mesh->displayLists = {0};
    const RenderMesh renderMesh(mesh);
    // Whole numbers in both put the ray through a vertex, as (3, 4); a fraction in one puts it on
    // an edge, as (3.5, 4); (3.5, 4.25) is inside a triangle. x = 12 and y = 0 run along the
    // border.
    for (float x : {3.0f, 3.5f, 7.0f, 12.0f})
        for (float y : {0.0f, 4.0f, 4.25f, 9.0f})
            expectSameHits(renderMesh, {{x, y, 5.0f}, {0, 0, -1}}, "at " + std::to_string(x) + "," + std::to_string(y));
}

TEST(RenderMeshPickIndex, SharedByHoldersOfOneMesh)
{
    auto mesh = makeBumpyGrid(6);
    const RenderMesh first(mesh);
    const RenderMesh second(mesh);
    Hits hits;
    first.pointPick({{2.5f, 2.5f, 5.0f}, {0, 0, -1}}, hits);
    const auto index = TriangleBvh::forMesh(mesh);
    // Picking through another holder of the same mesh must leave the index in place.
    second.pointPick({{2.5f, 2.5f, 5.0f}, {0, 0, -1}}, hits);
    EXPECT_EQ(TriangleBvh::forMesh(mesh), index) << "built once";

    // Equal values are not enough to share an index; it belongs to one mesh object.
    auto copy = std::make_shared<cwmesh::Mesh>(*mesh);
    EXPECT_NE(TriangleBvh::forMesh(copy), index) << "a copy has arrays of its own";
}

TEST(RenderMeshPickIndex, RebuiltWhenTheGeometryChanges)
{
    auto mesh = makeBumpyGrid(8);
    const RenderMesh renderMesh(mesh);
    const Ray down{{2.3f, 5.6f, 10.0f}, {0, 0, -1}};
    expectSameHits(renderMesh, down, "before");

    // Arrays replaced, as a repair moves its result into the mesh.
    auto raised = mesh->vertices;
    for (auto& v : raised)
        v.z += 3.0f;
    // The move hands over raised's buffer, so the vertex data now sits at another address. The
    // normals stay valid because a shift turns no triangle.
    mesh->vertices = std::move(raised);
    mesh->updateBoundingBox();
    expectSameHits(renderMesh, down, "new vertex array");

    // Moved in place with the box kept current.
    mesh->centerMesh();
    // Centring shifts the 8 x 8 grid by -4 in x and y, so (2.3, 5.6) becomes (-1.7, 1.6) and the
    // ray meets the same spot.
    expectSameHits(renderMesh, {{-1.7f, 1.6f, 10.0f}, {0, 0, -1}}, "centred");

    // Moved in place behind the box's back: the explicit hook.
    const std::size_t inner = mesh->vertices.size() / 2 + 1;
    // Neither the array nor the box is replaced by this change, so nothing but the call below
    // announces it. That call comes after the last edit, so no index is built from half-changed
    // data.
    mesh->vertices[inner].z += 0.5f;
    mesh->generateNormal();
    RenderMesh::invalidatePickIndex(mesh.get());
    const Vector3 v = mesh->vertices[inner];
    expectSameHits(renderMesh, {{v.x + 0.2f, v.y + 0.1f, 10.0f}, {0, 0, -1}}, "hook");
    const auto index = TriangleBvh::forMesh(mesh);

    // Index array replaced with fewer triangles.
    mesh->indices.resize(mesh->indices.size() / 2);
    // Shrinking with resize alone keeps the buffer; this asks for a smaller one, though the
    // library may decline. The normals are cut to match, one for each remaining triangle.
    mesh->indices.shrink_to_fit();
    mesh->normals.resize(mesh->triangleCount());
    expectSameHits(renderMesh, {{v.x + 0.2f, v.y + 0.1f, 10.0f}, {0, 0, -1}}, "fewer triangles");
    EXPECT_NE(TriangleBvh::forMesh(mesh), index);
}

TEST(RenderMeshPickIndex, MalformedTrianglesAreNotPicked)
{
    auto mesh = std::make_shared<cwmesh::Mesh>();
    mesh->vertices = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, 1}, {4, 0, 1}, {0, 4, 1}};
    // Second triangle refers to a vertex that does not exist; the third has no normal.
    mesh->indices = {0, 1, 2, 3, 4, 99, 3, 4, 5};
    mesh->normals = {{0, 0, 1}, {0, 0, 1}};
    mesh->updateBoundingBox();
    mesh->displayLists = {0};
    // scanAll is not used here: it would read the missing third normal beyond the end of the
    // array.
    const RenderMesh renderMesh(mesh);
    Hits hits;
    // Both malformed triangles are at z = 1 and would be met at distance 4, before the good one at
    // 5. The single hit at 5 shows that they were passed over.
    ASSERT_TRUE(renderMesh.pointPick({{1, 1, 5}, {0, 0, -1}}, hits));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].triangle, 0u);
    EXPECT_FLOAT_EQ(hits[0].distance, 5.0f);
}

TEST(RenderMeshPickIndex, NonFiniteInputDoesNotCrash)
{
    Random random(7);
    auto mesh = makeSoup(random, 50, {0, 0, 0}, 3.0f, 1.0f);
    // Each triangle adds three vertices, so 4 is the second corner of triangle 1 and 10 the second
    // corner of triangle 3.
    mesh->vertices[4].x = std::nanf("");
    mesh->vertices[10].y = INFINITY;
    // Run again so that the bad corners also reach the normals and the box.
    mesh->generateNormal();
    mesh->updateBoundingBox();
    const RenderMesh renderMesh(mesh);
    const float nan = std::nanf("");
    // In turn: a plain ray, a NaN origin, a NaN direction, a zero direction, and a component so
    // small that its reciprocal, about 1e42, overflows float. A NaN in a returned hit would fail
    // the comparison, as NaN never equals itself.
    for (const Ray& ray : {Ray{{0, 0, 20}, {0, 0, -1}}, Ray{{nan, 0, 20}, {0, 0, -1}}, Ray{{0, 0, 20}, {0, 0, nan}},
                           Ray{{0, 0, 20}, {0, 0, 0}}, Ray{{0, 0, 20}, {1e-42f, 0, -1}}})
        expectSameHits(renderMesh, ray, "ray");

    // A NaN corner among the sampled values still counts as unchanged geometry.
    mesh->vertices.front().z = nan;
    // NaN differs from itself, so a plain == on sampled coordinates would report a change on each
    // call and rebuild the index every time.
    const auto index = TriangleBvh::forMesh(mesh);
    EXPECT_EQ(TriangleBvh::forMesh(mesh), index);
}

TEST(RenderMeshPickIndex, CoordinatesNearTheFloatLimits)
{
    // Finite corners whose extent, and some of whose centres, overflow single precision.
    Random random(11);
    auto mesh = makeSoup(random, 40, {0, 0, 0}, 3.0f, 1.0f);
    // Below the float maximum of about 3.4e38, but the span from -3e38 to 3e38 is 6e38 and becomes
    // infinity, as does the sum of two such corners.
    const float big = 3e38f;
    const auto first = static_cast<std::uint32_t>(mesh->vertices.size());
    mesh->vertices.insert(mesh->vertices.end(), {{big, 0, 0}, {big, big, 0}, {big, 0, big}, {-big, -1, 0},
                                                 {-big, 1, 0}, {-big, 0, 1}});
    for (std::uint32_t k = 0; k < 6; ++k)
        mesh->indices.push_back(first + k);
    // Needed a second time because makeSoup derived the normals and box before the two huge
    // triangles were added.
    finish(*mesh);
    const RenderMesh renderMesh(mesh);
    // The last two rays start in the planes of the huge triangles, x = 3e38 and x = -3e38.
    for (const Ray& ray : {Ray{{0, 0, 20}, {0, 0, -1}}, Ray{{0.5f, 0.5f, -20}, {0, 0, 1}},
                           Ray{{big, 1, 1}, {0, 0, -1}}, Ray{{-big, 0.2f, 0.2f}, {1, 0, 0}}})
        expectSameHits(renderMesh, ray, "ray");
}

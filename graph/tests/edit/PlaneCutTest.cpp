/*
 * Cuts closed meshes with a plane and checks that both halves are closed solids again. The helpers
 * measure what a correct cut must preserve: the two volumes add up to the source, and the new cap
 * on each half has the area of the section and faces outward. Known shapes with areas worked out
 * by hand come first, then corners on or near the plane, random planes, and a triangle soup that
 * has to be welded. The last tests cover the order of progress values and input that cannot be
 * cut.
 */
#include "CutMeshes.h"
#include "PlaneCut.h"
#include "PlaneSplit.h"
#include "Seg2Poly.h"
#include "Simple3DObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace graph;
using namespace graph::test;
using cwmesh::Mesh;
using cwmesh::Vector3;

namespace
{
// `above` is the side the normal points to, so turning the normal round swaps the two.
struct Halves
{
    Mesh above;
    Mesh below;
};

Halves cut(const Mesh& mesh, const Vector3& point, const Vector3& normal)
{
    Halves h;
    PlaneCut().cutMesh(mesh, point, normal, h.above, h.below);
    return h;
}

// Area of the triangles of `half` lying in the plane; each must face along `facing`.
double capArea(const Mesh& half, const Vector3& point, const Vector3& normal, float facing)
{
    // At length 1 the dot product below is a true distance, so the 1e-4 is in mesh units. Left as
    // given, a normal of {1, -1, 0} would stretch it by about 1.41.
    const Vector3 n = normal.normalisedCopy();
    double area = 0.0;
    for (std::size_t t = 0; t < half.triangleCount(); ++t)
    {
        Vector3 c[3];
        half.getTriangle(t, c[0], c[1], c[2]);
        bool onPlane = true;
        for (const Vector3& v : c)
            onPlane = onPlane && std::fabs((v - point).dotProduct(n)) < 1e-4f;
        // A triangle that reaches the plane with one or two corners belongs to the wall, not to
        // the cap.
        if (!onPlane)
            continue;
        area += 0.5 * (c[1] - c[0]).crossProduct(c[2] - c[0]).length();
        EXPECT_GT(half.normals[t].dotProduct(n) * facing, 0.999f) << "cap triangle " << t;
    }
    return area;
}

void expectSoundHalves(const Mesh& source, const Vector3& point, const Vector3& normal, double sectionArea)
{
    const Halves h = cut(source, point, normal);
    // A positive signed volume means the triangles face outward; a half turned inside out would
    // still be closed but come out negative. The cap of `below` looks along the normal and that of
    // `above` against it, hence the 1 and -1 further down.
    for (const Mesh* half : {&h.above, &h.below})
    {
        EXPECT_TRUE(isClosed(*half));
        ASSERT_EQ(half->normals.size(), half->triangleCount());
        for (const Vector3& n : half->normals)
            EXPECT_NEAR(n.length(), 1.0f, 1e-4f);
        EXPECT_GT(signedVolume(*half), 0.0);
    }
    const double volume = signedVolume(source);
    EXPECT_NEAR(signedVolume(h.above) + signedVolume(h.below), volume, 1e-5 * volume);
    EXPECT_NEAR(capArea(h.below, point, normal, 1.0f), sectionArea, 1e-5 * sectionArea);
    EXPECT_NEAR(capArea(h.above, point, normal, -1.0f), sectionArea, 1e-5 * sectionArea);
}

double regularPolygonArea(int n, double radius)
{
    // Sums n triangles from the centre, each with two sides of `radius` and an angle of 2 pi / n
    // between them. For n = 4 and radius 1 this gives 0.5 * 4 * 1 = 2, the square inscribed in the
    // unit circle.
    return 0.5 * n * radius * radius * std::sin(2.0 * M_PI / n);
}
} // namespace

TEST(PlaneCutClosed, BothHalvesClosedCappedAndOutward)
{
    const Mesh cube = *cwmesh::Simple3DObject::makeCube(20.0f);
    const Mesh torus = *cwmesh::Simple3DObject::makeTorus(30.0f, 10.0f, 24, 48);
    // A 60 wide box with a 40 wide hollow and a 20 wide solid inside it. At Z 10 the cap must
    // leave the hollow open: 3600 - 1600 + 400 = 2400.
    Mesh shells = box({-30, -30, 0}, {30, 30, 20});
    append(shells, box({-20, -20, 2}, {20, 20, 18}, true));
    append(shells, box({-10, -10, 4}, {10, 10, 16}));
    // The torus's z = 0 ring of vertices lies at the tube's inner edge, 20 from the axis.
    const double ring = regularPolygonArea(48, 40.0) - regularPolygonArea(48, 20.0);
    struct Case
    {
        const char* name;
        // Case is a plain aggregate, so a temporary mesh bound here inside braces lives as long as
        // `cases`. Giving Case a constructor would end that and leave the reference dangling.
        const Mesh& mesh;
        Vector3 point;
        Vector3 normal;
        double area;
    };
    const Case cases[] = {
        {"cube through its middle", cube, {0, 0, 10}, {0, 0, 1}, 400.0},
        {"cube through two vertical edges", cube, {0, 0, 0}, {1, -1, 0}, 20.0 * 20.0 * std::sqrt(2.0)},
        {"torus through a ring of vertices", torus, {0, 0, 0}, {0, 0, 1}, ring},
        {"torus through its axis", torus, {0, 0, 0}, {1, 0, 0}, 2.0 * regularPolygonArea(24, 10.0)},
        {"U-prism across both legs", uPrism(), {0, 15, 0}, {0, 1, 0}, 200.0},
        {"three nested shells", shells, {0, 0, 10}, {0, 0, 1}, 3600.0 - 1600.0 + 400.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        expectSoundHalves(c.mesh, c.point, c.normal, c.area);
    }
}

TEST(PlaneCutClosed, FaceInThePlaneGoesWholeAbove)
{
    // The bottom face lies in the plane; the normal points down, out of the cube.
    const Mesh cube = *cwmesh::Simple3DObject::makeCube(20.0f);
    // `below` loses its bottom face to the other half and still has the full 8000, because a new
    // cap closes the opening.
    const Halves h = cut(cube, {0, 0, 0}, {0, 0, -1});
    EXPECT_TRUE(isClosed(h.below));
    EXPECT_NEAR(signedVolume(h.below), 8000.0, 1e-6 * 8000.0);
    // Above: the bottom face and its cap, back to back.
    EXPECT_TRUE(isClosed(h.above));
    EXPECT_EQ(h.above.triangleCount(), 4u);
    EXPECT_NEAR(signedVolume(h.above), 0.0, 1e-9);
}

namespace
{
// A 20 mm box with a ring of corners halfway up, each `offsets[i]` above z = 10.
Mesh ringedBox(const float (&offsets)[4])
{
    const float corner[4][2] = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
    Mesh mesh;
    // The order of pushing matters: at() finds corner i of a layer at 4 * layer + i, and its i % 4
    // joins the last side wall to the first corner.
    for (int layer = 0; layer < 3; ++layer)
        for (int i = 0; i < 4; ++i)
            mesh.vertices.emplace_back(corner[i][0], corner[i][1], layer == 1 ? 10.0f + offsets[i] : 10.0f * layer);
    const auto at = [](int layer, int i) { return std::uint32_t(4 * layer + i % 4); };
    mesh.indices = {at(0, 0), at(0, 2), at(0, 1), at(0, 0), at(0, 3), at(0, 2),
                    at(2, 0), at(2, 1), at(2, 2), at(2, 0), at(2, 2), at(2, 3)};
    for (int layer = 0; layer < 2; ++layer)
        for (int i = 0; i < 4; ++i)
            mesh.indices.insert(mesh.indices.end(), {at(layer, i), at(layer, i + 1), at(layer + 1, i + 1), at(layer, i),
                                                     at(layer + 1, i + 1), at(layer + 1, i)});
    mesh.generateNormal();
    return mesh;
}
} // namespace

// Corners within rounding noise of the plane are taken as on it: no slivers without area.
TEST(PlaneCutClosed, CornersAHairOffThePlaneAreTakenAsOnIt)
{
    const float flat[4] = {0, 0, 0, 0};
    const Halves clean = cut(ringedBox(flat), {0, 0, 10}, {0, 0, 1});
    const struct
    {
        const char* name;
        float hair;
        bool snapped;
    } cases[] = {{"a few float steps", 2e-6f, true}, {"a visible step", 1e-3f, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Neighbouring corners lie on opposite sides of the plane. Floats near 10 are about 1e-6
        // apart, so 2e-6 is two steps and counts as noise, while 1e-3 is a real crossing.
        const float offsets[4] = {c.hair, -c.hair, c.hair, -c.hair};
        const Mesh box = ringedBox(offsets);
        ASSERT_TRUE(isClosed(box));
        expectSoundHalves(box, {0, 0, 10}, {0, 0, 1}, 400.0);
        const Halves h = cut(box, {0, 0, 10}, {0, 0, 1});
        // Equal triangle counts mean that the plane cut through no wall triangle, just as with the
        // flat ring. A real crossing splits walls and adds triangles.
        EXPECT_EQ(h.above.triangleCount() == clean.above.triangleCount() &&
                      h.below.triangleCount() == clean.below.triangleCount(),
                  c.snapped);
    }
}

TEST(PlaneCutClosed, RandomPlanesThroughTorusAndUPrism)
{
    const Mesh meshes[] = {*cwmesh::Simple3DObject::makeTorus(30.0f, 10.0f, 24, 48), uPrism()};
    std::mt19937 random(31);
    for (const Mesh& mesh : meshes)
    {
        cwmesh::AABB bounds = cwmesh::AABB::invalid;
        for (const Vector3& v : mesh.vertices)
            bounds.merge(v);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (int k = 0; k < 200; ++k)
        {
            const Vector3 point(bounds.min.x + (unit(random) + 1.0f) / 2.0f * (bounds.max.x - bounds.min.x),
                                bounds.min.y + (unit(random) + 1.0f) / 2.0f * (bounds.max.y - bounds.min.y),
                                bounds.min.z + (unit(random) + 1.0f) / 2.0f * (bounds.max.z - bounds.min.z));
            const Vector3 normal(unit(random), unit(random), unit(random));
            const Halves h = cut(mesh, point, normal);
            // A point within the bounds does not ensure that the plane meets the mesh, since it
            // may pass a corner of the bounding box. Such misses are skipped.
            if (h.above.indices.empty() || h.below.indices.empty())
                continue;
            SCOPED_TRACE("plane " + std::to_string(k));
            EXPECT_TRUE(isClosed(h.above));
            EXPECT_TRUE(isClosed(h.below));
            const double volume = signedVolume(mesh);
            EXPECT_NEAR(signedVolume(h.above) + signedVolume(h.below), volume, 1e-5 * volume);
        }
    }
}

TEST(PlaneCutClosed, SignedZeroCornersOfASoupWeldIntoOne)
{
    // An octahedron as a soup: every triangle has corners of its own, and the shared corners
    // carry -0.0 in some triangles and +0.0 in others.
    const Vector3 corners[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const int faces[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4},
                             {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
    Mesh soup;
    for (int f = 0; f < 8; ++f)
    {
        for (int c : faces[f])
        {
            // -0.0 and +0.0 compare equal but differ in their bits, so a weld that goes by bits
            // would keep both corners and leave the surface open between neighbouring faces.
            Vector3 v = corners[c];
            // One zero turned negative: two would cancel in a hash that adds bit patterns.
            for (int axis = 0; axis < 3 && f % 2 == 1; ++axis)
            {
                if (v[axis] == 0.0f)
                {
                    v[axis] = -0.0f;
                    break;
                }
            }
            soup.indices.push_back(static_cast<std::uint32_t>(soup.vertices.size()));
            soup.vertices.push_back(v);
        }
    }
    const Halves h = cut(soup, {0, 0, 0.5f}, {0, 0, 1});
    EXPECT_TRUE(isClosed(h.above));
    EXPECT_TRUE(isClosed(h.below));
    // Apex and four crossing points above; four corners, the crossing points and the bottom below.
    EXPECT_EQ(h.above.vertices.size(), 5u);
    EXPECT_EQ(h.below.vertices.size(), 9u);
    // The octahedron is two pyramids of height 1 on a square of area 2, so its volume is 2 * (2 *
    // 1 / 3) = 4/3.
    EXPECT_NEAR(signedVolume(h.above) + signedVolume(h.below), 4.0 / 3.0, 1e-6);
}

TEST(PlaneCutProgress, StagesMapIntoTheRange)
{
    struct Case
    {
        int from, to;
        std::vector<int> expected;
    };
    // The stages 30, 60, 80, 95 and 100 are scaled into the range and rounded down: for 0 to 33,
    // 60 gives 19.8 and so 19. The range 33 to 66 adds 33 to those values.
    const Case cases[] = {
        {0, 100, {30, 60, 80, 95, 100}}, {0, 33, {9, 19, 26, 31, 33}}, {33, 66, {42, 52, 59, 64, 66}}};
    const Mesh cube = *cwmesh::Simple3DObject::makeCube(20.0f);
    for (const Case& c : cases)
    {
        std::vector<int> reported;
        PlaneCut planeCut;
        // The lambda captures nothing, so it converts to a plain function pointer. The list
        // reaches it through `user` and must live until cutMesh returns.
        planeCut.setCallBack([](int value, void* user)
                             { static_cast<std::vector<int>*>(user)->push_back(value); },
                             &reported, c.from, c.to);
        Mesh above, below;
        planeCut.cutMesh(cube, {0, 0, 10}, {0, 0, 1}, above, below);
        EXPECT_EQ(reported, c.expected) << c.from << " to " << c.to;
    }
}

TEST(PlaneCutInput, MissOrBrokenInputLeavesOneOrBothHalvesEmpty)
{
    const Mesh cube = *cwmesh::Simple3DObject::makeCube(20.0f);
    Mesh nanCorner = cube;
    nanCorner.vertices[3].z = NAN;
    Mesh badIndex = cube;
    badIndex.indices[5] = 99;
    struct Case
    {
        const char* name;
        const Mesh& mesh;
        Vector3 point;
        Vector3 normal;
        bool aboveFull;
    };
    const Case cases[] = {
        {"plane above the cube", cube, {0, 0, 30}, {0, 0, 1}, false},
        {"plane below the cube", cube, {0, 0, -5}, {0, 0, 1}, true},
        {"corner not a number", nanCorner, {0, 0, 10}, {0, 0, 1}, false},
        {"index past the vertices", badIndex, {0, 0, 10}, {0, 0, 1}, false},
        {"normal not finite", cube, {0, 0, 10}, {0, 0, INFINITY}, false},
        {"zero normal", cube, {0, 0, 10}, {0, 0, 0}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh above, below;
        // An old vertex in the output shows that a cut clears what the caller left there, even
        // when it fails.
        above.vertices.push_back({1, 2, 3});
        PlaneCut().cutMesh(c.mesh, c.point, c.normal, above, below);
        const Mesh& full = c.aboveFull ? above : below;
        const Mesh& empty = c.aboveFull ? below : above;
        EXPECT_FALSE(empty.isValid());
        EXPECT_TRUE(empty.vertices.empty() && empty.indices.empty() && empty.normals.empty());
        // Where the plane misses the cube, one half gets it whole: 12 triangles and 8 welded
        // vertices, with no cap. For broken input `aboveFull` is false too, so the name tells the
        // cases apart, and both halves must be empty.
        if (c.aboveFull || std::string(c.name) == "plane above the cube")
        {
            EXPECT_EQ(full.triangleCount(), 12u);
            EXPECT_EQ(full.vertices.size(), 8u);
            EXPECT_TRUE(isClosed(full));
        }
        else
            EXPECT_FALSE(full.isValid());
    }
}

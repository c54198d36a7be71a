/*
 * Checks when two triangles count as crossing, and how the grid that finds nearby faces is sized
 * and queried. The crossing tests place a second triangle against a fixed one in the plane z = 0
 * and ask in both orders; shared corners are recognised by equal vertex numbers, not equal
 * positions. Line, segment and box queries are tested one by one, then triangles with NaN or
 * infinite corners. The grid tests first check the cell counts for a given size, then build a grid
 * over a flat sheet and follow the face flags that steer repeated queries.
 */
#include "RepairFixtures.h"

#include "core/Intersect.h"
#include "core/SpatialHash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace cwrepair;
using namespace repairtest;

namespace {

// Two loose triangles over their own positions; corners with equal numbers are shared.
struct TrianglePair
{
    std::vector<Vector3> points;
    Face f, g;

    // Both normals are worked out here from the common list, since nothing later in these tests
    // sets them.
    TrianglePair(std::vector<Vector3> p, std::array<int, 3> a, std::array<int, 3> b)
        : points(std::move(p)), f(a[0], a[1], a[2]), g(b[0], b[1], b[2])
    {
        f.calNormal(points);
        g.calNormal(points);
    }
};

// The reference triangle is (0,0,0), (4,0,0), (0,4,0) as corners 0, 1, 2.
std::vector<Vector3> withBase(std::initializer_list<Vector3> more)
{
    // Points passed in get the numbers 3, 4, 5 and so on, which is how the tables below refer to
    // them.
    std::vector<Vector3> p{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
    p.insert(p.end(), more);
    return p;
}

} // namespace

TEST(RepairIntersect, FacePairs)
{
    struct Case
    {
        const char* name;
        std::vector<Vector3> points;
        std::array<int, 3> g;
        bool crossing;
    };
    // In the first steep case the edge from (1, 1, -1) to (1, 1, 1) passes z = 0 at (1, 1), inside
    // the base because 1 + 1 < 4. In the bent case the normals have a dot product of about 0.97,
    // below the limit, so the pair is not taken as folded flat. Touching at (1, 1, 0) with one
    // corner counts for the tilted triangle but not for the upright one, whose normal is at right
    // angles to the base's.
    const Case cases[] = {
        {"three shared corners", withBase({}), {0, 2, 1}, true},
        {"shared edge, folded onto each other in one plane", withBase({{1, 2, 0}}), {0, 1, 3}, true},
        {"shared edge, continuing across it in one plane", withBase({{1, -2, 0}}), {0, 1, 3}, false},
        {"shared edge, same side but bent (|dot| <= 0.9999)", withBase({{1, 2, 0.5f}}), {0, 1, 3}, false},
        {"one shared corner, steep, the opposite edge pierces", withBase({{1, 1, -1}, {1, 1, 1}}), {0, 3, 4}, true},
        {"one shared corner, steep, apart", withBase({{-1, -1, -1}, {-1, -1, 1}}), {0, 3, 4}, false},
        {"one shared corner, coplanar, touching there only", withBase({{-4, 0, 0}, {0, -4, 0}}), {0, 3, 4}, false},
        {"one shared corner, coplanar, edges crossing", withBase({{3, -1, 0}, {3, 3, 0}}), {0, 3, 4}, true},
        {"no shared corner, steep, touching the plane with a corner", withBase({{1, 1, 0}, {1, 1, 2}, {2, 1, 2}}),
         {3, 4, 5}, false},
        {"no shared corner, tilted, touching with a corner", withBase({{1, 1, 0}, {1, 3, 1}, {3, 1, 1}}), {3, 4, 5},
         true},
        {"no shared corner, steep, crossing", withBase({{1, 1, -1}, {1, 1, 1}, {2, 1, 1}}), {3, 4, 5}, true},
        {"coplanar, disjoint", withBase({{5, 5, 0}, {6, 5, 0}, {5, 6, 0}}), {3, 4, 5}, false},
        {"coplanar, one inside the other", withBase({{1, 1, 0}, {2, 1, 0}, {1, 2, 0}}), {3, 4, 5}, true},
        {"parallel planes", withBase({{0, 0, 1}, {4, 0, 1}, {0, 4, 1}}), {3, 4, 5}, false},
    };
    for (const Case& c : cases) {
        TrianglePair pair(c.points, {0, 1, 2}, c.g);
        EXPECT_EQ(Intersect(pair.points).testFaceFaceIntersection(&pair.f, &pair.g), c.crossing) << c.name;
        // The swap matters because shared corners are listed in the order of the first face, so
        // the two calls do not see the same arrangement.
        EXPECT_EQ(Intersect(pair.points).testFaceFaceIntersection(&pair.g, &pair.f), c.crossing) << c.name << ", swapped";
    }
    // Unlike the first case in the table, where two faces share three corners, this passes one and
    // the same Face twice.
    TrianglePair same(withBase({}), {0, 1, 2}, {0, 1, 2});
    EXPECT_FALSE(Intersect(same.points).testFaceFaceIntersection(&same.f, &same.f)) << "a face with itself";
}

TEST(RepairIntersect, SharedCornersAreCountedInTheFirstFacesOrder)
{
    TrianglePair pair(withBase({{9, 9, 9}}), {0, 1, 2}, {2, 3, 0});
    int shared[9] = {};
    EXPECT_EQ(Intersect::getSharedVertexCount(&pair.f, &pair.g, shared), 2);
    // The second face lists 2 before 0; the result follows the first face and gives 0, then 2.
    EXPECT_EQ(shared[0], 0);
    EXPECT_EQ(shared[1], 2);
}

TEST(RepairIntersect, LinesSegmentsAndBoxes)
{
    // The second triangle has its corners on the plane z = x. Its first corner repeats the
    // position of corner 0 under a number of its own.
    TrianglePair base(withBase({{0, 0, 0}, {4, 0, 4}, {0, 4, 0}}), {0, 1, 2}, {3, 4, 5});
    const Face* f = &base.f;
    EXPECT_FALSE(Intersect(base.points).intersectionOfLine2Triangle(f, {1, 1, 1}, {1, 0, 0})) << "parallel";
    // The direction's length counts: from z = 1 with a step of -2 the plane is met at 0.5 of the
    // step. Starting at z = 3 needs 1.5 steps and starting at z = -1 needs -0.5, and both are
    // refused below.
    EXPECT_TRUE(Intersect(base.points).intersectionOfLine2Triangle(f, {1, 1, 1}, {0, 0, -2})) << "through the inside";
    EXPECT_FALSE(Intersect(base.points).intersectionOfLine2Triangle(f, {2, 2, 1}, {0, 0, -2})) << "on the side V1-V2";
    EXPECT_TRUE(Intersect(base.points).intersectionOfLine2Triangle(f, {0, 0, 1}, {0, 0, -2})) << "on V0";
    EXPECT_FALSE(Intersect(base.points).intersectionOfLine2Triangle(f, {1, 1, 3}, {0, 0, -2})) << "beyond the line's end";
    EXPECT_FALSE(Intersect(base.points).intersectionOfLine2Triangle(f, {1, 1, -1}, {0, 0, -2})) << "behind the origin";

    // A segment inside the tilted face's box whose line meets the face (z = x) only
    // beyond its end point.
    Face& tilted = base.g;
    // At x = 2 the face lies at z = 2, so a segment ending at 1.5 stops short and one ending at
    // 2.5 goes through.
    EXPECT_FALSE(Intersect(base.points).intersectionOfSegment2Triangle({2, 1, 0}, {2, 1, 1.5f}, &tilted));
    EXPECT_TRUE(Intersect(base.points).intersectionOfSegment2Triangle({2, 1, 0}, {2, 1, 2.5f}, &tilted));
    EXPECT_FALSE(Intersect(base.points).intersectionOfSegment2Triangle({9, 9, 0}, {9, 9, 9}, &tilted)) << "boxes apart";

    const Box3 box({0, 0, 0}, {1, 1, 1});
    Vector3 hit;
    EXPECT_TRUE(Intersect::intersectionOfLine2Box(box, {0.5f, 0.5f, 0.5f}, {1, 0, 0}, hit));
    EXPECT_EQ(hit, Vector3(0.5f, 0.5f, 0.5f)) << "from inside, at the origin";
    EXPECT_TRUE(Intersect::intersectionOfLine2Box(box, {-1, 0.5f, 0.5f}, {1, 0, 0}, hit));
    // From x = -1 along +x, the hit is the point of entry on the side x = 0.
    EXPECT_EQ(hit, Vector3(0, 0.5f, 0.5f));
    EXPECT_FALSE(Intersect::intersectionOfLine2Box(box, {-1, 0.5f, 0.5f}, {-1, 0, 0}, hit)) << "pointing away";
    EXPECT_FALSE(Intersect::intersectionOfLine2Box(box, {-1, 3, 0.5f}, {1, 0, 0}, hit)) << "passing beside";
}

TEST(RepairIntersect, NonFiniteTrianglesCrossNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The second set is the steep crossing case from the table with one y turned into NaN. Ordered
    // comparisons with NaN are false, so a check that rejects only on a true comparison would let
    // such a triangle through.
    const std::vector<std::vector<Vector3>> others = {
        withBase({{nan, 0, 0}, {1, 1, 1}, {2, 0, -1}}),
        withBase({{1, 1, -1}, {1, nan, 1}, {2, 1, 1}}),
        withBase({{inf, 1, -1}, {1, 1, 1}, {-inf, 1, 1}}),
    };
    for (const auto& p : others) {
        TrianglePair pair(p, {0, 1, 2}, {3, 4, 5});
        EXPECT_FALSE(Intersect(pair.points).testFaceFaceIntersection(&pair.f, &pair.g));
        EXPECT_FALSE(Intersect(pair.points).testFaceFaceIntersection(&pair.g, &pair.f));
    }
}

TEST(RepairGrid, BestDimCounts)
{
    struct Case
    {
        const char* name;
        int elems;
        Vector3 size;
        Vector3 counts;  // expected; (0, 0, 0) when only the bounds are checked
    };
    const float inf = std::numeric_limits<float>::infinity();
    // With several long axes the cells come out square: 6000 elements in 10 x 20 x 30 give cells
    // of side 1, and 100 elements on 10 x 40 give side 2, hence 5 x 20. An axis without length
    // gets one cell.
    const Case cases[] = {
        {"three long axes", 1000, {10, 10, 10}, {10, 10, 10}},
        {"three long axes, unequal", 6000, {10, 20, 30}, {10, 20, 30}},
        {"two long axes", 100, {10, 40, 0}, {5, 20, 1}},
        {"one long axis", 50, {0, 7, 0}, {1, 50, 1}},
        {"no long axis", 50, {0, 0, 0}, {1, 1, 1}},
        {"tiny", 1000, {1e-15f, 1e-15f, 1e-15f}, {}},
        {"huge", 1000, {1e30f, 1e30f, 1e30f}, {}},
        {"long and thin", 10, {1, 1e-3f, 1e-3f}, {}},
        {"infinite", 1000, {inf, 1, 1}, {}},
        {"at the float limit", 1000000, {3e38f, 3e38f, 1}, {}},
    };
    for (const Case& c : cases) {
        Vector3 counts;
        BestDim(c.elems, c.size, counts);
        // A zero vector cannot be a real result, as each count is at least 1, so it can mark the
        // cases checked by bounds alone.
        if (c.counts != Vector3()) {
            EXPECT_EQ(counts, c.counts) << c.name;
            continue;
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(counts[i], 1.0f) << c.name;
            EXPECT_EQ(counts[i], std::floor(counts[i])) << c.name;
        }
        // Multiplied as double to keep large counts exact. For 1000 elements the limit is 2008
        // cells; an infinite count would pass the two checks above but fail here.
        EXPECT_LE(double(counts.x) * counts.y * counts.z, 2.0 * c.elems + 8) << c.name;
    }
}

TEST(RepairGrid, FlatMeshGetsAThinGridAndFindsItsFaces)
{
    const Mesh flat = sheet(10, 10);
    auto model = flat.build();
    SpatialHash grid(model->getPositions());
    grid.build(model->getFaces(), GridBox());
    EXPECT_GE(grid.cellCounts().z, 1.0f);
    EXPECT_LT(grid.cellCounts().z, grid.cellCounts().x);
    // The box grows by a hundredth of its diagonal on every side.
    const float d = std::sqrt(200.0f) / 100.0f;
    EXPECT_NEAR(grid.box().min.x, -d, 1e-4f);
    EXPECT_NEAR(grid.box().max.z, d, 1e-4f);
    // A query finds each overlapping face once and marks it; searched faces stay out.
    std::vector<Face*> found;
    GridBox corner;
    corner.min = Vector3(0, 0, 0);
    corner.max = Vector3(0.5f, 0.5f, 0);
    grid.queryBox(corner, found);
    ASSERT_EQ(found.size(), 2u);
    for (Face* f : found) {
        EXPECT_TRUE(f->m_flags & FLAG_VISITED);
        // Assigned rather than added, so the visited mark goes away and the searched mark alone
        // has to keep the faces out.
        f->m_flags = FACE_SEARCHED;
    }
    // found still holds the two faces from before, so the empty result also shows that a query
    // clears the list first.
    grid.queryBox(corner, found);
    EXPECT_TRUE(found.empty());
}

/*
 * Pins down the conventions of the vector, box, plane and intersection code with small shapes
 * whose answers can be worked out by hand. Most intersection functions return a pair: a hit flag
 * first, then a distance along the ray or a point. Several expectations record choices that
 * callers have to know, such as boxes compared in XY only, hits behind a ray's origin and a
 * required corner order. Many tests run a table of named cases, and the name is reported with a
 * failure.
 */
#include "base/AABB.h"
#include "base/Maths.h"
#include "base/Plane.h"
#include "base/Triangle.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

using namespace cwmesh;

namespace
{
AABB box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    return AABB(Vector3(x0, y0, z0), Vector3(x1, y1, z1));
}
} // namespace

TEST(Vector3Test, NormalisingAZeroVectorLeavesItZero)
{
    Vector3 v;
    EXPECT_EQ(v.normalise(), 0.0f);
    EXPECT_EQ(v, Vector3::zero);
    // The length is 5, so the components become 3/5 and 4/5.
    EXPECT_EQ(Vector3(0, 3, 4).normalisedCopy(), Vector3(0, 0.6f, 0.8f));
    EXPECT_EQ(Vector2().normalisedCopy(), Vector2::zero);
}

TEST(AABBTest, DefaultIsZeroBoxAndInvalidIsTheAccumulationStart)
{
    AABB fromDefault;
    fromDefault.merge(box(2, 2, 2, 3, 3, 3));
    // The default box already contains the origin, so merging a box from 2 to 3 leaves its minimum
    // at 0. Accumulating has to start from AABB::invalid instead.
    EXPECT_EQ(fromDefault.min, Vector3::zero);

    AABB acc = AABB::invalid;
    // The limits are reversed, minimum at the top of the float range and maximum at the bottom, so
    // the first merge replaces both.
    EXPECT_EQ(acc.min, Vector3(FLT_MAX, FLT_MAX, FLT_MAX));
    EXPECT_EQ(acc.max, Vector3(-FLT_MAX, -FLT_MAX, -FLT_MAX));
    acc.merge(box(2, 2, 2, 3, 3, 3));
    EXPECT_EQ(acc.min, Vector3(2, 2, 2));
    EXPECT_EQ(acc.max, Vector3(3, 3, 3));
}

TEST(AABBTest, IntersectLooksAtXYOnly)
{
    struct Case
    {
        const char* name;
        AABB a, b;
        bool expected;
    };
    // Boxes 99 apart in Z still intersect because Z is ignored, and sharing just a side at x = 1
    // is enough.
    const Case cases[] = {
        {"far above, overlapping in XY", box(0, 0, 0, 1, 1, 1), box(0.5f, 0.5f, 100, 2, 2, 101), true},
        {"touching sides", box(0, 0, 0, 1, 1, 1), box(1, 0, 0, 2, 1, 1), true},
        {"apart in X", box(0, 0, 0, 1, 1, 1), box(1.1f, 0, 0, 2, 1, 1), false},
        {"apart in Y", box(0, 0, 0, 1, 1, 1), box(0, -2, 0, 1, -0.1f, 1), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a.intersect(c.b), c.expected) << c.name;
}

TEST(AABBTest, OverlapMeansInside)
{
    const AABB outer = box(0, 0, 0, 10, 10, 10);
    // Not symmetric: a.overlap(b) asks whether a lies within b, and a box lies within itself.
    EXPECT_TRUE(box(1, 1, 1, 2, 2, 2).overlap(outer));
    EXPECT_TRUE(outer.overlap(outer));
    EXPECT_FALSE(outer.overlap(box(1, 1, 1, 2, 2, 2)));
}

TEST(AABBTest, SpaceIsTheLargerAxisGap)
{
    struct Case
    {
        const char* name;
        AABB a, b;
        float expected;
    };
    const AABB unit = box(0, 0, 0, 1, 1, 1);
    // In the first case the gaps are 4 - 1 = 3 in X and 6 - 1 = 5 in Y, so the result is 5, not
    // the diagonal distance. The last case is 4 apart in Z but gives 0, since only X and Y are
    // measured.
    const Case cases[] = {
        {"b up-right: 3 in X, 5 in Y", unit, box(4, 6, 0, 5, 7, 1), 5},
        {"a up-right", box(4, 6, 0, 5, 7, 1), unit, 5},
        {"a right, below b", box(4, -7, 0, 5, -6, 1), unit, 6},
        {"b left and above", unit, box(-6, 4, 0, -5, 5, 1), 5},
        {"only X apart", unit, box(3, 0, 0, 4, 1, 1), 2},
        {"only Y apart", unit, box(0, -3.5f, 0, 1, -2, 1), 2},
        {"touching", unit, box(1, 0, 0, 2, 1, 1), 0},
        {"overlapping in XY", unit, box(0.5f, 0.5f, 5, 2, 2, 6), 0},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.a.space(c.b), c.expected) << c.name;
}

TEST(PlaneTest, SidesAndPoints)
{
    // A plane holds the points where normal · p + d = 0, so d = -5 with unitZ is the level z = 5.
    const Plane z5(Vector3::unitZ, -5.0f);
    // Side codes: 1 where the normal points, 2 behind the plane, 0 on it, and 3 for a box lying on
    // both sides.
    EXPECT_EQ(z5.getSide(Vector3(0, 0, 6)), 1);
    EXPECT_EQ(z5.getSide(Vector3(0, 0, 4)), 2);
    EXPECT_EQ(z5.getSide(Vector3(0, 0, 5)), 0);
    EXPECT_EQ(z5.getSide(box(0, 0, 6, 1, 1, 7)), 1);
    EXPECT_EQ(z5.getSide(box(0, 0, 1, 1, 1, 2)), 2);
    EXPECT_EQ(z5.getSide(box(0, 0, 4, 1, 1, 6)), 3);
    // The coordinates that the normal leaves free are expected to be 1 and the other is solved
    // for: z = 5 here, and 2x + 4 = 0 gives x = -2 in the next line.
    EXPECT_EQ(z5.getPointOnPlane(), Vector3(1, 1, 5));
    EXPECT_EQ(Plane(Vector3(2, 0, 0), 4.0f).getPointOnPlane(), Vector3(-2, 1, 1));
    // d is minus the dot product of the normal and the given point, here -7.
    EXPECT_EQ(Plane(Vector3::unitZ, Vector3(3, 3, 7)).d, -7.0f);
    // Projection removes the part along the normal and ignores d, as suits a direction.
    EXPECT_EQ(z5.projectVector(Vector3(1, 2, 3)), Vector3(1, 2, 0));
}

TEST(PlaneTest, DegeneratePlanesStayFinite)
{
    const Vector3 p = Plane().getPointOnPlane();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    Plane zero;
    EXPECT_EQ(zero.normalise(), 0.0f);
    EXPECT_EQ(zero.normal, Vector3::zero);
    Plane scaled(Vector3(0, 0, 2), -10.0f);
    EXPECT_EQ(scaled.normalise(), 2.0f);
    // Normal and d are divided by the same length, 2, so the plane still describes the same
    // points: z = 5.
    EXPECT_EQ(scaled.d, -5.0f);
}

TEST(PlaneTest, IntersectWithLine)
{
    const Plane z5(Vector3::unitZ, -5.0f);
    const auto hit = z5.intersectWithLine(Vector3(1, 2, 0), Vector3(1, 2, 1));
    EXPECT_TRUE(hit.first);
    EXPECT_EQ(hit.second, Vector3(1, 2, 5)); // beyond the segment still counts
    const auto parallel = z5.intersectWithLine(Vector3(0, 0, 0), Vector3(3, 0, 0));
    EXPECT_FALSE(parallel.first);
    EXPECT_EQ(parallel.second, Vector3::zero);
    // Two equal points define no direction, so this counts as a miss.
    EXPECT_FALSE(z5.intersectWithLine(Vector3(1, 1, 1), Vector3(1, 1, 1)).first);
}

TEST(MathTest, FaceNormalIsNotNormalised)
{
    // The length of 4 is twice the triangle's area of 2; callers that need a unit normal must
    // normalise it themselves.
    EXPECT_EQ(Math::calculateFaceNormal(Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(2, 2, 0)), Vector3(0, 0, 4));
}

TEST(MathTest, RayAgainstBox)
{
    struct Case
    {
        const char* name;
        Ray ray;
        bool hit;
        float t;
    };
    const AABB b = box(0, 0, 0, 2, 2, 2);
    // A start inside the box or on its face counts as a hit at distance 0. Misses also carry 0, so
    // the flag has to be read before the distance.
    const Case cases[] = {
        {"starts inside", Ray(Vector3(1, 1, 1), Vector3::unitX), true, 0},
        {"min-x face", Ray(Vector3(-3, 1, 1), Vector3::unitX), true, 3},
        {"max-z face", Ray(Vector3(1, 1, 7), Vector3::negativeUnitZ), true, 5},
        {"grazes an edge", Ray(Vector3(-1, 2, 2), Vector3::unitX), true, 1},
        {"passes beside", Ray(Vector3(-1, 2.01f, 1), Vector3::unitX), false, 0},
        {"points away", Ray(Vector3(3, 1, 1), Vector3::unitX), false, 0},
        {"on the face", Ray(Vector3(0, 1, 1), Vector3::unitX), true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto r = Math::intersects(c.ray, b);
        EXPECT_EQ(r.first, c.hit);
        EXPECT_FLOAT_EQ(r.second, c.t);
    }
}

TEST(MathTest, RayAgainstSphere)
{
    // The distance belongs to the point of the ray nearest the centre, not to the surface: 10
    // here, although the ray enters the sphere at about 9.13.
    auto hit = Math::intersects(Ray(Vector3(-10, 0, 0), Vector3::unitX), Vector3(0, 0.5f, 0), 1.0f);
    EXPECT_TRUE(hit.first);
    EXPECT_FLOAT_EQ(hit.second, 10.0f);
    hit = Math::intersects(Ray(Vector3(10, 0, 0), Vector3::unitX), Vector3::zero, 1.0f);
    EXPECT_TRUE(hit.first);
    // A sphere behind the origin still counts as hit, with a negative distance.
    EXPECT_FLOAT_EQ(hit.second, -10.0f);
    EXPECT_FALSE(Math::intersects(Ray(Vector3(-10, 2, 0), Vector3::unitX), Vector3::zero, 1.0f).first);
}

TEST(MathTest, RayAgainstTriangleSeesBothFaces)
{
    const Vector3 a(0, 0, 0), b(4, 0, 0), c(0, 4, 0);
    const Ray down(Vector3(1, 1, 5), Vector3::negativeUnitZ);
    const auto ccw = Math::intersects(down, a, b, c);
    const auto cw = Math::intersects(down, a, c, b);
    EXPECT_TRUE(ccw.first && cw.first);
    EXPECT_FLOAT_EQ(ccw.second, 5.0f);
    EXPECT_FLOAT_EQ(cw.second, 5.0f);

    // The ray starts 2 below the triangle and points further down, so the hit lies behind it at
    // -2; callers that want only what is in front must check the sign.
    const auto behind = Math::intersects(Ray(Vector3(1, 1, -2), Vector3::negativeUnitZ), a, b, c);
    EXPECT_TRUE(behind.first);
    EXPECT_FLOAT_EQ(behind.second, -2.0f);

    // At (3, 3) the ray passes beyond the slanted side, where x + y = 4. The next two misses are a
    // ray parallel to the plane and a triangle with two equal corners.
    EXPECT_FALSE(Math::intersects(Ray(Vector3(3, 3, 5), Vector3::negativeUnitZ), Triangle(a, b, c)).first);
    EXPECT_FALSE(Math::intersects(Ray(Vector3(1, 1, 5), Vector3::unitX), a, b, c).first);
    EXPECT_FALSE(Math::intersects(down, a, a, c).first);
}

TEST(MathTest, CircleAgainstSegment)
{
    struct Case
    {
        const char* name;
        Vector2 centre;
        float radius;
        bool hit;
        Vector2 point;
    };
    const Vector2 p(0, 0), q(10, 0);
    // The reported point is the end that the circle covers, or otherwise the point of the segment
    // nearest the centre.
    const Case cases[] = {
        {"covers the start", Vector2(0.5f, 0.5f), 1, true, p},
        {"covers the end", Vector2(10, 0.5f), 1, true, q},
        {"crosses the middle", Vector2(5, 0.5f), 1, true, Vector2(5, 0)},
        {"beside the middle", Vector2(5, 2), 1, false, Vector2()},
        {"beyond the start", Vector2(-3, 0), 1, false, Vector2()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto r = Math::intersects(c.centre, c.radius, p, q);
        EXPECT_EQ(r.first, c.hit);
        if (c.hit)
        {
            EXPECT_EQ(r.second, c.point);
        }
    }
}

TEST(MathTest, CircleAgainstTriangleNeedsCounterClockwiseForTheInsideCase)
{
    const Vector2 a(0, 0), b(10, 0), c(0, 10), centre(3, 3);
    const auto ccw = Math::intersects(centre, 0.5f, a, b, c);
    EXPECT_TRUE(ccw.first);
    EXPECT_EQ(ccw.second, centre);
    // The nearest side is about 2.8 away, far more than the radius, so only the inside check can
    // find this circle, and that check fails for clockwise corners.
    EXPECT_FALSE(Math::intersects(centre, 0.5f, a, c, b).first);

    const auto corner = Math::intersects(Vector2(10.2f, 0), 0.5f, a, b, c);
    // The centre lies outside but within reach of b, at a distance of 0.2, so the corner itself is
    // reported.
    EXPECT_TRUE(corner.first);
    EXPECT_EQ(corner.second, b);
    const auto edge = Math::intersects(Vector2(5, -0.5f), 1.0f, a, b, c);
    EXPECT_TRUE(edge.first);
    EXPECT_EQ(edge.second, Vector2(5, 0));
}

TEST(MathTest, CircleAgainstTriangleIn3DInterpolatesHeight)
{
    const auto level = Math::intersects(Vector2(2, 2), 0.5f, Vector3(0, 0, 3), Vector3(10, 0, 3), Vector3(0, 10, 3));
    EXPECT_TRUE(level.first);
    EXPECT_EQ(level.second, Vector3(2, 2, 3));
    const auto slope = Math::intersects(Vector2(4, 1), 0.5f, Vector3(0, 0, 0), Vector3(10, 0, 10), Vector3(0, 10, 0));
    EXPECT_TRUE(slope.first);
    // The slope rises 10 over a run of 10, and the expected height follows the distance of (4, 1)
    // from the corner at the origin: sqrt(17), about 4.12, rather than its x of 4.
    EXPECT_FLOAT_EQ(slope.second.z, std::sqrt(17.0f));
    EXPECT_FALSE(Math::intersects(Vector2(20, 20), 0.5f, Vector3(0, 0, 0), Vector3(10, 0, 10), Vector3(0, 10, 0)).first);
    // Lowest and highest corner stacked above each other: no NaN height.
    const auto wall = Math::intersects(Vector2(0, 0), 0.5f, Vector3(0, 0, 0), Vector3(0, 0, 5), Vector3(4, 0, 2));
    EXPECT_TRUE(wall.first);
    EXPECT_TRUE(std::isfinite(wall.second.z));
}

TEST(MathTest, SplitSpacesPointsFromTheStart)
{
    struct Case
    {
        float length, sep;
        std::size_t count;
    };
    // Points lie at multiples of sep, with the end included when it falls on one: 10 / 2.5 gives
    // 2.5, 5, 7.5 and 10, while 10 / 3 stops at 9. A sep of zero or below gives none.
    const Case cases[] = {{10, 2.5f, 4}, {10, 3, 3}, {2, 2.5f, 0}, {0, 1, 0}, {10, 0, 0}, {10, -1, 0}};
    for (const Case& c : cases)
    {
        // The entry placed here beforehand shows that split empties its output first.
        std::vector<Vector2> out{Vector2(99, 99)};
        Math::split(out, Vector2(0, 0), Vector2(c.length, 0), c.sep);
        ASSERT_EQ(out.size(), c.count) << c.length << " / " << c.sep;
        if (!out.empty())
        {
            EXPECT_FLOAT_EQ(out.front().x, c.sep);
        }
    }
    std::vector<Vector2> out;
    Math::split(out, Vector2(0, 0), Vector2(0, 10), 2.5f);
    EXPECT_EQ(out.back(), Vector2(0, 10));
    // Segments without a finite length give no points instead of running forever.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The last end point has finite coordinates, but their squares overflow, so its length is
    // infinite as well.
    for (const Vector2& end : {Vector2(nan, 0), Vector2(inf, 0), Vector2(3e38f, 3e38f)})
    {
        Math::split(out, Vector2(0, 0), end, 2.5f);
        EXPECT_TRUE(out.empty());
    }
}

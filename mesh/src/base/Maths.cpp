/*
 * Answers geometric queries: rays against boxes, spheres and triangles, and circles against
 * segments and triangles in the plane. Each test returns a flag with a distance or point, which
 * has meaning only when the flag is true. Ray distances are multiples of ray.direction, so they
 * are lengths only when it is a unit vector. The 3D circle test runs the planar one on XY and then
 * works out a height for its point.
 */
#include "base/Maths.h"

#include "base/Matrix3.h"
#include "base/Matrix4.h"
#include "base/Triangle.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace cwmesh
{

const float Math::pi = 3.1415927f;
const float Math::twoPi = 6.2831855f;
const float Math::halfPi = 1.5707964f;
const float Math::deg2Rad = 3.1415927f / 180.0f;
const float Math::rad2Deg = 57.295776f;

Vector3 Math::calculateFaceNormal(const Vector3& a, const Vector3& b, const Vector3& c)
{
    // The length is twice the triangle's area, so corners on one line give zero. Corners (0,0,0),
    // (1,0,0), (0,1,0) give (0,0,1).
    return (b - a).crossProduct(c - b);
}

namespace
{
// One face of the slab test: axis is the face's normal axis, the other two are bounds-checked.
bool faceHit(const Ray& ray, const AABB& box, int axis, float coord, float& t)
{
    // Both callers test the sign of this direction component first, so the divisor is never zero.
    t = (coord - ray.origin[axis]) / ray.direction[axis];
    if (t < 0.0f)
        return false;
    const Vector3 hit = ray.getPoint(t);
    for (int other = 0; other < 3; ++other)
    {
        // The face's own axis is skipped because rounding in the hit point could put it just
        // outside its own plane.
        if (other != axis && (hit[other] < box.min[other] || hit[other] > box.max[other]))
            return false;
    }
    return true;
}
} // namespace

std::pair<bool, float> Math::intersects(const Ray& ray, const AABB& box)
{
    const Vector3& o = ray.origin;
    // The comparisons are strict, so an origin lying on a face goes on to the face tests below,
    // which give 0 when the ray heads inwards.
    if (o.x > box.min.x && o.x < box.max.x && o.y > box.min.y && o.y < box.max.y && o.z > box.min.z &&
        o.z < box.max.z)
        return {true, 0.0f};
    bool hit = false;
    float lowest = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float dir = ray.direction[axis];
        float t = 0.0f;
        // Per axis, only the face the ray approaches from outside can be hit. For a box from 0 to
        // 1, origin (-2, 0.5, 0.5) and direction (1, 0, 0), the min X face gives 2.
        const bool minFace = dir > 0.0f && o[axis] <= box.min[axis] && faceHit(ray, box, axis, box.min[axis], t);
        if (minFace && (!hit || t < lowest))
        {
            hit = true;
            lowest = t;
        }
        const bool maxFace = dir < 0.0f && o[axis] >= box.max[axis] && faceHit(ray, box, axis, box.max[axis], t);
        if (maxFace && (!hit || t < lowest))
        {
            hit = true;
            lowest = t;
        }
    }
    return {hit, hit ? lowest : 0.0f};
}

std::pair<bool, float> Math::intersects(const Ray& ray, const Vector3& centre, float radius)
{
    const Vector3 v = centre - ray.origin;
    // For a unit direction the squared cross product is the squared distance from the centre to
    // the ray's line. The tolerance applies to squared values and lets a near tangent count.
    if (v.crossProduct(ray.direction).squaredLength() - radius * radius > 0.001f)
        return {false, 0.0f};
    const float len2 = ray.direction.squaredLength();
    if (len2 <= 0.0f)
        return {false, 0.0f};
    // This is where the line passes closest to the centre, not where it enters the sphere: a
    // centre 10 ahead with radius 2 gives 10, not 8.
    return {true, v.dotProduct(ray.direction) / len2};
}

std::pair<bool, float> Math::intersects(const Ray& ray, const Vector3& a, const Vector3& b, const Vector3& c)
{
    const Vector3 e1 = b - a;
    const Vector3 e2 = c - a;
    const Vector3 p = ray.direction.crossProduct(e2);
    float det = e1.dotProduct(p);
    Vector3 s;
    // Flipping s together with the determinant keeps the signs of u, v and the distance right, so
    // triangles are hit from either side.
    if (det > 0.0f)
        s = ray.origin - a;
    else
    {
        s = a - ray.origin;
        det = -det;
    }
    // Near zero the ray is parallel to the triangle's plane or the triangle has almost no area.
    // Below, u and v stay scaled by det, so the one division waits until a hit is certain.
    if (det < 1e-6f)
        return {false, 0.0f};
    const float u = s.dotProduct(p);
    if (u < 0.0f || u > det)
        return {false, 0.0f};
    const Vector3 q = s.crossProduct(e1);
    const float v = ray.direction.dotProduct(q);
    if (v < 0.0f || u + v > det)
        return {false, 0.0f};
    return {true, e2.dotProduct(q) / det};
}

std::pair<bool, float> Math::intersects(const Ray& ray, const Triangle& triangle)
{
    return intersects(ray, triangle.v[0], triangle.v[1], triangle.v[2]);
}

namespace
{
// Steps 2 and 3 of the circle-segment test: the foot of the perpendicular when the
// segment passes within the radius.
std::pair<bool, Vector2> footOnSegment(const Vector2& centre, float r, const Vector2& p, const Vector2& q)
{
    const Vector2 w = centre - p;
    Vector2 e = q - p;
    const float proj = w.dotProduct(e);
    const float len2 = e.dotProduct(e);
    // The foot must fall strictly between the ends, which also turns away a zero-length segment
    // before normalise(). The last test is distance squared <= r squared, multiplied by len2 to
    // avoid dividing. For p (0,0), q (10,0), centre (4,3) and r 3, it compares 1600 with 1600, so
    // the tangent counts and the foot is (4,0).
    if (proj <= 0.0f || len2 <= proj || proj * proj < (w.squaredLength() - r * r) * len2)
        return {false, Vector2::zero};
    e.normalise();
    return {true, p + e * w.dotProduct(e)};
}
} // namespace

std::pair<bool, Vector2> Math::intersects(const Vector2& centre, float radius, const Vector2& p, const Vector2& q)
{
    // The ends are tested first because footOnSegment leaves them out; p wins when both are in the
    // circle.
    if (isPointInCircle(centre, radius, p))
        return {true, p};
    if (isPointInCircle(centre, radius, q))
        return {true, q};
    return footOnSegment(centre, radius, p, q);
}

std::pair<bool, Vector2> Math::intersects(const Vector2& centre, float radius, const Vector2& a, const Vector2& b,
                                          const Vector2& c)
{
    for (const Vector2* corner : {&a, &b, &c})
    {
        if (isPointInCircle(centre, radius, *corner))
            return {true, *corner};
    }
    const Vector2* edges[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};
    bool inside = true;
    // A non-negative product puts the centre on or to the left of an edge, which is the inner side
    // for counter-clockwise corners.
    for (const auto& edge : edges)
        inside = inside && (*edge[1] - *edge[0]).crossProduct(centre - *edge[0]) >= 0.0f;
    if (inside)
        return {true, centre};
    for (const auto& edge : edges)
    {
        const auto hit = footOnSegment(centre, radius, *edge[0], *edge[1]);
        if (hit.first)
            return hit;
    }
    return {false, Vector2::zero};
}

std::pair<bool, Vector3> Math::intersects(const Vector2& centre, float radius, const Vector3& a, const Vector3& b,
                                          const Vector3& c)
{
    const auto hit2 = intersects(centre, radius, Vector2(a.x, a.y), Vector2(b.x, b.y), Vector2(c.x, c.y));
    if (!hit2.first)
        return {false, Vector3::zero};
    const Vector2 h = hit2.second;
    // A nearly level triangle takes the height of a, as there is no useful slope.
    if (std::fabs(b.z - a.z) <= 0.001f && std::fabs(c.z - a.z) <= 0.001f)
        return {true, Vector3(h.x, h.y, a.z)};
    const Vector3* hi = a.z > b.z ? &a : &b;
    if (c.z > hi->z)
        hi = &c;
    const Vector3* lo = a.z < b.z ? &a : &b;
    if (c.z < lo->z)
        lo = &c;
    const Vector2 lo2(lo->x, lo->y);
    // Height grows with XY distance from the lowest corner: with lowest (0,0,0), highest (10,0,5)
    // and a hit at (4,0), the rise is 4 * 5 / 10 = 2.
    const float run = (Vector2(hi->x, hi->y) - lo2).length();
    // A steep triangle whose lowest and highest corners share XY has no slope to follow.
    const float rise = run > 0.0f ? (h - lo2).length() * (hi->z - lo->z) / run : 0.0f;
    return {true, Vector3(h.x, h.y, lo->z + rise)};
}

bool Math::isPointInCircle(const Vector2& centre, float radius, const Vector2& p)
{
    return (p - centre).squaredLength() <= radius * radius;
}

void Math::decomposeMatrix(const Matrix4& m, Vector3& position, Vector3& scale, Vector3& rotation)
{
    Matrix3 orientation;
    m.decomposition(position, scale, orientation);
    Vector3 axis;
    float angle = 0.0f;
    orientation.toAngleAxis(axis, angle);
    rotation = axis * (angle * rad2Deg);
}

void Math::split(std::vector<Vector2>& out, const Vector2& a, const Vector2& b, float sep)
{
    assert(sep > 0.0f);
    out.clear();
    // Release builds drop the assertion; without this a zero spacing would never end.
    if (!(sep > 0.0f))
        return;
    const Vector2 dir = (b - a).normalisedCopy();
    const float len2 = (b - a).squaredLength();
    // A NaN or infinite length would never stop the loop below.
    if (!std::isfinite(len2))
        return;
    for (int step = 1;; ++step)
    {
        // Multiplying by the step, rather than adding sep repeatedly, keeps rounding errors from
        // piling up.
        const float k = sep * static_cast<float>(step);
        // Length 10 with sep 4 gives points at 4 and 8; length 8 gives the same two, the second
        // being b. Coinciding ends give none.
        if (k * k > len2)
            break;
        out.push_back(a + dir * k);
    }
}

} // namespace cwmesh

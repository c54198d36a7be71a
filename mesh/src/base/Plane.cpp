/*
 * Answers plane queries: which side a point or box is on, projection, a sample point and the hit
 * with a line. They all rest on normal.p + d, which is a true distance only for a unit normal.
 * Constructors and redefine store the normal as given, so normalise has to run first where lengths
 * matter.
 */
#include "base/Plane.h"

#include "base/Matrix3.h"

#include <cmath>

namespace cwmesh
{

void Plane::redefine(const Vector3& n, const Vector3& point)
{
    normal = n;
    d = -n.dotProduct(point);
}

int Plane::getSide(const Vector3& p) const
{
    const float dist = getDistance(p);
    if (dist > 0.0f)
        return 1;
    if (dist < 0.0f)
        return 2;
    return 0;
}

int Plane::getSide(const AABB& box) const
{
    return getSide(box.getCenter(), box.getHalfSize());
}

int Plane::getSide(const Vector3& centre, const Vector3& halfSize) const
{
    const float dist = getDistance(centre);
    // The largest distance from centre to corner measured along the normal. With normal (0, 0, 1),
    // d = -5, centre z = 4 and half size 2, dist is -1 and reach 2, so the box straddles. Both
    // values grow with the normal's length, so it need not be unit.
    const float reach = std::fabs(normal.x * halfSize.x) + std::fabs(normal.y * halfSize.y) +
                        std::fabs(normal.z * halfSize.z);
    if (dist < -reach)
        return 2;
    if (dist > reach)
        return 1;
    // A box that just touches the plane also ends here.
    return 3;
}

Vector3 Plane::projectVector(const Vector3& v) const
{
    const Vector3& n = normal;
    // This is I - nn^T, which removes the part of v along the normal; it needs a unit normal.
    const Matrix3 proj(1.0f - n.x * n.x, -n.x * n.y, -n.x * n.z, -n.y * n.x, 1.0f - n.y * n.y, -n.y * n.z,
                       -n.z * n.x, -n.z * n.y, 1.0f - n.z * n.z);
    return proj * v;
}

Vector3 Plane::getPointOnPlane() const
{
    // Fixes two coordinates at 1 and solves for the third, preferring a component large enough to
    // divide by. Normal (0, 0, 2) with d = -6 gives (1, 1, 3).
    if (std::fabs(normal.x) > 0.001f)
        return {-(normal.y + normal.z + d) / normal.x, 1.0f, 1.0f};
    if (std::fabs(normal.y) > 0.001f)
        return {1.0f, -(normal.x + normal.z + d) / normal.y, 1.0f};
    // A zero normal defines no plane; answer a finite point rather than NaN.
    if (normal.z == 0.0f)
        return {1.0f, 1.0f, 1.0f};
    return {1.0f, 1.0f, -(normal.x + normal.y + d) / normal.z};
}

float Plane::normalise()
{
    const float len = normal.length();
    if (len > 0.0f)
    {
        normal /= len;
        // Scaling d with the normal keeps the same set of points. A zero normal leaves both
        // unchanged and returns 0.
        d /= len;
    }
    return len;
}

std::pair<bool, Vector3> Plane::intersectWithLine(const Vector3& p0, const Vector3& p1) const
{
    const Vector3 dir = (p1 - p0).normalisedCopy();
    const float denom = normal.dotProduct(dir);
    if (denom > -1e-4f && denom < 1e-4f)
        return {false, Vector3::zero};
    // t is signed and not limited to the segment: on the plane z = 0, the points (0, 0, 4) and (0,
    // 0, 2) give t = 4 and a hit at the origin, beyond p1.
    const float t = -getDistance(p0) / denom;
    return {true, p0 + dir * t};
}

} // namespace cwmesh

/*
 * Keeps a box as two corners and grows, moves and compares it. Merging takes minima and maxima per
 * coordinate, so a box that starts from the inverted invalid value becomes exactly the first box
 * or point merged into it. The collision and gap tests look at X and Y, while overlap uses all
 * three axes.
 */
#include "base/AABB.h"

#include <algorithm>
#include <cfloat>

namespace cwmesh
{

const AABB AABB::zero;
const AABB AABB::invalid(Vector3(FLT_MAX, FLT_MAX, FLT_MAX), Vector3(-FLT_MAX, -FLT_MAX, -FLT_MAX));

void AABB::merge(const AABB& other)
{
    min.x = std::min(min.x, other.min.x);
    min.y = std::min(min.y, other.min.y);
    min.z = std::min(min.z, other.min.z);
    max.x = std::max(max.x, other.max.x);
    max.y = std::max(max.y, other.max.y);
    max.z = std::max(max.z, other.max.z);
}

void AABB::merge(const Vector3& p)
{
    merge(AABB(p, p));
}

void AABB::translate(const Vector3& v)
{
    min += v;
    max += v;
}

bool AABB::intersect(const AABB& other) const
{
    return !(other.min.x > max.x || other.min.y > max.y || min.x > other.max.x || min.y > other.max.y);
}

bool AABB::overlap(const AABB& other) const
{
    // True when this box lies wholly inside other, shared faces included; a partial overlap gives
    // false.
    return other.min.x <= min.x && other.min.y <= min.y && other.min.z <= min.z && max.x <= other.max.x &&
           max.y <= other.max.y && max.z <= other.max.z;
}

float AABB::space(const AABB& other) const
{
    const AABB& a = *this;
    const AABB& b = other;
    const bool aRightOfB = a.min.x > b.max.x;
    const bool bRightOfA = b.min.x > a.max.x;
    const bool bAboveA = b.min.y > a.max.y;
    const bool aAboveB = a.min.y > b.max.y;
    // Apart on both axes: gaps of 3 in X and 4 in Y give 4, not the diagonal 5.
    if (aRightOfB && bAboveA)
        return std::max(a.min.x - b.max.x, b.min.y - a.max.y);
    if (aRightOfB && aAboveB)
        return std::max(a.min.x - b.max.x, a.min.y - b.max.y);
    if (bRightOfA && bAboveA)
        return std::max(b.min.x - a.max.x, b.min.y - a.max.y);
    if (bRightOfA && aAboveB)
        return std::max(b.min.x - a.max.x, a.min.y - b.max.y);
    // With min <= max in both boxes, at most one gap is positive here; touching boxes fall through
    // to 0.
    for (float gap : {a.min.x - b.max.x, b.min.x - a.max.x, b.min.y - a.max.y, a.min.y - b.max.y})
    {
        if (gap > 0.0f)
            return gap;
    }
    return 0.0f;
}

} // namespace cwmesh

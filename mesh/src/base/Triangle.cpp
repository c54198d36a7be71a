/*
 * Keeps a triangle's normal in step with its corners: setVertex and transform recompute it,
 * whereas writing to v directly leaves the old normal in place until calculateNormal is called.
 */
#include "base/Triangle.h"

#include "base/Maths.h"
#include "base/Matrix4.h"

#include <cassert>
#include <cmath>

namespace cwmesh
{

Triangle::Triangle(const Vector3& a, const Vector3& b, const Vector3& c) : v{a, b, c}
{
    calculateNormal();
}

// Stores the given normal as it is, without checking its length or whether it fits the corners.
Triangle::Triangle(const Vector3& n, const Vector3& a, const Vector3& b, const Vector3& c) : normal(n), v{a, b, c}
{
}

void Triangle::calculateNormal()
{
    normal = Math::calculateFaceNormal(v[0], v[1], v[2]).normalisedCopy();
}

const Vector3& Triangle::getVertex(int index) const
{
    assert(index < 3 && index >= 0);
    return v[index];
}

void Triangle::setVertex(int index, const Vector3& p)
{
    assert(index < 3 && index >= 0);
    v[index] = p;
    calculateNormal();
}

bool Triangle::parallelXYPlane() const
{
    return std::fabs(v[1].z - v[0].z) <= 0.001f && std::fabs(v[2].z - v[0].z) <= 0.001f;
}

void Triangle::transform(const Matrix4& m)
{
    for (Vector3& p : v)
        p = m * p;
    // Taken afresh from the moved corners, so neither translation nor uneven scaling in m can skew
    // it.
    calculateNormal();
}

AABB Triangle::getBoundingBox() const
{
    AABB box = AABB::invalid;
    for (const Vector3& p : v)
        box.merge(p);
    return box;
}

bool Triangle::intersectsXYPlane(float height) const
{
    if (parallelXYPlane())
        return false;
    const AABB box = getBoundingBox();
    // Half-open: a triangle from z = 0 to z = 5 is cut at 0 but not at 5.
    return box.min.z <= height && height < box.max.z;
}

} // namespace cwmesh

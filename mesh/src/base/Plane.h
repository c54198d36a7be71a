#pragma once

#include "base/AABB.h"
#include "base/Vector3.h"

#include <utility>

namespace cwmesh
{

// A point p lies on the plane when normal.p + d = 0.
class Plane
{
public:
    Vector3 normal;
    float d = 0.0f;

    Plane() = default;
    Plane(float a, float b, float c, float dist) : normal(a, b, c), d(dist) {}
    Plane(const Vector3& n, float dist) : normal(n), d(dist) {}
    Plane(const Vector3& n, const Vector3& point) { redefine(n, point); }
    Plane(const Plane&) = default;
    Plane& operator=(const Plane&) = default;
    virtual ~Plane() = default;

    void redefine(const Vector3& n, const Vector3& point);
    float getDistance(const Vector3& p) const { return normal.dotProduct(p) + d; }
    // Side codes: 1 front, 2 back, 0 on the plane; 3 for a box reaching both sides.
    int getSide(const Vector3& p) const;
    int getSide(const AABB& box) const;
    int getSide(const Vector3& centre, const Vector3& halfSize) const;
    Vector3 projectVector(const Vector3& v) const;
    Vector3 getPointOnPlane() const;
    float normalise();
    std::pair<bool, Vector3> intersectWithLine(const Vector3& p0, const Vector3& p1) const;
};

} // namespace cwmesh

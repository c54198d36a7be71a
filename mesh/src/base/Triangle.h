#pragma once

#include "base/AABB.h"
#include "base/Vector3.h"

namespace cwmesh
{

class Matrix4;

// One face: its unit normal followed by its three corners (counter-clockwise seen from outside).
class Triangle
{
public:
    Vector3 normal;
    Vector3 v[3];

    Triangle() = default;
    Triangle(const Vector3& a, const Vector3& b, const Vector3& c);
    Triangle(const Vector3& n, const Vector3& a, const Vector3& b, const Vector3& c);

    void calculateNormal();
    const Vector3& getVertex(int index) const;
    void setVertex(int index, const Vector3& p);
    bool parallelXYPlane() const;
    void transform(const Matrix4& m);
    // The box of the three corners.
    AABB getBoundingBox() const;
    // Whether the plane z = height cuts the triangle (min.z <= height < max.z); never for a level one.
    bool intersectsXYPlane(float height) const;
};

} // namespace cwmesh

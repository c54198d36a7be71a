#pragma once

#include "base/Vector3.h"

namespace cwmesh
{

// Picking ray; the ray tests measure distances in units of the direction's length.
class Ray
{
public:
    Vector3 origin;
    Vector3 direction;

    Ray() = default;
    Ray(const Vector3& o, const Vector3& d) : origin(o), direction(d) {}

    Vector3 getPoint(float t) const { return origin + direction * t; }
};

} // namespace cwmesh

#pragma once

#include "base/Vector3.h"

namespace cwmesh
{

// Axis-aligned box. Default construction gives the all-zero box; accumulation
// starts from AABB::invalid instead.
class AABB
{
public:
    Vector3 min;
    Vector3 max;

    constexpr AABB() = default;
    constexpr AABB(const Vector3& mn, const Vector3& mx) : min(mn), max(mx) {}

    Vector3 getCenter() const { return (min + max) * 0.5f; }
    Vector3 getSize() const { return max - min; }
    Vector3 getHalfSize() const { return (max - min) * 0.5f; }

    void merge(const AABB& other);
    // Widens the box to hold p; the point-wise form of merge.
    void merge(const Vector3& p);
    void translate(const Vector3& v);
    // XY only: models at different heights still collide on the plate.
    bool intersect(const AABB& other) const;
    bool overlap(const AABB& other) const;
    // XY gap; diagonal neighbours count their larger axis gap.
    float space(const AABB& other) const;

    static const AABB zero;
    static const AABB invalid;
};

} // namespace cwmesh

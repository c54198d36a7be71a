#pragma once

#include "core/Vector3.h"

namespace cwrepair {

class AABB
{
public:
    // Inverted box (min above max): merging anything into it yields that thing's box.
    static const AABB invalidAABB;

    AABB();
    AABB(const Vector3& min, const Vector3& max) : m_min(min), m_max(max) {}

    const Vector3& getMin() const { return m_min; }
    const Vector3& getMax() const { return m_max; }
    void setMin(const Vector3& v) { m_min = v; }
    void setMax(const Vector3& v) { m_max = v; }

    Vector3 getCenter() const { return (m_min + m_max) * 0.5f; }
    Vector3 getSize() const { return m_max - m_min; }
    void merge(const AABB& other);
    // True when this box lies inside other.
    bool overlap(const AABB& other) const;
    bool operator==(const AABB& o) const { return m_min == o.m_min && m_max == o.m_max; }

private:
    Vector3 m_min;
    Vector3 m_max;
};

} // namespace cwrepair

#pragma once

#include "core/Vector3.h"

namespace cwrepair {

// Axis-aligned box of the line and box test of the self-intersection code.
class Box3
{
public:
    Box3() = default;
    Box3(const Vector3& min, const Vector3& max) : m_min(min), m_max(max) {}

    const Vector3& getMin() const { return m_min; }
    const Vector3& getMax() const { return m_max; }
    void setMin(const Vector3& v) { m_min = v; }
    void setMax(const Vector3& v) { m_max = v; }

private:
    Vector3 m_min;
    Vector3 m_max;
};

} // namespace cwrepair

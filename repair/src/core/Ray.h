/*
 * Holds a ray as a start point and a direction, by default from zero along +z.
 */
#pragma once

#include "core/Vector3.h"

namespace cwrepair {

class Ray
{
public:
    Ray() = default;
    Ray(const Vector3& origin, const Vector3& direction) : m_origin(origin), m_direction(direction) {}

    const Vector3& getOrigin() const { return m_origin; }
    const Vector3& getDirection() const { return m_direction; }
    void setOrigin(const Vector3& origin) { m_origin = origin; }
    void setDirection(const Vector3& direction) { m_direction = direction; }
    // The direction is not normalised here, so t counts its lengths: (0, 0, 2) with t = 3 goes 6
    // units.
    Vector3 getPoint(float t) const { return m_origin + m_direction * t; }

private:
    Vector3 m_origin{0.0f, 0.0f, 0.0f};
    Vector3 m_direction{0.0f, 0.0f, 1.0f};
};

} // namespace cwrepair

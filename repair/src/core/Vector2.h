/*
 * Provides a two-component float vector whose arithmetic returns new values. Equality is exact,
 * without tolerance, so results reached by different roundings can differ, and a NaN component
 * makes a vector unequal to itself.
 */
#pragma once

namespace cwrepair {

class Vector2
{
public:
    float x = 0.0f;
    float y = 0.0f;

    Vector2() = default;
    Vector2(float fx, float fy) : x(fx), y(fy) {}

    Vector2 operator+(const Vector2& o) const { return {x + o.x, y + o.y}; }
    Vector2 operator-(const Vector2& o) const { return {x - o.x, y - o.y}; }
    Vector2 operator*(float s) const { return {x * s, y * s}; }
    bool operator==(const Vector2& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Vector2& o) const { return !(*this == o); }
    float dotProduct(const Vector2& o) const { return x * o.x + y * o.y; }
};

} // namespace cwrepair

/*
 * A pair of floats with component-wise arithmetic, the two plane products and normalisation. The
 * operators return new values, while the compound assignments and normalise change the object in
 * place. Nothing here checks for a zero divisor or a bad index.
 */
#pragma once

#include <cmath>

namespace cwmesh
{

// XY-plane millimetres of contours, or window coordinates in picking calls.
class Vector2
{
public:
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2() = default;
    constexpr Vector2(float vx, float vy) : x(vx), y(vy) {}

    // Steps from x to y by address, so the two members must stay adjacent and in this order; i
    // must be 0 or 1.
    float operator[](int i) const { return (&x)[i]; }
    float& operator[](int i) { return (&x)[i]; }

    Vector2 operator+(const Vector2& v) const { return {x + v.x, y + v.y}; }
    Vector2 operator-(const Vector2& v) const { return {x - v.x, y - v.y}; }
    Vector2 operator*(const Vector2& v) const { return {x * v.x, y * v.y}; }
    Vector2 operator/(const Vector2& v) const { return {x / v.x, y / v.y}; }
    Vector2 operator*(float s) const { return {x * s, y * s}; }
    Vector2 operator/(float s) const { return {x / s, y / s}; }
    Vector2 operator-() const { return {-x, -y}; }

    Vector2& operator+=(const Vector2& v)
    {
        x += v.x;
        y += v.y;
        return *this;
    }
    Vector2& operator-=(const Vector2& v)
    {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    Vector2& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    Vector2& operator/=(float s)
    {
        x /= s;
        y /= s;
        return *this;
    }

    // Exact comparison without a tolerance: results that differ by one rounding step are unequal,
    // and a vector holding NaN is unequal even to itself.
    bool operator==(const Vector2& v) const { return x == v.x && y == v.y; }
    bool operator!=(const Vector2& v) const { return !(*this == v); }

    float dotProduct(const Vector2& v) const { return x * v.x + y * v.y; }
    // The z of the 3D cross product: positive when v lies counter-clockwise of this.
    float crossProduct(const Vector2& v) const { return x * v.y - y * v.x; }
    float length() const { return std::sqrt(squaredLength()); }
    float squaredLength() const { return x * x + y * y; }

    // Scales to length 1 and returns the length from before: (3, 4) becomes about (0.6, 0.8) and
    // gives 5. A zero vector is left alone and gives 0, which avoids dividing by zero.
    float normalise()
    {
        const float len = length();
        if (len > 0.0f)
        {
            const float inv = 1.0f / len;
            x *= inv;
            y *= inv;
        }
        return len;
    }
    Vector2 normalisedCopy() const
    {
        Vector2 v = *this;
        v.normalise();
        return v;
    }

    static const Vector2 zero;
    static const Vector2 unitX;
    static const Vector2 unitY;
    static const Vector2 negativeUnitX;
    static const Vector2 negativeUnitY;
    static const Vector2 unitScale;
};

inline Vector2 operator*(float s, const Vector2& v)
{
    return v * s;
}

} // namespace cwmesh

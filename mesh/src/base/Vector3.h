/*
 * A triple of floats with component-wise arithmetic, dot and cross products and normalisation. The
 * operators return new values, while the compound assignments and normalise change the object in
 * place. Divisors and indices are not checked, so callers must rule out bad ones themselves.
 */
#pragma once

#include <cmath>

namespace cwmesh
{

// Point or direction in millimetres (Z up, build plate at z = 0). Kept a plain
// aggregate-like value so vectors of it are stored densely.
class Vector3
{
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float vx, float vy, float vz) : x(vx), y(vy), z(vz) {}

    // Steps from x through y to z by address, so the three members must stay adjacent and in this
    // order; i must be 0 to 2.
    float operator[](int i) const { return (&x)[i]; }
    float& operator[](int i) { return (&x)[i]; }

    Vector3 operator+(const Vector3& v) const { return {x + v.x, y + v.y, z + v.z}; }
    Vector3 operator-(const Vector3& v) const { return {x - v.x, y - v.y, z - v.z}; }
    Vector3 operator*(const Vector3& v) const { return {x * v.x, y * v.y, z * v.z}; }
    Vector3 operator/(const Vector3& v) const { return {x / v.x, y / v.y, z / v.z}; }
    Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vector3 operator-() const { return {-x, -y, -z}; }

    Vector3& operator+=(const Vector3& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Vector3& operator-=(const Vector3& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    Vector3& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    Vector3& operator/=(float s)
    {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }

    // Exact comparison without a tolerance, so rounding differences count and a vector holding NaN
    // is unequal even to itself.
    bool operator==(const Vector3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const Vector3& v) const { return !(*this == v); }

    float dotProduct(const Vector3& v) const { return x * v.x + y * v.y + z * v.z; }
    // Right-handed: unitX cross unitY gives unitZ, and swapping the operands flips the sign.
    // Parallel vectors give zero.
    Vector3 crossProduct(const Vector3& v) const
    {
        return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
    }
    float length() const { return std::sqrt(squaredLength()); }
    float squaredLength() const { return x * x + y * y + z * z; }

    // A zero vector stays as it is, so degenerate input never turns into NaN.
    float normalise()
    {
        const float len = length();
        // Components so small that their squares underflow to zero also end up here with length 0
        // and stay unscaled.
        if (len > 0.0f)
        {
            const float inv = 1.0f / len;
            x *= inv;
            y *= inv;
            z *= inv;
        }
        // The length from before scaling, so a caller can recognise a zero vector by the result 0.
        return len;
    }
    Vector3 normalisedCopy() const
    {
        Vector3 v = *this;
        v.normalise();
        return v;
    }

    static const Vector3 zero;
    static const Vector3 unitX;
    static const Vector3 unitY;
    static const Vector3 unitZ;
    static const Vector3 negativeUnitX;
    static const Vector3 negativeUnitY;
    static const Vector3 negativeUnitZ;
    static const Vector3 unitScale;
};

inline Vector3 operator*(float s, const Vector3& v)
{
    return v * s;
}

} // namespace cwmesh

/*
 * Provides the three-component float vector used for positions, sizes and normals, with its
 * arithmetic inline. Equality is exact per component. normalise works in place and normalisedCopy
 * leaves its source alone, but both snap small components to zero, so a slightly tilted direction
 * can come out axis-aligned and a little shorter than one.
 */
#pragma once

namespace cwrepair {

class Vector3
{
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    static const Vector3 ZERO;

    Vector3() = default;
    Vector3(float fx, float fy, float fz) : x(fx), y(fy), z(fz) {}

    // Indices are not checked: whatever is neither 0 nor 1 selects z.
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }

    Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vector3 operator-() const { return {-x, -y, -z}; }
    Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vector3& operator+=(const Vector3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vector3& operator-=(const Vector3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    Vector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Vector3& o) const { return !(*this == o); }

    float dotProduct(const Vector3& o) const { return x * o.x + y * o.y + z * o.z; }
    Vector3 crossProduct(const Vector3& o) const
    {
        // Right-handed: x cross y gives z, and swapping the operands flips the sign. Parallel
        // vectors give zero.
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    float squaredLength() const { return x * x + y * y + z * z; }
    float length() const;

    // Returns the length before scaling. Components that end up within 1e-4 of zero
    // are snapped to exactly zero so that axis-aligned normals compare exactly.
    float normalise();
    Vector3 normalisedCopy() const { Vector3 v(*this); v.normalise(); return v; }
};

inline Vector3 operator*(float s, const Vector3& v) { return v * s; }

} // namespace cwrepair

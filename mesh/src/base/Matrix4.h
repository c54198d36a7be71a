/*
 * Declares the 4 x 4 matrix that places meshes and maps between spaces. The upper left 3 x 3 block
 * holds rotation, scale and shear, and getMatrix3 and setMatrix3 exchange it with Matrix3. A
 * product a * b applies b first.
 */
#pragma once

#include "base/Matrix3.h"
#include "base/Vector3.h"

namespace cwmesh
{

// Row-major 4 x 4 matrix acting on column vectors; translation in the fourth column.
class Matrix4
{
public:
    float m[4][4];

    // Starts as the identity, which is affine, so setting only the block and the translation gives
    // a valid placement.
    constexpr Matrix4() : m{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}} {}
    constexpr Matrix4(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
                      float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33)
        : m{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}}
    {
    }

    float* operator[](int row) { return m[row]; }
    const float* operator[](int row) const { return m[row]; }

    bool operator==(const Matrix4& o) const;
    bool operator!=(const Matrix4& o) const { return !(*this == o); }
    Matrix4 operator*(const Matrix4& o) const;
    // Transforms a point, dividing by the resulting w.
    Vector3 operator*(const Vector3& p) const;

    Matrix3 getMatrix3() const;
    void setMatrix3(const Matrix3& r);
    Vector3 getTrans() const { return {m[0][3], m[1][3], m[2][3]}; }
    void setTrans(const Vector3& t);
    // True only for the bottom row 0 0 0 1, which decomposition requires.
    bool isAffine() const;

    Matrix4 transpose() const;
    float determinant() const;
    // No singularity test: a singular matrix yields non-finite values.
    Matrix4 inverse() const;

    void makeTransform(const Vector3& position, const Vector3& scale, const Matrix3& orientation);
    // Undoes makeTransform up to rounding when the orientation is a rotation and the scales are
    // positive.
    void decomposition(Vector3& position, Vector3& scale, Matrix3& orientation) const;
    void lookAt(const Vector3& eye, const Vector3& target, const Vector3& up);

    static const Matrix4 zero;
    // Zero block and translation but w kept at 1, so it sends every finite point to the origin,
    // where zero would divide by 0.
    static const Matrix4 zeroAffine;
    static const Matrix4 identity;
    static const Matrix4 clipSpace2dToImageSpace;
};

} // namespace cwmesh

#pragma once

#include "core/Matrix3.h"
#include "core/Vector3.h"

namespace cwrepair {

// Row-major 4 x 4 matrix; a point maps to (M (p, 1)) divided by its fourth component.
class Matrix4
{
public:
    static const Matrix4 ZERO;
    static const Matrix4 ZEROAFFINE;
    static const Matrix4 identity;

    Matrix4() = default;
    Matrix4(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
            float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33);

    const float* operator[](int row) const { return m[row]; }
    float* operator[](int row) { return m[row]; }

    Matrix4 operator*(const Matrix4& o) const;
    bool operator==(const Matrix4& o) const;
    bool operator!=(const Matrix4& o) const { return !(*this == o); }
    // Transforms a point, dividing by the resulting fourth component.
    Vector3 operator*(const Vector3& p) const;

    bool isAffine() const;
    Matrix3 extract3x3Matrix() const;
    Vector3 getTrans() const { return Vector3(m[0][3], m[1][3], m[2][3]); }
    Matrix4 transpose() const;

    Matrix4 adjoint() const;
    float determinant() const;
    // Divides by the determinant without testing it: a singular matrix yields non-finite values.
    Matrix4 inverse() const;
    Matrix4 inverseAffine() const;
    void decomposition(Vector3& position, Vector3& scale, Matrix3& orientation) const;
    void makeTransform(const Vector3& position, const Vector3& scale, const Matrix3& orientation);
    static Matrix4 lookAt(const Vector3& eye, const Vector3& target, const Vector3& up);

private:
    float minor(int r0, int r1, int r2, int c0, int c1, int c2) const;

    float m[4][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
};

} // namespace cwrepair

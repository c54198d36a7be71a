/*
 * Holds a 3 x 3 float matrix by value and declares its arithmetic, inverses, decomposition and
 * conversions to and from angles. Both operator[] overloads return a raw pointer to a row inside
 * m, so a second [] reads or writes the element in place. The two Inverse overloads differ in how
 * they answer: one fills out and returns a bool, the other returns the matrix itself.
 */
#pragma once

#include "core/Vector3.h"

#include <cstddef>

namespace cwrepair {

// Row-major 3 x 3 matrix.
class Matrix3
{
public:
    static const float EPSILON;
    static const Matrix3 ZERO;
    static const Matrix3 identity;

    // Gives the zero matrix through the initialiser of m, not the identity.
    Matrix3() = default;
    Matrix3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
            float m22);

    // The row is not range-checked, and the pointer is valid only as long as this matrix.
    const float* operator[](int row) const { return m[row]; }
    float* operator[](int row) { return m[row]; }

    Vector3 GetColumn(std::size_t iCol) const;
    void SetColumn(std::size_t iCol, const Vector3& v);
    void FromAxes(const Vector3& xAxis, const Vector3& yAxis, const Vector3& zAxis);

    bool operator==(const Matrix3& o) const;
    bool operator!=(const Matrix3& o) const { return !(*this == o); }
    Matrix3 operator+(const Matrix3& o) const;
    Matrix3 operator-(const Matrix3& o) const;
    Matrix3 operator-() const;
    Matrix3 operator*(const Matrix3& o) const;
    Matrix3 operator*(float s) const;
    Vector3 operator*(const Vector3& v) const;

    Matrix3 Transpose() const;
    float Determinant() const;
    // out always receives the adjugate; it is divided by the determinant only when
    // the matrix is invertible (|det| > tolerance).
    bool Inverse(Matrix3& out, float tolerance = 1e-06f) const;
    Matrix3 Inverse(float tolerance = 1e-06f) const;
    void Orthonormalize();
    void QDUDecomposition(Matrix3& q, Vector3& d, Vector3& u) const;
    void ToAngleAxis(Vector3& axis, float& radians) const;
    void FromAngleAxis(const Vector3& axis, float radians);
    void FromEulerAnglesXYZ(float x, float y, float z);
    bool ToEulerAnglesXYZ(float& x, float& y, float& z) const;

private:
    float m[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
};

Matrix3 operator*(float s, const Matrix3& m);
Vector3 operator*(const Vector3& v, const Matrix3& m);

} // namespace cwrepair

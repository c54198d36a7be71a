/*
 * Declares a 3 x 3 matrix as a plain value with public storage. It multiplies column vectors from
 * the left, so a * b applies b first and then a. Nothing forces the contents to be a rotation;
 * methods that need one rely on the caller.
 */
#pragma once

#include "base/Vector3.h"

namespace cwmesh
{

// Row-major 3 x 3 rotation and scale matrix; its columns are the images of the unit axes.
class Matrix3
{
public:
    float m[3][3];

    // The default is the identity, not zero, so a new matrix leaves vectors unchanged.
    constexpr Matrix3() : m{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}} {}
    constexpr Matrix3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                      float m22)
        : m{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}}
    {
    }

    // Yields a pointer to the row, so mat[r][c] works; neither index is checked.
    float* operator[](int row) { return m[row]; }
    const float* operator[](int row) const { return m[row]; }

    Vector3 getColumn(int col) const;
    void setColumn(int col, const Vector3& v);
    void fromAxes(const Vector3& x, const Vector3& y, const Vector3& z);

    bool operator==(const Matrix3& o) const;
    bool operator!=(const Matrix3& o) const { return !(*this == o); }
    Matrix3 operator+(const Matrix3& o) const;
    Matrix3 operator-(const Matrix3& o) const;
    Matrix3 operator-() const;
    Matrix3 operator*(const Matrix3& o) const;
    Vector3 operator*(const Vector3& v) const;
    Matrix3 operator*(float s) const;

    Matrix3 transpose() const;
    // Writes the adjugate into out; scales it by 1/det only when |det| > tolerance.
    bool inverse(Matrix3& out, float tolerance = 0.001f) const;
    // On a determinant within the tolerance this returns the unscaled adjugate and gives no sign
    // of it; use the bool overload where that can occur.
    Matrix3 inverse(float tolerance = 0.001f) const;
    float determinant() const;

    void orthonormalize();
    void qduDecomposition(Matrix3& q, Vector3& d, Vector3& u) const;

    void toAngleAxis(Vector3& axis, float& angle) const;
    void fromAngleAxis(const Vector3& axis, float angle);
    // False means the angles are one choice of many, though they still rebuild the rotation.
    bool toEulerAnglesXYZ(float& x, float& y, float& z) const;
    void fromEulerAnglesXYZ(float x, float y, float z);

    bool hasScale() const;
    // Overwrites this matrix with the shortest rotation that takes the direction of from to that
    // of to.
    Matrix3& makeupMatrix(const Vector3& from, const Vector3& to);

    static const Matrix3 zero;
    static const Matrix3 identity;
};

Vector3 operator*(const Vector3& v, const Matrix3& m);
Matrix3 operator*(float s, const Matrix3& m);

} // namespace cwmesh

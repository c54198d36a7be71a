/*
 * Implements 4 x 4 transforms that act on column vectors, with the translation in the last column.
 * The general inverse goes through adjoint and determinant, which both build on minor.
 * inverseAffine and decomposition instead require a last row of 0 0 0 1 and hand the upper-left
 * block to Matrix3. makeTransform and lookAt write that last row themselves, so their results meet
 * this requirement.
 */
#include "core/Matrix4.h"

#include "core/Assert.h"

namespace cwrepair {

const Matrix4 Matrix4::ZERO(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
const Matrix4 Matrix4::ZEROAFFINE(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
const Matrix4 Matrix4::identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

Matrix4::Matrix4(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
                 float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33)
    : m{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}}
{
}

// Points are column vectors, so in a * b the transform b is applied first and a second.
Matrix4 Matrix4::operator*(const Matrix4& o) const
{
    Matrix4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = m[r][0] * o.m[0][c] + m[r][1] * o.m[1][c] + m[r][2] * o.m[2][c] + m[r][3] * o.m[3][c];
    return out;
}

bool Matrix4::operator==(const Matrix4& o) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m[r][c] != o.m[r][c])
                return false;
    return true;
}

Vector3 Matrix4::operator*(const Vector3& p) const
{
    const float w = m[3][0] * p.x + m[3][1] * p.y + m[3][2] * p.z + m[3][3];
    // For an affine matrix and a finite point w is exactly 1, so the division changes nothing.
    const float inv = 1.0f / w;
    return Vector3((m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3]) * inv,
                   (m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3]) * inv,
                   (m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]) * inv);
}

// Compares exactly: a last row that rounding has left at 0.9999999 instead of 1 counts as not
// affine.
bool Matrix4::isAffine() const
{
    return m[3][0] == 0 && m[3][1] == 0 && m[3][2] == 0 && m[3][3] == 1;
}

Matrix3 Matrix4::extract3x3Matrix() const
{
    return Matrix3(m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]);
}

Matrix4 Matrix4::transpose() const
{
    Matrix4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = m[c][r];
    return out;
}

// Determinant of the 3 x 3 block picked by the given rows and columns, expanded along r0. Pass
// both sets in ascending order, since swapping two of them flips the sign.
float Matrix4::minor(int r0, int r1, int r2, int c0, int c1, int c2) const
{
    return m[r0][c0] * (m[r1][c1] * m[r2][c2] - m[r2][c1] * m[r1][c2])
         - m[r0][c1] * (m[r1][c0] * m[r2][c2] - m[r2][c0] * m[r1][c2])
         + m[r0][c2] * (m[r1][c0] * m[r2][c1] - m[r2][c0] * m[r1][c1]);
}

Matrix4 Matrix4::adjoint() const
{
    // adj[c][r] = (-1)^(r+c) * minor of element (r, c)
    Matrix4 out;
    for (int r = 0; r < 4; ++r) {
        int rows[3], k = 0;
        for (int i = 0; i < 4; ++i)
            if (i != r)
                rows[k++] = i;
        for (int c = 0; c < 4; ++c) {
            int cols[3], l = 0;
            for (int j = 0; j < 4; ++j)
                if (j != c)
                    cols[l++] = j;
            const float mn = minor(rows[0], rows[1], rows[2], cols[0], cols[1], cols[2]);
            // Writing to [c][r] rather than [r][c] does the transposition that turns cofactors
            // into the adjugate.
            out.m[c][r] = ((r + c) % 2 == 0) ? mn : -mn;
        }
    }
    return out;
}

float Matrix4::determinant() const
{
    // Expands along row 0, with the signs alternating from plus.
    return m[0][0] * minor(1, 2, 3, 1, 2, 3) - m[0][1] * minor(1, 2, 3, 0, 2, 3)
         + m[0][2] * minor(1, 2, 3, 0, 1, 3) - m[0][3] * minor(1, 2, 3, 0, 1, 2);
}

Matrix4 Matrix4::inverse() const
{
    Matrix4 out = adjoint();
    const float inv = 1.0f / determinant();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] *= inv;
    return out;
}

Matrix4 Matrix4::inverseAffine() const
{
    CWREPAIR_ASSERT(isAffine());
    Matrix3 inv;
    // Tolerance 0 accepts any nonzero determinant. A uniform scale of 0.005 has a determinant of
    // about 1.25e-7, which the default tolerance would refuse.
    extract3x3Matrix().Inverse(inv, 0.0f);
    // Solving y = A x + t for x gives inv(A) y - inv(A) t. With a scale of 2 and a translation of
    // 4, the inverse scales by 0.5 and translates by -2.
    const Vector3 t = -(inv * getTrans());
    return Matrix4(inv[0][0], inv[0][1], inv[0][2], t.x, inv[1][0], inv[1][1], inv[1][2], t.y, inv[2][0],
                   inv[2][1], inv[2][2], t.z, 0, 0, 0, 1);
}

void Matrix4::decomposition(Vector3& position, Vector3& scale, Matrix3& orientation) const
{
    CWREPAIR_ASSERT(isAffine());
    position = getTrans();
    // The shear is computed but not passed on, so position, scale and orientation describe the
    // matrix fully only when it has none.
    Vector3 shear;
    extract3x3Matrix().QDUDecomposition(orientation, scale, shear);
}

void Matrix4::makeTransform(const Vector3& position, const Vector3& scale, const Matrix3& orientation)
{
    for (int i = 0; i < 3; ++i) {
        // Scaling column j by scale[j] makes the scale act along the local axes before the
        // rotation; the translation comes last.
        for (int j = 0; j < 3; ++j)
            m[i][j] = orientation[i][j] * scale[j];
        m[i][3] = position[i];
    }
    m[3][0] = m[3][1] = m[3][2] = 0.0f;
    m[3][3] = 1.0f;
}

Matrix4 Matrix4::lookAt(const Vector3& eye, const Vector3& target, const Vector3& up)
{
    // z points from the target back to the eye, so the view looks down its negative z axis.
    const Vector3 z = (eye - target).normalisedCopy();
    // up need not be perpendicular to the view direction, but must not be parallel to it, or the
    // cross product has no direction.
    const Vector3 x = up.crossProduct(z).normalisedCopy();
    const Vector3 y = z.crossProduct(x);
    // The axes form the rows, so multiplying projects a point onto each, and the last column moves
    // the eye to the origin. With eye (0, 0, 5), target (0, 0, 0) and up (0, 1, 0), the target
    // maps to (0, 0, -5).
    return Matrix4(x.x, x.y, x.z, -x.dotProduct(eye), y.x, y.y, y.z, -y.dotProduct(eye), z.x, z.y, z.z,
                   -z.dotProduct(eye), 0, 0, 0, 1);
}

} // namespace cwrepair

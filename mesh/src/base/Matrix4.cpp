/*
 * Implements 4 x 4 transforms: products, inversion by cofactors, and building or splitting a
 * placement. makeTransform joins scale, rotation and translation in that order of effect, and
 * decomposition recovers them through Matrix3::qduDecomposition. lookAt builds the opposite kind
 * of matrix, one that takes world points into the space of a viewer.
 */
#include "base/Matrix4.h"

#include <cassert>

namespace cwmesh
{

const Matrix4 Matrix4::zero(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
const Matrix4 Matrix4::zeroAffine(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
const Matrix4 Matrix4::identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
// Takes x from -1..1 to 0..1 and flips y, so the top left clip corner (-1, 1) lands on (0, 0) and
// (1, -1) on (1, 1).
const Matrix4 Matrix4::clipSpace2dToImageSpace(0.5f, 0, 0, 0.5f, 0, -0.5f, 0, 0.5f, 0, 0, 1, 0, 0, 0, 0, 1);

bool Matrix4::operator==(const Matrix4& o) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!(m[r][c] == o.m[r][c]))
                return false;
    return true;
}

Matrix4 Matrix4::operator*(const Matrix4& o) const
{
    Matrix4 res = zero;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            res.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j] + m[i][3] * o.m[3][j];
    return res;
}

Vector3 Matrix4::operator*(const Vector3& p) const
{
    const float w = m[3][0] * p.x + m[3][1] * p.y + m[3][2] * p.z + m[3][3];
    // For an affine matrix w is 1. A projective matrix can bring w to 0, and the result is then
    // not finite.
    const float inv = 1.0f / w;
    return {(m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3]) * inv,
            (m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3]) * inv,
            (m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]) * inv};
}

Matrix3 Matrix4::getMatrix3() const
{
    return Matrix3(m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]);
}

void Matrix4::setMatrix3(const Matrix3& r)
{
    // Leaves the translation and the bottom row as they were.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = r.m[i][j];
}

void Matrix4::setTrans(const Vector3& t)
{
    m[0][3] = t.x;
    m[1][3] = t.y;
    m[2][3] = t.z;
}

bool Matrix4::isAffine() const
{
    // Compared exactly, so a bottom row that has picked up rounding from a product or inverse
    // counts as not affine.
    return m[3][0] == 0.0f && m[3][1] == 0.0f && m[3][2] == 0.0f && m[3][3] == 1.0f;
}

Matrix4 Matrix4::transpose() const
{
    Matrix4 res;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            res.m[r][c] = m[c][r];
    return res;
}

namespace
{
// Determinant of the 3 x 3 minor that leaves out row `skipRow` and column `skipCol`.
float minor(const float (&m)[4][4], int skipRow, int skipCol)
{
    float s[3][3];
    for (int r = 0, rr = 0; r < 4; ++r)
    {
        if (r == skipRow)
            continue;
        // rr and cc advance only on kept rows and columns, which packs the nine remaining entries
        // into s without gaps.
        for (int c = 0, cc = 0; c < 4; ++c)
        {
            if (c != skipCol)
                s[rr][cc++] = m[r][c];
        }
        ++rr;
    }
    return s[0][0] * (s[1][1] * s[2][2] - s[1][2] * s[2][1]) - s[0][1] * (s[1][0] * s[2][2] - s[1][2] * s[2][0]) +
           s[0][2] * (s[1][0] * s[2][1] - s[1][1] * s[2][0]);
}

float cofactor(const float (&m)[4][4], int row, int col)
{
    const float sign = ((row + col) % 2 == 0) ? 1.0f : -1.0f;
    return sign * minor(m, row, col);
}
} // namespace

float Matrix4::determinant() const
{
    float det = 0.0f;
    for (int c = 0; c < 4; ++c)
        det += m[0][c] * cofactor(m, 0, c);
    return det;
}

Matrix4 Matrix4::inverse() const
{
    const float invDet = 1.0f / determinant();
    Matrix4 res;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            res.m[r][c] = cofactor(m, c, r) * invDet;
    return res;
}

void Matrix4::makeTransform(const Vector3& position, const Vector3& scale, const Matrix3& orientation)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = orientation.m[r][c] * scale[c];
    setTrans(position);
    m[3][0] = m[3][1] = m[3][2] = 0.0f;
    m[3][3] = 1.0f;
}

void Matrix4::decomposition(Vector3& position, Vector3& scale, Matrix3& orientation) const
{
    assert(isAffine());
    Vector3 shear;
    // Shear is computed but not returned, so a sheared matrix cannot be rebuilt from the results.
    // A placement made with one negative scale comes back with three negative scales and a
    // different rotation whose product is the same.
    getMatrix3().qduDecomposition(orientation, scale, shear);
    position = getTrans();
}

void Matrix4::lookAt(const Vector3& eye, const Vector3& target, const Vector3& up)
{
    // The viewer looks down its own -z: with eye (0, 0, 5), target at the origin and up along y,
    // the target lands on (0, 0, -5). up must not be parallel to eye - target, or their cross
    // product gives no x direction. y needs no normalising, being the product of two perpendicular
    // unit vectors.
    const Vector3 z = (eye - target).normalisedCopy();
    const Vector3 x = up.crossProduct(z).normalisedCopy();
    const Vector3 y = z.crossProduct(x);
    *this = Matrix4(x.x, x.y, x.z, -x.dotProduct(eye), y.x, y.y, y.z, -y.dotProduct(eye), z.x, z.y, z.z,
                    -z.dotProduct(eye), 0, 0, 0, 1);
}

} // namespace cwmesh

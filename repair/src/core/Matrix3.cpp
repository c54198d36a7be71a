/*
 * Implements 3x3 matrix arithmetic, inversion, orthonormalisation, a split into rotation, scale
 * and shear, and conversions to and from axis-angle and Euler angles. Elements are stored as
 * m[row][column] and act on column vectors, so a rotation's axes are its columns and the
 * right-hand factor of a product applies first. All angles are in radians. The conversions rely on
 * the clamped inverse functions in Math, which return their exact end values when rounding pushes
 * the input past 1 or -1.
 */
#include "core/Matrix3.h"

#include "core/Assert.h"
#include "core/Math.h"

#include <cmath>

namespace cwrepair {

const float Matrix3::EPSILON = 1e-06f;
const Matrix3 Matrix3::ZERO(0, 0, 0, 0, 0, 0, 0, 0, 0);
const Matrix3 Matrix3::identity(1, 0, 0, 0, 1, 0, 0, 0, 1);

Matrix3::Matrix3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                 float m22)
    : m{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}}
{
}

Vector3 Matrix3::GetColumn(std::size_t iCol) const
{
    CWREPAIR_ASSERT(iCol < 3);
    return Vector3(m[0][iCol], m[1][iCol], m[2][iCol]);
}

void Matrix3::SetColumn(std::size_t iCol, const Vector3& v)
{
    CWREPAIR_ASSERT(iCol < 3);
    m[0][iCol] = v.x;
    m[1][iCol] = v.y;
    m[2][iCol] = v.z;
}

// The axes become columns, so multiplying the matrix by (1, 0, 0) gives back xAxis.
void Matrix3::FromAxes(const Vector3& xAxis, const Vector3& yAxis, const Vector3& zAxis)
{
    SetColumn(0, xAxis);
    SetColumn(1, yAxis);
    SetColumn(2, zAxis);
}

bool Matrix3::operator==(const Matrix3& o) const
{
    // Exact comparison without tolerance; a matrix holding NaN is not equal even to itself.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (m[r][c] != o.m[r][c])
                return false;
    return true;
}

Matrix3 Matrix3::operator+(const Matrix3& o) const
{
    Matrix3 out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.m[r][c] = m[r][c] + o.m[r][c];
    return out;
}

Matrix3 Matrix3::operator-(const Matrix3& o) const
{
    return *this + (-o);
}

Matrix3 Matrix3::operator-() const
{
    return *this * -1.0f;
}

Matrix3 Matrix3::operator*(const Matrix3& o) const
{
    // Collected in a separate matrix, so multiplying a matrix by itself or assigning the result to
    // an operand works.
    Matrix3 out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.m[r][c] = m[r][0] * o.m[0][c] + m[r][1] * o.m[1][c] + m[r][2] * o.m[2][c];
    return out;
}

Matrix3 Matrix3::operator*(float s) const
{
    Matrix3 out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.m[r][c] = m[r][c] * s;
    return out;
}

Vector3 Matrix3::operator*(const Vector3& v) const
{
    return Vector3(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
                   m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                   m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z);
}

Matrix3 operator*(float s, const Matrix3& m)
{
    return m * s;
}

Vector3 operator*(const Vector3& v, const Matrix3& m)
{
    // A row vector times m equals the transpose of m times the same vector as a column.
    return m.Transpose() * v;
}

Matrix3 Matrix3::Transpose() const
{
    Matrix3 out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.m[r][c] = m[c][r];
    return out;
}

float Matrix3::Determinant() const
{
    // Cofactors of the first row, with the sign of the middle one already folded into its order of
    // terms.
    const float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const float c10 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const float c20 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    return m[0][0] * c00 + m[0][1] * c10 + m[0][2] * c20;
}

bool Matrix3::Inverse(Matrix3& out, float tolerance) const
{
    // Fills out with the transposed cofactors first and divides later. The source is still being
    // read while out is written, so out must be a different matrix from this one.
    out.m[0][0] = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    out.m[0][1] = m[0][2] * m[2][1] - m[0][1] * m[2][2];
    out.m[0][2] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
    out.m[1][0] = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    out.m[1][1] = m[0][0] * m[2][2] - m[0][2] * m[2][0];
    out.m[1][2] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
    out.m[2][0] = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    out.m[2][1] = m[0][1] * m[2][0] - m[0][0] * m[2][1];
    out.m[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];

    // The first row times the first column of cofactors is the determinant, so nothing is computed
    // twice.
    const float det = m[0][0] * out.m[0][0] + m[0][1] * out.m[1][0] + m[0][2] * out.m[2][0];
    // The limit is absolute and depends on scale: a uniform scale of 0.001 has determinant 1e-9
    // and is refused at a tolerance of 1e-6. By then out has been overwritten, so it is no inverse
    // when false is returned.
    if (std::fabs(det) <= tolerance)
        return false;
    const float inv = 1.0f / det;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.m[r][c] *= inv;
    return true;
}

Matrix3 Matrix3::Inverse(float tolerance) const
{
    Matrix3 out = ZERO;
    Inverse(out, tolerance);
    return out;
}

void Matrix3::Orthonormalize()
{
    Vector3 c0 = GetColumn(0);
    Vector3 c1 = GetColumn(1);
    Vector3 c2 = GetColumn(2);
    // Gram-Schmidt: column 0 keeps its direction, and each later column loses its part along the
    // finished ones before being scaled. Columns (2,0,0) and (1,1,0) become (1,0,0) and (0,1,0).
    // The columns must be independent, as a vanished one has no length to divide by. A mirrored
    // matrix stays mirrored.
    c0 = c0 * Math::InvSqrt(c0.squaredLength());
    c1 = c1 - c0 * c0.dotProduct(c1);
    c1 = c1 * Math::InvSqrt(c1.squaredLength());
    c2 = c2 - c0 * c0.dotProduct(c2) - c1 * c1.dotProduct(c2);
    c2 = c2 * Math::InvSqrt(c2.squaredLength());
    FromAxes(c0, c1, c2);
}

namespace {
// A column of (nearly) zero length is left as it is rather than blown up to infinity.
Vector3 unitOrSame(const Vector3& v)
{
    const float sq = v.squaredLength();
    // The limit is on the squared length, so columns up to 0.01 long are returned unscaled.
    return sq > 1e-4f ? v * Math::InvSqrt(sq) : v;
}
} // namespace

void Matrix3::QDUDecomposition(Matrix3& q, Vector3& d, Vector3& u) const
{
    const Vector3 m0 = GetColumn(0), m1 = GetColumn(1), m2 = GetColumn(2);
    const Vector3 q0 = unitOrSame(m0);
    const Vector3 q1 = unitOrSame(m1 - q0 * q0.dotProduct(m1));
    Vector3 q2 = m2 - q0 * q0.dotProduct(m2);
    q2 = unitOrSame(q2 - q1 * q1.dotProduct(q2));
    q.FromAxes(q0, q1, q2);
    // Negating a 3x3 matrix flips the sign of its determinant, so q becomes a proper rotation and
    // any mirroring moves into d. For the diagonal matrix (-1, 1, 1), q becomes diagonal (1, -1,
    // -1) and d is (-1, -1, -1).
    if (q.Determinant() < 0.0f)
        q = -q;

    // Read again after the possible flip, so that the products below carry its sign.
    const Vector3 c0 = q.GetColumn(0), c1 = q.GetColumn(1), c2 = q.GetColumn(2);
    const float r00 = c0.dotProduct(m0), r01 = c0.dotProduct(m1), r02 = c0.dotProduct(m2);
    const float r11 = c1.dotProduct(m1), r12 = c1.dotProduct(m2), r22 = c2.dotProduct(m2);
    d = Vector3(r00, r11, r22);
    // The products form an upper triangle; its diagonal is the scale, and dividing each row by it
    // leaves the shears xy, xz and yz. Columns (2,0,0), (1,3,0), (0,0,1) give d = (2, 3, 1) and u
    // = (0.5, 0, 0). This needs r00 and r11 to be non-zero.
    u = Vector3(r01 / r00, r02 / r00, r12 / r11);
}

void Matrix3::ToAngleAxis(Vector3& axis, float& radians) const
{
    // The trace of a rotation is 1 + 2 cos(angle). A quarter turn about z has trace 1, hence
    // cosine 0, and the differences below give (0, 0, 2), normalised to the z axis.
    const float trace = m[0][0] + m[1][1] + m[2][2];
    radians = Math::ACos((trace - 1.0f) * 0.5f);
    if (radians <= 0.0f) {
        // Without a turn every axis is right, so x is chosen to return a unit vector.
        axis = Vector3(1.0f, 0.0f, 0.0f);
        return;
    }
    if (radians < Math::PI) {
        axis = Vector3(m[2][1] - m[1][2], m[0][2] - m[2][0], m[1][0] - m[0][1]);
        axis.normalise();
        return;
    }
    // A half turn: the antisymmetric part vanishes, so read the axis from the diagonal.
    if (m[0][0] >= m[1][1] && m[0][0] >= m[2][2]) {
        // In a half turn the diagonal holds 2x² - 1 and its like, so this root is 2|x|, and
        // m[0][1] is 2xy. Starting from the largest diagonal entry keeps the divisor well away
        // from zero. The sign is free, since opposite axes describe the same half turn.
        axis.x = 0.5f * std::sqrt(m[0][0] - m[1][1] - m[2][2] + 1.0f);
        const float half = 0.5f / axis.x;
        axis.y = half * m[0][1];
        axis.z = half * m[0][2];
    } else if (m[1][1] >= m[2][2]) {
        axis.y = 0.5f * std::sqrt(m[1][1] - m[0][0] - m[2][2] + 1.0f);
        const float half = 0.5f / axis.y;
        axis.x = half * m[0][1];
        axis.z = half * m[1][2];
    } else {
        axis.z = 0.5f * std::sqrt(m[2][2] - m[0][0] - m[1][1] + 1.0f);
        const float half = 0.5f / axis.z;
        axis.x = half * m[0][2];
        axis.y = half * m[1][2];
    }
}

void Matrix3::FromAngleAxis(const Vector3& axis, float radians)
{
    const float c = static_cast<float>(std::cos(static_cast<double>(radians)));
    const float s = static_cast<float>(std::sin(static_cast<double>(radians)));
    // The axis must have unit length, or the result is no rotation. Positive angles turn x towards
    // y about z: a quarter turn sets m[1][0] to 1 and m[0][1] to -1.
    const float omc = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    m[0][0] = x * x * omc + c;
    m[0][1] = x * y * omc - z * s;
    m[0][2] = x * z * omc + y * s;
    m[1][0] = x * y * omc + z * s;
    m[1][1] = y * y * omc + c;
    m[1][2] = y * z * omc - x * s;
    m[2][0] = x * z * omc - y * s;
    m[2][1] = y * z * omc + x * s;
    m[2][2] = z * z * omc + c;
}

void Matrix3::FromEulerAnglesXYZ(float x, float y, float z)
{
    const float cx = std::cos(x), sx = std::sin(x);
    const float cy = std::cos(y), sy = std::sin(y);
    const float cz = std::cos(z), sz = std::sin(z);
    // With column vectors the product turns about z first, then y, then x. ToEulerAnglesXYZ reads
    // the angles back from this same order, so the two must change together.
    const Matrix3 rx(1, 0, 0, 0, cx, -sx, 0, sx, cx);
    const Matrix3 ry(cy, 0, sy, 0, 1, 0, -sy, 0, cy);
    const Matrix3 rz(cz, -sz, 0, sz, cz, 0, 0, 0, 1);
    *this = rx * (ry * rz);
}

bool Matrix3::ToEulerAnglesXYZ(float& x, float& y, float& z) const
{
    // In the product built above, m[0][2] is sin(y), while the entries used for x and z share the
    // factor cos(y), which cancels in atan2.
    y = Math::ASin(m[0][2]);
    if (y < Math::HALF_PI) {
        if (y > -Math::HALF_PI) {
            x = std::atan2(-m[1][2], m[2][2]);
            z = std::atan2(-m[0][1], m[0][0]);
            return true;
        }
        // At y = -90 degrees cos(y) vanishes and only x - z can be recovered, so z is set to 0 and
        // x takes it all. False means the split is not unique, yet the angles still give the same
        // rotation.
        z = 0.0f;
        x = -std::atan2(m[1][0], m[1][1]);
        return false;
    }
    // At y = +90 degrees the sum x + z is what remains: angles of 0.3 and 0.2 come back as x = 0.5
    // and z = 0.
    z = 0.0f;
    x = std::atan2(m[1][0], m[1][1]);
    return false;
}

} // namespace cwrepair

/*
 * Provides the arithmetic, inversion and decomposition of 3 x 3 matrices and their conversion to
 * and from angle-axis and Euler form. The from... methods overwrite the whole matrix, while
 * toAngleAxis and toEulerAnglesXYZ read it as a pure rotation, so scale and shear have to be taken
 * out first. orthonormalize does that in place; qduDecomposition runs it on a copy and hands back
 * what was removed as scale and shear.
 */
#include "base/Matrix3.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace cwmesh
{

// Literal arguments to a constexpr constructor make these constants ready before any dynamic
// initialisation, so other static objects may use them.
const Matrix3 Matrix3::zero(0, 0, 0, 0, 0, 0, 0, 0, 0);
const Matrix3 Matrix3::identity(1, 0, 0, 0, 1, 0, 0, 0, 1);

namespace
{
const float kPi = 3.1415927f;
const float kHalfPi = 1.5707964f;

// Rounding can push a cosine just past +-1, where acos would give NaN.
float safeAcos(float c)
{
    return static_cast<float>(std::acos(static_cast<double>(std::clamp(c, -1.0f, 1.0f))));
}

// Divides by the length only when it is positive, with the reciprocal square root in double.
Vector3 unitOrSame(const Vector3& v)
{
    const double len2 = static_cast<double>(v.squaredLength());
    if (len2 <= 0.0)
        return v;
    return v * static_cast<float>(1.0 / std::sqrt(len2));
}
} // namespace

Vector3 Matrix3::getColumn(int col) const
{
    // col must be 0, 1 or 2; the check vanishes when NDEBUG is defined.
    assert(col < 3);
    return {m[0][col], m[1][col], m[2][col]};
}

void Matrix3::setColumn(int col, const Vector3& v)
{
    assert(col < 3);
    m[0][col] = v.x;
    m[1][col] = v.y;
    m[2][col] = v.z;
}

void Matrix3::fromAxes(const Vector3& x, const Vector3& y, const Vector3& z)
{
    setColumn(0, x);
    setColumn(1, y);
    setColumn(2, z);
}

bool Matrix3::operator==(const Matrix3& o) const
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!(m[r][c] == o.m[r][c]))
                return false;
    return true;
}

Matrix3 Matrix3::operator+(const Matrix3& o) const
{
    Matrix3 res;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            res.m[r][c] = m[r][c] + o.m[r][c];
    return res;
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
    Matrix3 res;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            res.m[r][c] = m[r][0] * o.m[0][c] + m[r][1] * o.m[1][c] + m[r][2] * o.m[2][c];
    return res;
}

Vector3 Matrix3::operator*(const Vector3& v) const
{
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

Matrix3 Matrix3::operator*(float s) const
{
    Matrix3 res;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            res.m[r][c] = m[r][c] * s;
    return res;
}

Vector3 operator*(const Vector3& v, const Matrix3& m)
{
    // A row vector times m equals the transpose of m times the same vector as a column; for a pure
    // rotation that applies the inverse rotation.
    return m.transpose() * v;
}

Matrix3 operator*(float s, const Matrix3& m)
{
    return m * s;
}

Matrix3 Matrix3::transpose() const
{
    return Matrix3(m[0][0], m[1][0], m[2][0], m[0][1], m[1][1], m[2][1], m[0][2], m[1][2], m[2][2]);
}

bool Matrix3::inverse(Matrix3& out, float tolerance) const
{
    // These nine entries are the adjugate, the transposed cofactors. Entries of m are still read
    // after out has been partly written, so out must not be this same matrix.
    out.m[0][0] = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    out.m[0][1] = m[0][2] * m[2][1] - m[0][1] * m[2][2];
    out.m[0][2] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
    out.m[1][0] = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    out.m[1][1] = m[0][0] * m[2][2] - m[0][2] * m[2][0];
    out.m[1][2] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
    out.m[2][0] = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    out.m[2][1] = m[0][1] * m[2][0] - m[0][0] * m[2][1];
    out.m[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    const float det = m[0][0] * out.m[0][0] + m[0][1] * out.m[1][0] + m[0][2] * out.m[2][0];
    // The threshold is absolute and therefore depends on scale: a uniform scale of 0.05 has
    // determinant 0.000125 and is refused at the default of 0.001.
    if (std::fabs(det) <= tolerance)
        return false;
    out = out * (1.0f / det);
    return true;
}

Matrix3 Matrix3::inverse(float tolerance) const
{
    Matrix3 out = zero;
    inverse(out, tolerance);
    return out;
}

float Matrix3::determinant() const
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

void Matrix3::orthonormalize()
{
    const Vector3 c0 = getColumn(0);
    const Vector3 c1 = getColumn(1);
    const Vector3 c2 = getColumn(2);
    // Gram-Schmidt from left to right: column 0 keeps its direction, column 1 loses its part along
    // q0, and column 2 loses its parts along q0 and q1. A column that depends exactly on the
    // earlier ones leaves nothing and stays zero instead of becoming NaN.
    const Vector3 q0 = unitOrSame(c0);
    const Vector3 q1 = unitOrSame(c1 - q0 * q0.dotProduct(c1));
    const Vector3 q2 = unitOrSame(c2 - q0 * q0.dotProduct(c2) - q1 * q1.dotProduct(c2));
    fromAxes(q0, q1, q2);
}

void Matrix3::qduDecomposition(Matrix3& q, Vector3& d, Vector3& u) const
{
    q = *this;
    q.orthonormalize();
    // A mirrored matrix would give a q that is no rotation. Negating all of q restores a positive
    // determinant and moves the sign into d: for diag(-1, 1, 1), q becomes diag(1, -1, -1) and d
    // becomes (-1, -1, -1).
    if (q.determinant() < 0.0f)
        q = -q;
    // With q orthonormal, its transpose is its inverse, so r is the upper triangular rest: scale
    // on the diagonal, shear above it. Dividing by d makes the shear independent of scale, and
    // needs non-zero d.x and d.y.
    const Matrix3 r = q.transpose() * *this;
    d = Vector3(r.m[0][0], r.m[1][1], r.m[2][2]);
    u = Vector3(r.m[0][1] / d.x, r.m[0][2] / d.x, r.m[1][2] / d.y);
}

void Matrix3::toAngleAxis(Vector3& axis, float& angle) const
{
    // The trace of a rotation is 1 + 2 cos(angle): identity has trace 3, giving acos(1) = 0, and a
    // half turn has trace -1, giving acos(-1).
    angle = safeAcos((m[0][0] + m[1][1] + m[2][2] - 1.0f) * 0.5f);
    if (angle <= 0.0f)
    {
        // A zero turn has no axis of its own, so a fixed unit axis is returned.
        axis = Vector3::unitX;
        return;
    }
    if (angle < kPi)
    {
        axis = Vector3(m[2][1] - m[1][2], m[0][2] - m[2][0], m[1][0] - m[0][1]);
        axis.normalise();
        return;
    }
    // Half turn: the skew part vanishes, so read the axis off the diagonal.
    auto zCase = [&]() {
        const float z = std::sqrt(std::max(0.0f, m[2][2] - m[0][0] - m[1][1] + 1.0f)) * 0.5f;
        axis = Vector3(m[0][2] / (2.0f * z), m[1][2] / (2.0f * z), z);
    };
    // A half turn about the unit axis a is 2aa^T - I, so each root below yields the size of one
    // component and the off-diagonal entries yield the others. Starting from the largest diagonal
    // entry keeps the divisor away from zero: diag(-1, -1, 1) goes to zCase, where z = sqrt(4) / 2
    // = 1.
    if (m[0][0] < m[1][1])
    {
        if (m[1][1] >= m[2][2])
        {
            const float y = std::sqrt(std::max(0.0f, m[1][1] - m[0][0] - m[2][2] + 1.0f)) * 0.5f;
            axis = Vector3(m[0][1] / (2.0f * y), y, m[1][2] / (2.0f * y));
        }
        else
            zCase();
    }
    else if (m[0][0] >= m[2][2])
    {
        const float x = std::sqrt(std::max(0.0f, m[0][0] - m[1][1] - m[2][2] + 1.0f)) * 0.5f;
        axis = Vector3(x, m[0][1] / (2.0f * x), m[0][2] / (2.0f * x));
    }
    else
        zCase();
}

void Matrix3::fromAngleAxis(const Vector3& axis, float angle)
{
    // Rodrigues' formula, which needs a unit axis. With axis z and a quarter turn, c = 0 and s =
    // 1, so column 0 becomes (0, 1, 0) and x turns to y.
    const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
    const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
    const float t = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    *this = Matrix3(t * x * x + c, t * x * y - s * z, t * x * z + s * y, t * x * y + s * z, t * y * y + c,
                    t * y * z - s * x, t * x * z - s * y, t * y * z + s * x, t * z * z + c);
}

bool Matrix3::toEulerAnglesXYZ(float& x, float& y, float& z) const
{
    // In Rx * Ry * Rz the entry m[0][2] is sin(y) alone; the clamp absorbs rounding beyond 1. The
    // other two angles come from pairs that share the factor cos(y), which cancels in atan2 as
    // long as it is positive.
    y = static_cast<float>(std::asin(static_cast<double>(std::clamp(m[0][2], -1.0f, 1.0f))));
    if (y < kHalfPi && y > -kHalfPi)
    {
        x = static_cast<float>(std::atan2(-m[1][2], m[2][2]));
        z = static_cast<float>(std::atan2(-m[0][1], m[0][0]));
        return true;
    }
    // At y = +-90 degrees x and z turn about the same line and only their sum or difference is
    // known. All of it goes to x: built from x = 20, y = 90, z = 10 degrees, the result is x = 30,
    // z = 0 and false.
    z = 0.0f;
    if (y <= -kHalfPi)
        x = -static_cast<float>(std::atan2(m[1][0], m[1][1]));
    else
        x = static_cast<float>(std::atan2(m[1][0], m[1][1]));
    return false;
}

void Matrix3::fromEulerAnglesXYZ(float x, float y, float z)
{
    auto cosd = [](float a) { return static_cast<float>(std::cos(static_cast<double>(a))); };
    auto sind = [](float a) { return static_cast<float>(std::sin(static_cast<double>(a))); };
    const float cx = cosd(x), sx = sind(x), cy = cosd(y), sy = sind(y), cz = cosd(z), sz = sind(z);
    const Matrix3 rx(1, 0, 0, 0, cx, -sx, 0, sx, cx);
    const Matrix3 ry(cy, 0, sy, 0, 1, 0, -sy, 0, cy);
    const Matrix3 rz(cz, -sz, 0, sz, cz, 0, 0, 0, 1);
    *this = rx * (ry * rz);
}

bool Matrix3::hasScale() const
{
    for (int c = 0; c < 3; ++c)
    {
        // The squared length is tested, so the limit on the length itself is about 0.0005 from 1.
        // A mirrored axis has squared length 1 and does not count as scale.
        if (std::fabs(getColumn(c).squaredLength() - 1.0f) > 0.001f)
            return true;
    }
    return false;
}

Matrix3& Matrix3::makeupMatrix(const Vector3& from, const Vector3& to)
{
    Vector3 axis = from.crossProduct(to);
    axis.normalise();
    if (std::fabs(axis.squaredLength()) <= 0.001f)
    {
        // Parallel or opposite directions: any unit axis perpendicular to `from` serves. A half
        // turn about -a equals one about a, so the signs only matter for directions off the axes.
        axis = std::fabs(from.x) <= 0.001f ? Vector3(0.0f, -from.z, from.y) : Vector3(-from.y, from.x, 0.0f);
        axis.normalise();
    }
    // Both inputs may have any non-zero length, since only their directions enter the angle. The
    // result replaces the whole matrix.
    const float angle = safeAcos(from.normalisedCopy().dotProduct(to.normalisedCopy()));
    fromAngleAxis(axis, angle);
    return *this;
}

} // namespace cwmesh

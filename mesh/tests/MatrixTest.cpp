/*
 * Checks the 3x3 and 4x4 matrix types and the triangle class against small values that can be
 * worked out by hand. Vectors stand as columns to the right of a matrix, and makeTransform takes
 * position, scale and orientation in that order. Results that carry rounding go through the
 * expectNear overloads, the others through EXPECT_EQ. Several tests are round trips: a matrix is
 * built, taken apart and built again from the parts. The tests share only constants, so their
 * order does not matter.
 */
#include "base/Maths.h"
#include "base/Matrix3.h"
#include "base/Matrix4.h"
#include "base/Triangle.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace cwmesh;

namespace
{
// An absolute tolerance, not a relative one: near 7, the largest coordinate in the decomposition
// test, neighbouring floats are about 5e-7 apart, which leaves room for some twenty rounding
// steps.
const float kTol = 1e-5f;

// A NaN in either vector fails here, because a comparison with NaN is false whatever the
// tolerance.
void expectNear(const Vector3& a, const Vector3& b, float tol = kTol)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

void expectNear(const Matrix3& a, const Matrix3& b, float tol = kTol)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], tol) << "at " << r << "," << c;
}

void expectNear(const Matrix4& a, const Matrix4& b, float tol = kTol)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], tol) << "at " << r << "," << c;
}

// Copied while this file's globals are set up, which may be before the library's: the
// constants must already hold their values then.
const Matrix3 g_identity3 = Matrix3::identity;
const Matrix4 g_identity4 = Matrix4::identity;
const Matrix4 g_imageSpace = Matrix4::clipSpace2dToImageSpace;

// Normalises the axis first, so callers may pass a plain direction such as (1, 2, 3).
Matrix3 rotation(const Vector3& axis, float angle)
{
    Matrix3 m;
    m.fromAngleAxis(axis.normalisedCopy(), angle);
    return m;
}
} // namespace

TEST(MatrixConstantsTest, HoldTheirValuesBeforeMain)
{
    EXPECT_EQ(g_identity3, Matrix3(1, 0, 0, 0, 1, 0, 0, 0, 1));
    EXPECT_EQ(g_identity4, Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
    // Maps x from -1..1 to 0..1 and flips y: the corner (-1, 1) goes to (0, 0), and (1, -1) goes
    // to (1, 1).
    EXPECT_EQ(g_imageSpace, Matrix4(0.5f, 0, 0, 0.5f, 0, -0.5f, 0, 0.5f, 0, 0, 1, 0, 0, 0, 0, 1));
}

TEST(Matrix3Test, ProductsAndColumns)
{
    const Matrix3 a(1, 2, 3, 4, 5, 6, 7, 8, 10);
    EXPECT_EQ(a.getColumn(1), Vector3(2, 5, 8));
    // The unit vector picks out the first column from the right and the first row from the left,
    // so swapped product orders would show.
    EXPECT_EQ(a * Vector3(1, 0, 0), Vector3(1, 4, 7));
    EXPECT_EQ(Vector3(1, 0, 0) * a, Vector3(1, 2, 3));
    EXPECT_EQ(a * Matrix3::identity, a);
    EXPECT_EQ(2.0f * a, a + a);
    EXPECT_EQ(a - a, Matrix3::zero);
    EXPECT_EQ(a.transpose().getColumn(0), Vector3(1, 2, 3));
    // 1 * (50 - 48) - 2 * (40 - 42) + 3 * (32 - 35) = 2 + 4 - 9 = -3.
    EXPECT_FLOAT_EQ(a.determinant(), -3.0f);
    Matrix3 b;
    // The axes become columns. Were they rows, unitX would land on unitZ instead.
    b.fromAxes(Vector3::unitY, Vector3::unitZ, Vector3::unitX);
    EXPECT_EQ(b * Vector3::unitX, Vector3::unitY);
}

TEST(Matrix3Test, InverseKeepsTheAdjugateWhenSingular)
{
    const Matrix3 a(1, 2, 3, 4, 5, 6, 7, 8, 10);
    Matrix3 inv;
    ASSERT_TRUE(a.inverse(inv, 0.001f));
    expectNear(a * inv, Matrix3::identity);

    // The determinant is 0.0005, below the tolerance of 0.001, so the result stays undivided: 0.1
    // * 0.05 = 0.005 on the diagonal, where the true inverse would have 10.
    const Matrix3 small(0.1f, 0, 0, 0, 0.1f, 0, 0, 0, 0.05f);
    Matrix3 adj;
    EXPECT_FALSE(small.inverse(adj, 0.001f));
    expectNear(adj, Matrix3(0.005f, 0, 0, 0, 0.005f, 0, 0, 0, 0.01f), 1e-7f);
    expectNear(small.inverse(0.001f), adj, 0);
    EXPECT_EQ(Matrix3::zero.inverse(0.001f), Matrix3::zero);
}

TEST(Matrix3Test, OrthonormalizeLeavesZeroColumnsFinite)
{
    // Works on columns: the second, (1, 1, 0), loses its part along x and becomes (0, 1, 0).
    // Orthonormalising the rows would not give the identity.
    Matrix3 m(2, 1, 0, 0, 1, 0, 0, 0, 3);
    m.orthonormalize();
    expectNear(m, Matrix3::identity);
    Matrix3 degenerate = Matrix3::zero;
    degenerate.orthonormalize();
    EXPECT_EQ(degenerate, Matrix3::zero);
}

TEST(Matrix3Test, AngleAxis)
{
    struct Case
    {
        Matrix3 m;
        Vector3 axis;
        float angle;
    };
    // At a half turn the matrix is symmetric, so the differences across the diagonal that normally
    // give the axis are zero. The diagonal still holds it: for (-1, 1, -1), y² = (1 + 1) / 2 = 1.
    // An axis and its opposite describe the same half turn; the positive one is expected.
    const Case cases[] = {
        {Matrix3::identity, Vector3::unitX, 0},
        {rotation(Vector3::unitZ, 0.5f), Vector3::unitZ, 0.5f},
        {rotation(Vector3(1, 1, 0), 2.0f), Vector3(1, 1, 0).normalisedCopy(), 2.0f},
        {Matrix3(-1, 0, 0, 0, 1, 0, 0, 0, -1), Vector3::unitY, Math::pi},
        {Matrix3(1, 0, 0, 0, -1, 0, 0, 0, -1), Vector3::unitX, Math::pi},
        {Matrix3(-1, 0, 0, 0, -1, 0, 0, 0, 1), Vector3::unitZ, Math::pi},
    };
    for (const Case& c : cases)
    {
        Vector3 axis;
        float angle = -1;
        c.m.toAngleAxis(axis, angle);
        EXPECT_NEAR(angle, c.angle, 1e-5f);
        expectNear(axis, c.axis);
        expectNear(rotation(axis, angle), c.m);
    }
}

TEST(Matrix3Test, EulerRoundTripAndGimbalLock)
{
    Matrix3 m;
    m.fromEulerAnglesXYZ(0.1f, 0.2f, 0.3f);
    float x, y, z;
    EXPECT_TRUE(m.toEulerAnglesXYZ(x, y, z));
    EXPECT_NEAR(x, 0.1f, 1e-5f);
    EXPECT_NEAR(y, 0.2f, 1e-5f);
    EXPECT_NEAR(z, 0.3f, 1e-5f);

    // With y at a quarter turn, x and z turn about the same line and cannot be told apart. The
    // method returns false, sets z to 0 and lets x carry the whole turn.
    m.fromEulerAnglesXYZ(0.4f, Math::halfPi, 0.0f);
    EXPECT_FALSE(m.toEulerAnglesXYZ(x, y, z));
    EXPECT_EQ(z, 0.0f);
    EXPECT_NEAR(x, 0.4f, 1e-5f);
}

TEST(Matrix3Test, ScaleAndMakeup)
{
    EXPECT_FALSE(rotation(Vector3(1, 2, 3), 1.0f).hasScale());
    EXPECT_TRUE((Matrix3::identity * 1.1f).hasScale());

    Matrix3 m;
    // Opposite directions have a zero cross product, so it gives no axis; a half turn about y is
    // expected here.
    m.makeupMatrix(Vector3::unitZ, Vector3::negativeUnitZ);
    expectNear(m, Matrix3(-1, 0, 0, 0, 1, 0, 0, 0, -1));
    m.makeupMatrix(Vector3::unitX, Vector3::unitY);
    expectNear(m * Vector3::unitX, Vector3::unitY);
    m.makeupMatrix(Vector3::unitZ, Vector3::unitZ);
    expectNear(m, Matrix3::identity);

    // Opposite directions off the axes, and unnormalised input, still turn onto the target.
    const Vector3 diagonal(1, 1, 0);
    m.makeupMatrix(diagonal, -diagonal);
    expectNear(m * diagonal, -diagonal, 2e-3f);
    m.makeupMatrix(Vector3(0, 0, 2), Vector3(0, 0, -2));
    expectNear(m, Matrix3(-1, 0, 0, 0, 1, 0, 0, 0, -1));
    // Rounding past a cosine of 1 must not give NaN.
    const Vector3 tilted(0.3f, 0.4f, 0.866f);
    m.makeupMatrix(tilted, tilted * 3.0f);
    EXPECT_FALSE(std::isnan(m.m[0][0]));
}

TEST(Matrix4Test, ProductDeterminantInverse)
{
    Matrix4 t;
    t.makeTransform(Vector3(1, 2, 3), Vector3(2, 3, 4), rotation(Vector3(1, 1, 1), 0.7f));
    // A rotation has determinant 1, so only the scale counts: 2 * 3 * 4 = 24.
    EXPECT_NEAR(t.determinant(), 24.0f, 1e-4f);
    expectNear(t * t.inverse(), Matrix4::identity);
    expectNear(t * Vector3::zero, Vector3(1, 2, 3));
    EXPECT_EQ(Matrix4::identity * t, t);

    Matrix4 mirror;
    mirror.makeTransform(Vector3::zero, Vector3(-1, 1, 1), Matrix3::identity);
    EXPECT_LT(mirror.determinant(), 0.0f);

    // A singular placement gives unusable values but does not stop the program.
    const Matrix4 singular = Matrix4::zeroAffine.inverse();
    // isfinite rejects infinity and NaN alike, so either outcome of the division passes.
    EXPECT_FALSE(std::isfinite(singular.m[0][0]));
}

TEST(Matrix4Test, DecompositionRoundTrips)
{
    const Matrix3 r = rotation(Vector3(0.2f, -1, 0.5f), 1.2f);
    Matrix4 m;
    m.makeTransform(Vector3(5, -6, 7), Vector3(1, 2, 3), r);
    Vector3 position, scale;
    Matrix3 orientation;
    m.decomposition(position, scale, orientation);
    expectNear(position, Vector3(5, -6, 7));
    expectNear(scale, Vector3(1, 2, 3));
    expectNear(orientation, r);

    Matrix4 mirror;
    mirror.makeTransform(Vector3::zero, Vector3(-1, 1, 1), Matrix3::identity);
    mirror.decomposition(position, scale, orientation);
    // One mirrored axis comes back as three negative scales, which keeps the orientation a proper
    // rotation: -1 times diag(1, -1, -1) is diag(-1, 1, 1) again. The parts differ from the input,
    // but their product does not.
    expectNear(scale, Vector3(-1, -1, -1));
    expectNear(orientation, Matrix3(1, 0, 0, 0, -1, 0, 0, 0, -1));
    Matrix4 back;
    back.makeTransform(position, scale, orientation);
    expectNear(back, mirror);

    Vector3 rotationDeg;
    Math::decomposeMatrix(m, position, scale, rotationDeg);
    // These are not Euler angles but the unit axis times the angle in degrees, so the vector's
    // length is 1.2 rad, about 68.75.
    expectNear(rotationDeg, Vector3(0.2f, -1, 0.5f).normalisedCopy() * (1.2f * Math::rad2Deg), 1e-3f);
}

TEST(Matrix4Test, LookAtIsIdempotent)
{
    // Starting from zero shows that lookAt writes the last row as well; the second call shows that
    // it does not build on the old contents.
    Matrix4 view = Matrix4::zero;
    view.lookAt(Vector3(0, 0, 10), Vector3::zero, Vector3::unitY);
    const Matrix4 expected(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -10, 0, 0, 0, 1);
    EXPECT_EQ(view, expected);
    view.lookAt(Vector3(0, 0, 10), Vector3::zero, Vector3::unitY);
    EXPECT_EQ(view, expected);
}

TEST(TriangleTest, NormalsAndTransforms)
{
    const Triangle ccw(Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(0, 2, 0));
    EXPECT_EQ(ccw.normal, Vector3::unitZ);
    EXPECT_EQ(Triangle(Vector3(0, 0, 0), Vector3(1, 1, 1), Vector3(2, 2, 2)).normal, Vector3::zero);
    // With four arguments the first is the normal, kept as given even though the corners coincide.
    EXPECT_EQ(Triangle(Vector3::unitX, Vector3(), Vector3(), Vector3()).normal, Vector3::unitX);
    EXPECT_TRUE(ccw.parallelXYPlane());

    Triangle t = ccw;
    t.setVertex(2, Vector3(0, 0, 2));
    EXPECT_EQ(t.normal, Vector3::negativeUnitY);
    EXPECT_FALSE(t.parallelXYPlane());
    EXPECT_TRUE(t.intersectsXYPlane(1.0f));
    // The triangle spans z from 0 to 2; touching the plane with its top corner alone does not
    // count as crossing.
    EXPECT_FALSE(t.intersectsXYPlane(2.0f));
    EXPECT_EQ(t.getBoundingBox().max, Vector3(2, 0, 2));

    // A mirroring placement keeps the corner order, so the normal turns inwards.
    Matrix4 mirror;
    mirror.makeTransform(Vector3(0, 0, 5), Vector3(-1, 1, 1), Matrix3::identity);
    Triangle mirrored = ccw;
    mirrored.transform(mirror);
    EXPECT_EQ(mirrored.v[1], Vector3(-2, 0, 5));
    EXPECT_EQ(mirrored.normal, Vector3::negativeUnitZ);
}

/*
 * Pins down the numeric conventions of the vector, matrix, box and triangle classes and of the
 * Math helpers: results at the limits, angle units, row and column layout, and what is left in the
 * outputs on failure. The tests share no state, and many loop over a local table of cases. Results
 * subject to rounding go through the expectNear overloads, while EXPECT_EQ marks values that must
 * be exact. The EXPECT_DEATH checks match the text of the failed assertion, so rewording a
 * condition breaks them.
 */
#include "core/AABB.h"
#include "core/Math.h"
#include "core/Matrix3.h"
#include "core/Matrix4.h"
#include "core/Triangle.h"
#include "core/Vector3.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

using namespace cwrepair;

namespace {
// The tolerance is absolute and applies per component, so large values need a wider one. A NaN
// fails the comparison.
void expectNear(const Vector3& a, const Vector3& b, float tol = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

void expectNear(const Matrix3& a, const Matrix3& b, float tol = 1e-5f)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(a[r][c], b[r][c], tol) << "element " << r << "," << c;
}

// Default tolerance is ten times that of the other overloads.
void expectNear(const Matrix4& a, const Matrix4& b, float tol = 1e-4f)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a[r][c], b[r][c], tol) << "element " << r << "," << c;
}
} // namespace

// The return value is the length before scaling: (3, 4, 0) gives 5 and becomes (0.6, 0.8, 0). A
// zero vector stays zero and returns 0 instead of dividing by it.
TEST(Vector3Normalise, ReturnsLengthAndSnapsTinyComponents)
{
    struct Case
    {
        Vector3 in;
        Vector3 out;
        float length;
    } cases[] = {
        {{3, 4, 0}, {0.6f, 0.8f, 0}, 5.0f},
        {{1, 5e-5f, 0}, {1, 0, 0}, 1.0f},
        {{0, 0, 0}, {0, 0, 0}, 0.0f},
        {{0, 0, -2}, {0, 0, -1}, 2.0f},
    };
    for (const Case& c : cases) {
        Vector3 v = c.in;
        EXPECT_FLOAT_EQ(v.normalise(), c.length);
        expectNear(v, c.out, 1e-6f);
    }
    // The table's tolerance would let a residue below 1e-6 pass, so this case demands a true zero.
    Vector3 tiny(1, 5e-5f, 0);
    tiny.normalise();
    EXPECT_EQ(tiny.y, 0.0f) << "snapped components must be exactly zero";
}

// Out-of-range input takes the value at the nearer end, so 1.5 acts as 1. NaN has no nearer end
// and is expected to act as -1, giving PI for ACos and -HALF_PI for ASin.
TEST(MathClamp, ArcFunctionsClampOutOfRangeAndNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float x;
        float acos;
        float asin;
    } cases[] = {
        {1.5f, 0.0f, Math::HALF_PI},   {1.0f, 0.0f, Math::HALF_PI}, {-2.0f, Math::PI, -Math::HALF_PI},
        {-1.0f, Math::PI, -Math::HALF_PI}, {nan, Math::PI, -Math::HALF_PI}, {0.0f, Math::HALF_PI, 0.0f},
        {0.5f, std::acos(0.5f), std::asin(0.5f)},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(Math::ACos(c.x), c.acos) << c.x;
        EXPECT_FLOAT_EQ(Math::ASin(c.x), c.asin) << c.x;
    }
}

TEST(MathHelpers, SmallHelpers)
{
    EXPECT_TRUE(Math::FloatEqual(1.0f, 1.00009f));
    EXPECT_FALSE(Math::FloatEqual(1.0f, 1.0002f));
    EXPECT_FLOAT_EQ(Math::InvSqrt(4.0f), 0.5f);
    // The angle is measured at the middle argument: 90 degrees there, so the cosine is 0. Measured
    // at the first point it would be about 0.707.
    EXPECT_NEAR(Math::getCosValOfPnts({1, 0, 0}, {0, 0, 0}, {0, 1, 0}), 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(Math::Distance3D({0, 0, 0}, {1, 2, 2}), 3.0f);
    // The z values differ by 8 and must not count; the 3-4-5 triangle in x and y gives 5.
    EXPECT_FLOAT_EQ(Math::Distance2D({0, 0, 7}, {3, 4, -1}), 5.0f);
    expectNear(Math::calculateFaceNormal({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), {0, 0, 1});
    // The sign follows the turn through the three points in the xy plane: -1 for
    // counter-clockwise, 1 for clockwise, 0 when they are collinear within a tolerance.
    EXPECT_EQ(Math::PointLineCompare({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), -1);
    EXPECT_EQ(Math::PointLineCompare({0, 0, 0}, {1, 0, 0}, {0, -1, 0}), 1);
    EXPECT_EQ(Math::PointLineCompare({0, 0, 0}, {1, 0, 0}, {5, 0.00001f, 0}), 0);
    EXPECT_NEAR(Math::SinTable(Math::HALF_PI), 1.0f, 1e-3f);
    EXPECT_NEAR(Math::SinTable(-Math::HALF_PI), -1.0f, 1e-3f);
}

// The angle is in degrees and turns right-handed. A non-zero axis component merely selects that
// axis: {2, 0, 0} still turns by 90, not 180. With no axis selected the input is copied through.
TEST(MathHelpers, RotateVectorOnlyUsesSelectedAxes)
{
    Vector3 out;
    Math::RotateVector({1, 0, 0}, 90.0f, {0, 0, 1}, out);
    expectNear(out, {0, 1, 0});
    Math::RotateVector({0, 1, 0}, 90.0f, {2, 0, 0}, out);
    expectNear(out, {0, 0, 1});
    Math::RotateVector({0, 0, 1}, 90.0f, {0, 1, 0}, out);
    expectNear(out, {1, 0, 0});
    Math::RotateVector({1, 2, 3}, 45.0f, {0, 0, 0}, out);
    expectNear(out, {1, 2, 3});
}

// The distance is checked on misses too, where it must be 0. A start inside the box also gives 0,
// so callers have to read the flag to tell them apart.
TEST(MathRayBox, FacesInsideAndMisses)
{
    const AABB box({0, 0, 0}, {1, 1, 1});
    struct Case
    {
        Vector3 origin, direction;
        bool hit;
        float t;
    } cases[] = {
        {{0.5f, 0.5f, 0.5f}, {0, 0, 1}, true, 0.0f},  // inside
        {{0, 0.5f, 0.5f}, {1, 0, 0}, true, 0.0f},     // on the minimum-x face
        {{-2, 0.5f, 0.5f}, {1, 0, 0}, true, 2.0f},
        {{0.5f, 0.5f, 3}, {0, 0, -1}, true, 2.0f},
        {{-2, 0.5f, 0.5f}, {-1, 0, 0}, false, 0.0f},  // pointing away
        {{-2, 5, 0.5f}, {1, 0, 0}, false, 0.0f},      // passes beside
        {{-1, 1, 0.5f}, {1, 0, 0}, true, 1.0f},       // along an edge: bounds included
    };
    for (const Case& c : cases) {
        const auto r = Math::intersects(Ray(c.origin, c.direction), box);
        EXPECT_EQ(r.first, c.hit) << c.origin.x << "," << c.origin.y << "," << c.origin.z;
        EXPECT_FLOAT_EQ(r.second, c.t);
    }
}

// The distance is signed along the ray. From z = 5 heading towards +z, the plane z = 0 is reached
// at t = -5 and still counts as a hit, so a caller wanting forward hits must test the sign.
TEST(MathRayTriangle, TwoSidedWithSignedDistance)
{
    const Vector3 a(-1, -1, 0), b(1, -1, 0), c(0, 1, 0);
    struct Case
    {
        Vector3 origin, direction;
        bool hit;
        float t;
    } cases[] = {
        {{0, 0, 5}, {0, 0, -1}, true, 5.0f},
        {{0, 0, -5}, {0, 0, 1}, true, 5.0f},   // back side still hits
        {{0, 0, 5}, {0, 0, 1}, true, -5.0f},   // triangle behind the origin
        {{0, 0, 5}, {1, 0, 0}, false, 0.0f},   // parallel
        {{3, 3, 5}, {0, 0, -1}, false, 0.0f},  // outside
    };
    for (const Case& k : cases) {
        const auto r = Math::intersects(Ray(k.origin, k.direction), a, b, c);
        EXPECT_EQ(r.first, k.hit);
        if (k.hit) {
            EXPECT_NEAR(r.second, k.t, 1e-5f);
        }
    }
    const auto viaTriangle = Math::intersects(Ray({0, 0, 5}, {0, 0, -1}), Triangle(a, b, c));
    EXPECT_TRUE(viaTriangle.first);
    EXPECT_NEAR(viaTriangle.second, 5.0f, 1e-5f);
}

TEST(AABBTest, DefaultsMergeAndContainment)
{
    const AABB fresh;
    EXPECT_EQ(fresh.getMin(), Vector3(FLT_MAX, FLT_MAX, FLT_MAX));
    EXPECT_EQ(fresh.getMax(), Vector3(FLT_MAX, FLT_MAX, FLT_MAX));
    EXPECT_EQ(AABB::invalidAABB.getMax(), Vector3(-FLT_MAX, -FLT_MAX, -FLT_MAX));

    // Merging starts from invalidAABB because its maximum of -FLT_MAX gives way to the first box.
    // A fresh box has FLT_MAX there, which would outlast the real corners.
    AABB box = AABB::invalidAABB;
    box.merge(AABB({1, 2, 3}, {4, 5, 6}));
    box.merge(AABB({0, 3, 3}, {2, 7, 4}));
    EXPECT_EQ(box, AABB({0, 2, 3}, {4, 7, 6}));
    EXPECT_EQ(box.getCenter(), Vector3(2, 4.5f, 4.5f));
    EXPECT_EQ(box.getSize(), Vector3(4, 5, 3));

    // Despite the name, this asks whether the box lies within the argument. The second box reaches
    // x = 4, past the limit of 3, so the answer is false although the two intersect.
    EXPECT_TRUE(AABB({1, 1, 1}, {2, 2, 2}).overlap(AABB({0, 0, 0}, {3, 3, 3})));
    EXPECT_FALSE(AABB({1, 1, 1}, {4, 2, 2}).overlap(AABB({0, 0, 0}, {3, 3, 3})));
}

TEST(TriangleTest, NormalBoxAndPreconditions)
{
    Triangle t({0, 0, 0}, {2, 0, 0}, {0, 2, 0});
    expectNear(t.getNormal(), {0, 0, 1});
    // Passing true refreshes the stored normal. Moving the corner to y = -2 reverses the winding,
    // so the normal flips to -z.
    t.setVertex(2, {0, -2, 0}, true);
    expectNear(t.getNormal(), {0, 0, -1});
    // The return value is the cross product's length before normalising: (2, 0, 0) x (0, -2, 0)
    // has length 4, twice the area.
    EXPECT_FLOAT_EQ(t.calculateNormal(), 4.0f);

    // The minimum starts at 1e8 and is only ever lowered. These corners lie at 2e8 or more, so the
    // start value is what comes back, while the maximum is the real one.
    const Triangle far({2e8f, 2e8f, 2e8f}, {3e8f, 2e8f, 2e8f}, {2e8f, 3e8f, 2e8f});
    const AABB box = far.getAxisAlignedBox();
    EXPECT_EQ(box.getMin(), Vector3(1e8f, 1e8f, 1e8f)) << "the starting minimum stays";
    EXPECT_EQ(box.getMax(), Vector3(3e8f, 3e8f, 2e8f));

    EXPECT_DEATH(t.getVertex(3), "nIndex < 3 && nIndex >= 0");
    EXPECT_DEATH(t.setVertex(-1, {}, false), "nIndex < 3 && nIndex >= 0");
}

TEST(Matrix3Test, InverseRoundTripAndSingular)
{
    const Matrix3 m(2, 1, 0, 0, 3, 1, 1, 0, 4);
    Matrix3 inv;
    ASSERT_TRUE(m.Inverse(inv));
    expectNear(m * inv, Matrix3::identity);
    expectNear(inv * m, Matrix3::identity);
    EXPECT_NEAR(m.Determinant(), 25.0f, 1e-5f);

    // Row two is twice row one, so the determinant is 0. Inverse then returns false and leaves the
    // adjugate, not divided by the determinant, in the output. The overload returning a matrix
    // yields the same values, so the bool is the sign of failure.
    const Matrix3 singular(1, 2, 3, 2, 4, 6, 1, 1, 1);
    Matrix3 adj;
    EXPECT_FALSE(singular.Inverse(adj));
    expectNear(adj, Matrix3(-2, 1, 0, 4, -2, 0, -2, 1, 0));
    expectNear(singular.Inverse(), Matrix3(-2, 1, 0, 4, -2, 0, -2, 1, 0));
}

TEST(Matrix3Test, ColumnsProductsAndPreconditions)
{
    Matrix3 m;
    // The axes become columns, making row 0 equal to (1, 4, 7). Multiplying by a vector on the
    // right therefore picks out a column here, and on the left a row.
    m.FromAxes({1, 2, 3}, {4, 5, 6}, {7, 8, 9});
    EXPECT_EQ(m.GetColumn(1), Vector3(4, 5, 6));
    EXPECT_EQ(m[0][2], 7.0f);
    EXPECT_EQ(m * Vector3(1, 0, 0), Vector3(1, 2, 3));
    EXPECT_EQ(Vector3(1, 0, 0) * m, Vector3(1, 4, 7));
    EXPECT_EQ(m.Transpose().GetColumn(0), Vector3(1, 4, 7));
    EXPECT_EQ(2.0f * Matrix3::identity, Matrix3::identity + Matrix3::identity);
    EXPECT_EQ(m - m, Matrix3::ZERO);
    EXPECT_DEATH(m.GetColumn(3), "iCol < 3");
    EXPECT_DEATH(m.SetColumn(5, {}), "iCol < 3");
    // A negative column from a signed caller is out of range too, not a read before the rows.
    const int negative = -1;
    EXPECT_DEATH(m.GetColumn(negative), "iCol < 3");
    EXPECT_DEATH(m.SetColumn(negative, {}), "iCol < 3");
}

TEST(Matrix3Test, AngleAxisAndEulerRoundTrips)
{
    // Angles are in radians. A half turn is the delicate case: the axis and its opposite describe
    // the same rotation, and the positive one is expected back.
    struct Case
    {
        Vector3 axis;
        float angle;
    } cases[] = {
        {{0, 0, 1}, 0.7f}, {{1, 0, 0}, 2.0f}, {Vector3(1, 1, 1).normalisedCopy(), 1.2f}, {{0, 1, 0}, Math::PI},
    };
    for (const Case& c : cases) {
        Matrix3 r;
        r.FromAngleAxis(c.axis, c.angle);
        Vector3 axis;
        float angle = 0;
        r.ToAngleAxis(axis, angle);
        EXPECT_NEAR(angle, c.angle, 1e-3f);
        expectNear(axis, c.axis, 1e-3f);
    }
    // The identity has no axis of its own, so x is returned by convention. The angle starts at 1
    // to prove that it gets written.
    Vector3 axis;
    float angle = 1;
    Matrix3::identity.ToAngleAxis(axis, angle);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(axis, Vector3(1, 0, 0));

    Matrix3 e;
    e.FromEulerAnglesXYZ(0.3f, -0.4f, 0.5f);
    float x, y, z;
    EXPECT_TRUE(e.ToEulerAnglesXYZ(x, y, z));
    EXPECT_NEAR(x, 0.3f, 1e-5f);
    EXPECT_NEAR(y, -0.4f, 1e-5f);
    EXPECT_NEAR(z, 0.5f, 1e-5f);
    // With y at a quarter turn, x and z turn about the same line and cannot be separated. The
    // extraction reports false and puts the whole turn into x, leaving z at 0.
    e.FromEulerAnglesXYZ(0.3f, Math::HALF_PI, 0.0f);
    EXPECT_FALSE(e.ToEulerAnglesXYZ(x, y, z));
    EXPECT_EQ(z, 0.0f);
}

TEST(Matrix3Test, OrthonormalizeAndQDU)
{
    Matrix3 r;
    r.FromAngleAxis(Vector3(0, 0, 1), 0.5f);
    Matrix3 skewed = r;
    skewed[0][1] += 0.01f;
    skewed.Orthonormalize();
    expectNear(skewed * skewed.Transpose(), Matrix3::identity);

    // Scaling on the right stretches the columns of r by 2, 3 and 4. That leaves no shear, so the
    // decomposition must return r, those factors and a zero u.
    const Matrix3 scaled = r * Matrix3(2, 0, 0, 0, 3, 0, 0, 0, 4);
    Matrix3 q;
    Vector3 d, u;
    scaled.QDUDecomposition(q, d, u);
    expectNear(q, r);
    expectNear(d, {2, 3, 4});
    expectNear(u, {0, 0, 0});
}

TEST(Matrix4Test, InverseTransformAndDecomposition)
{
    Matrix3 rot;
    rot.FromAngleAxis(Vector3(0, 1, 0), 0.6f);
    Matrix4 m;
    m.makeTransform({1, 2, 3}, {2, 2, 2}, rot);
    ASSERT_TRUE(m.isAffine());
    expectNear(m * m.inverse(), Matrix4::identity);
    expectNear(m * m.inverseAffine(), Matrix4::identity);
    // Rotation keeps volume, so the determinant is the product of the scales, 2 x 2 x 2 = 8. The
    // adjoint times the matrix is that determinant times the identity, which the diagonal
    // confirms.
    const float det = m.determinant();
    EXPECT_NEAR(det, 8.0f, 1e-4f);
    const Matrix4 adjM = m.adjoint() * m;
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(adjM[i][i], det, 1e-3f);

    Vector3 pos, scale, rotation;
    Math::decomposeMatrix(m, pos, scale, rotation);
    expectNear(pos, {1, 2, 3});
    expectNear(scale, {2, 2, 2});
    // The matrix was built from 0.6 radians, but decomposeMatrix reports degrees, about 34.4.
    expectNear(rotation, {0, 0.6f * Math::dRad2Deg, 0}, 1e-3f);

    const Vector3 p = m * Vector3(0, 0, 0);
    expectNear(p, {1, 2, 3});
    EXPECT_EQ(Matrix4::ZEROAFFINE[3][3], 1.0f);

    Matrix4 projective = Matrix4::identity;
    // A non-zero entry in the bottom row makes the matrix projective. The parentheses in the
    // expected text are escaped because it is a regular expression.
    projective[3][2] = 1.0f;
    EXPECT_DEATH(projective.inverseAffine(), "isAffine\\(\\)");
    EXPECT_DEATH(projective.decomposition(pos, scale, rot), "isAffine\\(\\)");
    // The general inverse does not stop on a singular matrix; its result is infinite or NaN, so
    // callers must rule that out themselves.
    EXPECT_FALSE(std::isfinite(Matrix4::ZERO.inverse()[0][0]));
}

// The eye is 5 from the target, which therefore lands at z = -5. The third point, one unit along x
// from the eye, shows that x is not mirrored.
TEST(Matrix4Test, LookAtMapsEyeToOriginAndTargetOntoNegativeZ)
{
    const Matrix4 view = Matrix4::lookAt({0, 0, 5}, {0, 0, 0}, {0, 1, 0});
    expectNear(view * Vector3(0, 0, 5), {0, 0, 0});
    expectNear(view * Vector3(0, 0, 0), {0, 0, -5});
    expectNear(view * Vector3(1, 0, 5), {1, 0, 0});
}

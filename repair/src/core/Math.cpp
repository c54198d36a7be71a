/*
 * Provides angle, distance and side-of-line helpers, ray tests against boxes and triangles, and
 * sine and tangent tables. The constants and tables are set up during static initialisation from
 * top to bottom: the table builder reads TWO_PI, so the table pointers must stay below the
 * constants. Initialisers in other source files cannot count on the tables being ready.
 */
#include "core/Math.h"

#include <cmath>
#include <vector>

namespace cwrepair {

const float Math::PI = 3.14159265358979323846f;
const float Math::TWO_PI = 2.0f * Math::PI;
const float Math::HALF_PI = 0.5f * Math::PI;
const float Math::dDeg2Rad = 0.017453292f;
const float Math::dRad2Deg = 57.295776f;
const float Math::LOG2 = 0.6931472f;
const int Math::mTrigTableSize = 4096;
const float Math::mTrigTableFactor = Math::mTrigTableSize / Math::TWO_PI;

namespace {
std::vector<float> buildTable(double (*fn)(double))
{
    std::vector<float> table(Math::mTrigTableSize);
    // The samples cover one full turn without repeating its end; entry 1024 of 4096 is a quarter
    // turn.
    for (int i = 0; i < Math::mTrigTableSize; ++i)
        table[i] = static_cast<float>(fn(Math::TWO_PI * i / Math::mTrigTableSize));
    return table;
}
const std::vector<float>& sinTable()
{
    // The static vector is never resized after this, so the raw pointer taken from it below stays
    // valid.
    static const std::vector<float> table = buildTable([](double a) { return std::sin(a); });
    return table;
}
const std::vector<float>& tanTable()
{
    static const std::vector<float> table = buildTable([](double a) { return std::tan(a); });
    return table;
}
} // namespace

const float* Math::mSinTable = sinTable().data();
const float* Math::mTanTable = tanTable().data();

float Math::ASin(float x)
{
    if (x <= -1.0f || std::isnan(x))
        return -HALF_PI;
    if (x >= 1.0f)
        return HALF_PI;
    return static_cast<float>(std::asin(static_cast<double>(x)));
}

float Math::ACos(float x)
{
    // NaN fails every comparison and needs its own check. It is treated like -1 here and in ASin,
    // giving PI and -HALF_PI.
    if (x <= -1.0f || std::isnan(x))
        return PI;
    if (x >= 1.0f)
        return 0.0f;
    return static_cast<float>(std::acos(static_cast<double>(x)));
}

// Zero gives infinity and a negative value NaN, so callers check the length first where it may
// vanish.
float Math::InvSqrt(float x)
{
    return static_cast<float>(1.0 / std::sqrt(static_cast<double>(x)));
}

bool Math::FloatEqual(float a, float b)
{
    // The tolerance is absolute: 0.00001 and 0.00005 count as equal, whatever their ratio.
    return std::fabs(b - a) <= 1e-4f;
}

float Math::getCosValOfPnts(const Vector3& a, const Vector3& b, const Vector3& c)
{
    return (a - b).normalisedCopy().dotProduct((c - b).normalisedCopy());
}

float Math::Distance3D(const Vector3& a, const Vector3& b)
{
    const Vector3 d = a - b;
    // Squaring in double keeps large float differences from overflowing before the root is taken.
    const double dx = d.x, dy = d.y, dz = d.z;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

float Math::Distance2D(const Vector3& a, const Vector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

Vector3 Math::calculateFaceNormal(const Vector3& a, const Vector3& b, const Vector3& c)
{
    // The result is not normalised; its length is twice the triangle's area. Corners (0,0,0),
    // (1,0,0), (0,1,0) give (0,0,1), so counter-clockwise order faces the viewer.
    return (b - a).crossProduct(c - b);
}

int Math::PointLineCompare(const Vector3& p, const Vector3& d, const Vector3& q)
{
    const Vector3 r = q - p;
    // The z part of d x (q - p), so z is ignored and the tolerance grows with the length of d. For
    // p at the origin and d = (1, 0), the point (0, 1) on the left gives c = 1 and returns -1; the
    // right side returns 1.
    const float c = d.x * r.y - d.y * r.x;
    if (std::fabs(c) <= 1e-4f)
        return 0;
    return c > 0.0f ? -1 : 1;
}

void Math::RotateVector(const Vector3& v, float degrees, const Vector3& axes, Vector3& out)
{
    const double rad = static_cast<double>(degrees * dDeg2Rad);
    const float c = static_cast<float>(std::cos(rad));
    const float s = static_cast<float>(std::sin(rad));
    out = v;
    // The components of axes act as switches, not as a direction: the same angle is applied about
    // x, then y, then z for each that is non-zero. Another order would give another result when
    // several are set.
    if (std::fabs(axes.x) > 1e-4f)
        out = Vector3(out.x, out.y * c - out.z * s, out.y * s + out.z * c);
    if (std::fabs(axes.y) > 1e-4f)
        out = Vector3(out.x * c + out.z * s, out.y, -out.x * s + out.z * c);
    if (std::fabs(axes.z) > 1e-4f)
        out = Vector3(out.x * c - out.y * s, out.x * s + out.y * c, out.z);
}

float Math::SinTable(float x)
{
    int idx;
    if (x >= 0.0f) {
        idx = static_cast<int>(x * mTrigTableFactor) % mTrigTableSize;
    } else {
        // Takes the sample at or below the angle without interpolating. The extra -1 keeps the
        // index in range: a tiny negative x gives 4095, not 4096. In both branches the scaled
        // angle must fit an int.
        idx = mTrigTableSize - (static_cast<int>(-x * mTrigTableFactor) % mTrigTableSize) - 1;
    }
    return mSinTable[idx];
}

std::pair<bool, float> Math::intersects(const Ray& ray, const AABB& box)
{
    const Vector3& o = ray.getOrigin();
    const Vector3& d = ray.getDirection();
    const Vector3& lo = box.getMin();
    const Vector3& hi = box.getMax();

    if (o.x > lo.x && o.x < hi.x && o.y > lo.y && o.y < hi.y && o.z > lo.z && o.z < hi.z)
        return {true, 0.0f};

    bool hit = false;
    float best = 0.0f;
    auto tryFace = [&](int axis, float plane) {
        const float t = (plane - o[axis]) / d[axis];
        // Also rejects NaN. Distances are in multiples of the direction's length.
        if (!(t >= 0.0f))
            return;
        const Vector3 p = o + d * t;
        for (int other = 0; other < 3; ++other) {
            if (other != axis && !(p[other] >= lo[other] && p[other] <= hi[other]))
                return;
        }
        if (!hit || t < best) {
            hit = true;
            best = t;
        }
    };
    for (int axis = 0; axis < 3; ++axis) {
        // Only planes the ray approaches from outside are tried, so the division never sees a zero
        // direction component. An origin on a face and heading inwards hits at 0.
        if (o[axis] <= lo[axis] && d[axis] > 0.0f)
            tryFace(axis, lo[axis]);
        if (o[axis] >= hi[axis] && d[axis] < 0.0f)
            tryFace(axis, hi[axis]);
    }
    return {hit, hit ? best : 0.0f};
}

std::pair<bool, float> Math::intersects(const Ray& ray, const Triangle& tri)
{
    return intersects(ray, tri.getVertex(0), tri.getVertex(1), tri.getVertex(2));
}

std::pair<bool, float> Math::intersects(const Ray& ray, const Vector3& a, const Vector3& b, const Vector3& c)
{
    const Vector3& dir = ray.getDirection();
    const Vector3 e1 = b - a;
    const Vector3 e2 = c - a;
    const Vector3 p = dir.crossProduct(e2);
    float det = e1.dotProduct(p);
    Vector3 offset;
    // Flipping the offset together with det leaves the quotients unchanged, so one set of bounds
    // serves both sides of the triangle.
    if (det > 0.0f) {
        offset = ray.getOrigin() - a;
    } else {
        offset = a - ray.getOrigin();
        det = -det;
    }
    // Rejects rays nearly parallel to the triangle, and also very small triangles, as det scales
    // with the edge lengths.
    if (det < 1e-4f)
        return {false, 0.0f};

    const float u = offset.dotProduct(p);
    if (u < 0.0f || u > det)
        return {false, 0.0f};
    const Vector3 q = offset.crossProduct(e1);
    const float v = dir.dotProduct(q);
    if (v < 0.0f || u + v > det)
        return {false, 0.0f};
    return {true, e2.dotProduct(q) / det};
}

void Math::decomposeMatrix(const Matrix4& matrix, Vector3& position, Vector3& scale, Vector3& rotation)
{
    Matrix3 orientation;
    matrix.decomposition(position, scale, orientation);
    Vector3 axis;
    float angle = 0.0f;
    orientation.ToAngleAxis(axis, angle);
    // The rotation is an axis scaled by its angle in degrees, not three Euler angles: a quarter
    // turn about z is (0, 0, 90).
    rotation = axis * (angle * dRad2Deg);
}

} // namespace cwrepair

#pragma once

#include "core/AABB.h"
#include "core/Matrix3.h"
#include "core/Matrix4.h"
#include "core/Ray.h"
#include "core/Triangle.h"
#include "core/Vector3.h"

#include <utility>

namespace cwrepair {

class Math
{
public:
    static const float PI;
    static const float TWO_PI;
    static const float HALF_PI;
    static const float dDeg2Rad;
    static const float dRad2Deg;
    static const float LOG2;

    // Clamped so that rounding just outside [-1, 1] (and NaN) never yields NaN angles.
    static float ASin(float x);
    static float ACos(float x);
    static float InvSqrt(float x);
    static bool FloatEqual(float a, float b);

    // Cosine of the angle at b between the directions towards a and c.
    static float getCosValOfPnts(const Vector3& a, const Vector3& b, const Vector3& c);
    static float Distance3D(const Vector3& a, const Vector3& b);
    static float Distance2D(const Vector3& a, const Vector3& b);
    static Vector3 calculateFaceNormal(const Vector3& a, const Vector3& b, const Vector3& c);
    static int PointLineCompare(const Vector3& p, const Vector3& d, const Vector3& q);
    static void RotateVector(const Vector3& v, float degrees, const Vector3& axes, Vector3& out);
    static float SinTable(float x);

    // (hit, distance). The triangle test is two-sided and also reports hits behind the
    // origin, with a negative distance; callers that need only forward hits must check.
    static std::pair<bool, float> intersects(const Ray& ray, const AABB& box);
    static std::pair<bool, float> intersects(const Ray& ray, const Triangle& tri);
    static std::pair<bool, float> intersects(const Ray& ray, const Vector3& a, const Vector3& b,
                                             const Vector3& c);

    static void decomposeMatrix(const Matrix4& matrix, Vector3& position, Vector3& scale, Vector3& rotation);

    static const int mTrigTableSize;
    static const float mTrigTableFactor;
    static const float* mSinTable;
    static const float* mTanTable;
};

} // namespace cwrepair

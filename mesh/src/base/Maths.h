#pragma once

#include "base/AABB.h"
#include "base/Ray.h"
#include "base/Vector2.h"
#include "base/Vector3.h"

#include <utility>
#include <vector>

namespace cwmesh
{

class Matrix4;
class Triangle;

// Static geometry helpers. Ray tests return hits behind the origin too (negative t);
// callers that need t >= 0 check it themselves.
class Math
{
public:
    static const float pi;
    static const float twoPi;
    static const float halfPi;
    static const float deg2Rad;
    static const float rad2Deg;

    // (B - A) x (C - B), not normalised.
    static Vector3 calculateFaceNormal(const Vector3& a, const Vector3& b, const Vector3& c);

    static std::pair<bool, float> intersects(const Ray& ray, const AABB& box);
    static std::pair<bool, float> intersects(const Ray& ray, const Vector3& centre, float radius);
    static std::pair<bool, float> intersects(const Ray& ray, const Vector3& a, const Vector3& b, const Vector3& c);
    static std::pair<bool, float> intersects(const Ray& ray, const Triangle& triangle);

    static std::pair<bool, Vector2> intersects(const Vector2& centre, float radius, const Vector2& p, const Vector2& q);
    static std::pair<bool, Vector2> intersects(const Vector2& centre, float radius, const Vector2& a, const Vector2& b,
                                               const Vector2& c);
    // Circle against the XY projection of a 3D triangle; the z of the hit rises linearly
    // from the lowest to the highest corner.
    static std::pair<bool, Vector3> intersects(const Vector2& centre, float radius, const Vector3& a, const Vector3& b,
                                               const Vector3& c);

    static bool isPointInCircle(const Vector2& centre, float radius, const Vector2& p);

    // Rotation comes back as its axis times its angle in degrees.
    static void decomposeMatrix(const Matrix4& m, Vector3& position, Vector3& scale, Vector3& rotation);

    // Points sep apart from a (excluded) towards b.
    static void split(std::vector<Vector2>& out, const Vector2& a, const Vector2& b, float sep);
};

} // namespace cwmesh

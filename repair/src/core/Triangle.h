/*
 * Holds three corners and a normal that may be computed or supplied. setNormal and the
 * four-argument constructor store the normal as given, neither scaling it nor checking it against
 * the corners, so keeping them consistent is the caller's task.
 */
#pragma once

#include "core/AABB.h"
#include "core/Vector3.h"

namespace cwrepair {

class Triangle
{
public:
    Triangle() = default;
    Triangle(const Vector3& a, const Vector3& b, const Vector3& c);
    Triangle(const Vector3& normal, const Vector3& a, const Vector3& b, const Vector3& c);

    // Returns the length of the unnormalised normal (twice the area).
    float calculateNormal();
    const Vector3& getNormal() const { return m_normal; }
    void setNormal(const Vector3& normal) { m_normal = normal; }
    const Vector3& getVertex(int nIndex) const;
    void setVertex(int nIndex, const Vector3& v, bool recalculate);
    AABB getAxisAlignedBox() const;

private:
    Vector3 m_normal;
    Vector3 m_vertex[3];
};

} // namespace cwrepair

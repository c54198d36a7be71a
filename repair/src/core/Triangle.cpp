/*
 * Keeps a triangle's corners together with a normal derived from their winding. The normal is
 * recomputed only on request once the triangle is built.
 */
#include "core/Triangle.h"

#include "core/Assert.h"

#include <algorithm>

namespace cwrepair {

Triangle::Triangle(const Vector3& a, const Vector3& b, const Vector3& c) : m_vertex{a, b, c}
{
    calculateNormal();
}

Triangle::Triangle(const Vector3& normal, const Vector3& a, const Vector3& b, const Vector3& c)
    : m_normal(normal), m_vertex{a, b, c}
{
}

float Triangle::calculateNormal()
{
    // Corners (0,0,0), (1,0,0), (0,1,0) give the normal (0,0,1) and return 1. Corners on one line
    // give a zero normal and return 0.
    m_normal = (m_vertex[1] - m_vertex[0]).crossProduct(m_vertex[2] - m_vertex[1]);
    return m_normal.normalise();
}

const Vector3& Triangle::getVertex(int nIndex) const
{
    CWREPAIR_ASSERT(nIndex < 3 && nIndex >= 0);
    return m_vertex[nIndex];
}

void Triangle::setVertex(int nIndex, const Vector3& v, bool recalculate)
{
    CWREPAIR_ASSERT(nIndex < 3 && nIndex >= 0);
    m_vertex[nIndex] = v;
    // Without recalculation the old normal stays, so several corners can be moved before one
    // calculateNormal call.
    if (recalculate)
        calculateNormal();
}

AABB Triangle::getAxisAlignedBox() const
{
    Vector3 lo(1e8f, 1e8f, 1e8f);
    Vector3 hi(-1e8f, -1e8f, -1e8f);
    for (const Vector3& v : m_vertex) {
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(lo[i], v[i]);
            hi[i] = std::max(hi[i], v[i]);
        }
    }
    return AABB(lo, hi);
}

} // namespace cwrepair

/*
 * Computes a triangle's unit normal, reverses its winding and tests directed sides.
 */
#include "core/Face.h"

#include "core/RepairFlags.h"

#include <utility>

namespace cwrepair {

Face::Face(int32_t v0, int32_t v1, int32_t v2) : m_vert{v0, v1, v2} {}

void Face::calNormal(const std::vector<Vector3>& positions)
{
    const Vector3& p0 = positions.at(static_cast<uint32_t>(m_vert[0]));
    const Vector3& p1 = positions.at(static_cast<uint32_t>(m_vert[1]));
    const Vector3& p2 = positions.at(static_cast<uint32_t>(m_vert[2]));
    m_normal = (p1 - p0).crossProduct(p2 - p0);
    m_normal.normalise();
}

void Face::flip(const std::vector<Vector3>& positions)
{
    std::swap(m_vert[1], m_vert[2]);
    calNormal(positions);
    // When vertices 5, 7, 9 become 5, 9, 7, edge 0 has to join 5 and 9, which was edge 2; edge 1
    // still joins 7 and 9.
    std::swap(m_edge[0], m_edge[2]);
}

bool Face::hasSide(int32_t a, int32_t b) const
{
    for (int k = 0; k < 3; ++k) {
        if (m_vert[k] == a && m_vert[(k + 1) % 3] == b)
            return true;
    }
    return false;
}

} // namespace cwrepair

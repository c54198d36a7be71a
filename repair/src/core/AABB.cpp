/*
 * Grows boxes axis by axis and tests whether one box lies within another, shared faces included.
 */
#include "core/AABB.h"

#include <algorithm>
#include <cfloat>

namespace cwrepair {

const AABB AABB::invalidAABB(Vector3(FLT_MAX, FLT_MAX, FLT_MAX), Vector3(-FLT_MAX, -FLT_MAX, -FLT_MAX));

// Both corners sit at FLT_MAX, so merging into a default box leaves its max there; start a merge
// from invalidAABB.
AABB::AABB() : m_min(FLT_MAX, FLT_MAX, FLT_MAX), m_max(FLT_MAX, FLT_MAX, FLT_MAX) {}

void AABB::merge(const AABB& other)
{
    for (int i = 0; i < 3; ++i) {
        m_max[i] = std::max(m_max[i], other.m_max[i]);
        m_min[i] = std::min(m_min[i], other.m_min[i]);
    }
}

bool AABB::overlap(const AABB& other) const
{
    for (int i = 0; i < 3; ++i) {
        if (!(other.m_min[i] <= m_min[i] && m_max[i] <= other.m_max[i]))
            return false;
    }
    return true;
}

} // namespace cwrepair

#include "core/Edge.h"

#include <algorithm>

namespace cwrepair {

Edge::Edge(const std::vector<Vector3>& positions, int32_t a, int32_t b)
    : m_v1(std::min(a, b)), m_v2(std::max(a, b)), m_positions(positions)
{
}

Edge::Edge(const Edge& other, int32_t a, int32_t b) : Edge(other.m_positions, a, b) {}

} // namespace cwrepair

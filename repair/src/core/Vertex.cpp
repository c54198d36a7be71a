#include "core/Vertex.h"

namespace cwrepair {

Vertex::Vertex(const std::vector<Vector3>& positions, uint32_t positionIndex, int32_t id)
    : m_id(id), m_positionIndex(positionIndex), m_positions(positions)
{
}

Vertex::Vertex(const std::vector<Vector3>& positions, uint32_t positionIndex)
    : m_positionIndex(positionIndex), m_positions(positions)
{
}

} // namespace cwrepair

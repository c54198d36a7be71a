#include "core/Vertex.h"

namespace cwrepair {

Vertex::Vertex(uint32_t positionIndex, int32_t id) : m_id(id), m_positionIndex(positionIndex) {}

Vertex::Vertex(uint32_t positionIndex) : m_positionIndex(positionIndex) {}

} // namespace cwrepair

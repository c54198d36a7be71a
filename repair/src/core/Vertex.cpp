/*
 * Creates vertex records that carry their id, with flags at zero.
 */
#include "core/Vertex.h"

namespace cwrepair {

Vertex::Vertex(int32_t id) : m_id(id) {}

} // namespace cwrepair

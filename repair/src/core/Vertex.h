#pragma once

#include "core/IndexList.h"

#include <cstdint>

namespace cwrepair {

// Vertex record of the working mesh; vertex i stands at position i. A large model
// holds one per position, so it keeps only the relations: its position, normal and
// the like are asked of the model when a step needs them.
class Vertex
{
public:
    explicit Vertex(int32_t id);

    int32_t m_id = -1;
    int32_t m_flags = 0;
    IndexList<3> m_edges;
    IndexList<3> m_faces;
};

} // namespace cwrepair

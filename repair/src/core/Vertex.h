#pragma once

#include "core/IndexList.h"

#include <cstdint>

namespace cwrepair {

// Vertex record of the working mesh; vertex i is made for position i. A large model
// holds one per position, so it keeps only the relations: its position, normal and
// the like are asked of the model when a step needs them.
class Vertex
{
public:
    Vertex(uint32_t positionIndex, int32_t id);
    explicit Vertex(uint32_t positionIndex);

    int32_t m_id = -1;
    uint32_t m_positionIndex;
    int32_t m_flags = 0;
    IndexList<3> m_edges;
    IndexList<3> m_faces;
};

} // namespace cwrepair

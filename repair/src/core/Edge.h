#pragma once

#include "core/IndexList.h"

#include <cstdint>

namespace cwrepair {

// Edge record of the working mesh: the smaller vertex index is always stored first.
class Edge
{
public:
    Edge(int32_t a, int32_t b);

    int32_t m_id = -1;
    int32_t m_v1;
    int32_t m_v2;
    int32_t m_flags = 0;
    IndexList<2> m_faces;
};

} // namespace cwrepair

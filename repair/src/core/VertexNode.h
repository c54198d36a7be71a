#pragma once

#include "core/EdgeNode.h"

#include <cstdint>

namespace cwrepair {

// One slot of an AdjListGraph: a vertex index and the head of its adjacency list.
class VertexNode
{
public:
    uint32_t id = 0;
    EdgeNode* head = nullptr;
};

} // namespace cwrepair

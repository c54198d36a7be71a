#pragma once

#include <cstdint>

namespace cwrepair {

// One adjacency entry of an AdjListGraph, owned by the list of its `from` slot.
class EdgeNode
{
public:
    EdgeNode(int fromSlot, int toSlot, int edgeWeight, uint32_t edge)
        : to(toSlot), edgeId(edge), from(fromSlot), weight(edgeWeight)
    {
    }

    int to;
    uint32_t edgeId;
    int from;
    bool used = false;
    int weight;
    EdgeNode* next = nullptr;
};

} // namespace cwrepair

#pragma once

#include <cstdint>

namespace cwrepair {

// One boundary edge of a hole being filled, starting at `vertex`. `face` is the face
// that borders the hole along it (a new face once the corner after it was cut off).
class HoleEdge
{
public:
    HoleEdge(uint32_t startVertex, int32_t boundaryEdge, int32_t borderFace, uint32_t position)
        : vertex(startVertex), edge(boundaryEdge), face(borderFace), order(position)
    {
    }

    uint32_t vertex;
    int32_t edge;
    int32_t face;
    float score = 0.0f;
    bool scoreValid = false;
    // Position in the hole as first listed; cells are only ever removed, so this keeps
    // list order and breaks ties between equal scores.
    uint32_t order;
};

} // namespace cwrepair

#pragma once

#include <cstdint>

namespace cwrepair {

// Flag bits of the working-mesh records. Visited and deleted mean the same for all
// three kinds; the rest are per kind.
enum RepairFlag : int32_t
{
    FLAG_VISITED = 0x1,
    FLAG_DELETED = 0x2,
    EDGE_SPLIT_COPY = 0x4,
    EDGE_BOUNDARY = 0x10,
    EDGE_FOLDED = 0x20,
    EDGE_THREE_FACES = 0x40,
    EDGE_OVER_SHARED = 0x80,
    FACE_HIDDEN = 0x8,
    FACE_ISOLATED = 0x40,
    FACE_SEARCHED = 0x80,
    // Of a shell that came in closed and wound alike: the repair never parts it off its
    // vertices, though it still turns it to the side its nesting asks for.
    FACE_INTACT = 0x100,
};

} // namespace cwrepair

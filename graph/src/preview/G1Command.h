#pragma once

#include "base/Vector3.h"

#include <cstdint>

namespace graph
{

// One recorded move of a print file, as both the G-code and the x3g reader produce it.
struct G1Command
{
    // Millimetres, with the G92 offsets folded in.
    cwmesh::Vector3 position;
    // mm/min.
    float feedRate = 0.0f;
    // mm of filament of `extruder`, with its G92 offset folded in.
    double extrusion = 0.0;
    // ExtruderType value: 1 left head, 2 right head.
    std::uint8_t extruder = 2;
    // False for support moves.
    bool isModel = true;
};

} // namespace graph

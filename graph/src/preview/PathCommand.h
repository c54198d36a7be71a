#pragma once

#include "G1Command.h"

#include <vector>

namespace graph
{

// One run of moves inside a layer.
struct PathCommand
{
    // Layer height times extrusion ratio, mm: the preview's line widths divide by it.
    float height = 0.0f;
    std::vector<G1Command> moves;
    // The extrusion ratio `height` includes: the preview applies it to the thickness it finds.
    float ratio = 1.0f;
};

} // namespace graph

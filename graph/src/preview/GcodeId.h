#pragma once

#include "GraphTypes.h"

#include <cstdint>

namespace graph
{

// A loaded print preview, handed from the loading task to the scene manager.
struct GcodeId
{
    enum Kind : std::int32_t
    {
        GCODE = 0,
        SVG = 1,
    };

    // A GcodeModel for kind GCODE, an SvgModel for kind SVG.
    void* model = nullptr;
    std::int32_t type = GCODE;
    // Read from G-code and .gx files only.
    FrameMode frameMode = FM_SINGLE;
};

} // namespace graph

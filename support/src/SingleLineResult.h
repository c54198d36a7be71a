#pragma once

#include "SupportStructure.h"

#include <cstdint>

namespace support
{

// A line support placed at one picked point, with what the line meets above or below it.
struct SingleLineResult
{
    // Empty when no support was built.
    SupportStructurePtr structure;
    // Combined index of the model met, -1 when none or when no support was built.
    std::int32_t modelIndex = -1;
    // Layer where that model is met; -1 when none.
    std::int32_t layer = -1;
};

} // namespace support

#pragma once

#include <cstdint>
#include <string>

namespace graph
{

// Slicing values a print file announces in header comments; -1 (or empty) when absent.
struct GcodeCommentValue
{
    std::int32_t perimeterShells = -1;
    std::int32_t topSolidLayers = -1;
    std::int32_t bottomSolidLayers = -1;
    std::int32_t basePrintSpeed = -1;
    std::int32_t travelSpeed = -1;
    std::int32_t rightExtruderTemperature = -1;
    std::int32_t leftExtruderTemperature = -1;
    std::int32_t platformTemperature = -1;
    float layerHeight = -1.0f;
    // 0..1; the file gives per cent.
    float fillDensity = -1.0f;
    std::string fillPattern;
};

} // namespace graph

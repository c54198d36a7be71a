#pragma once

#include "base/Vector3.h"

#include <cstdint>
#include <vector>

namespace support
{

// The stored form of one support: its polyline in millimetres, top first.
struct SupportData
{
    // 1 while editing shows the support as a placement that is not allowed.
    std::uint8_t previewError = 0;
    std::uint8_t topContact = 0;
    // The last point gets a foot (z at most 0.001) or a tip into the model (above).
    std::uint8_t bottomContact = 0;
    std::vector<cwmesh::Vector3> points;
};

} // namespace support

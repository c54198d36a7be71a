#pragma once

#include <clipper.hpp>

#include <cstdint>

namespace support
{

// The outlines of one model on one layer.
struct ModelData
{
    std::int32_t modelIndex = 0;
    ClipperLib::Paths polygons;
};

} // namespace support

#pragma once

#include <clipper.hpp>

#include <cstdint>

namespace support
{

// A planned point: micrometres across, a layer index up.
struct SupportPoint
{
    ClipperLib::cInt x = 0;
    ClipperLib::cInt y = 0;
    std::int32_t layer = 0;

    bool operator==(const SupportPoint& o) const { return x == o.x && y == o.y && layer == o.layer; }
    bool operator!=(const SupportPoint& o) const { return !(*this == o); }
};

} // namespace support

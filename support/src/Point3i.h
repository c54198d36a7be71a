#pragma once

#include <cstdint>

namespace support
{

// A mesh vertex in world space, micrometres.
struct Point3i
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;

    bool operator==(const Point3i& o) const { return x == o.x && y == o.y && z == o.z; }
};

} // namespace support

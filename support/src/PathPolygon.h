#pragma once

#include "PathRing.h"

#include <vector>

namespace support
{

// One part: the outer contour first, then its holes.
struct PathPolygon
{
    std::vector<PathRing> rings;
};

} // namespace support

#pragma once

#include "AABB2i.h"

#include <clipper.hpp>

namespace support
{

// A ring with its box, so point tests reject it with four comparisons.
struct PathRing
{
    AABB2i aabb;
    ClipperLib::Path path;
};

} // namespace support

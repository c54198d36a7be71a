#pragma once

#include "AABB2i.h"
#include "PathPolygon.h"

#include <cstdint>
#include <vector>

namespace support
{

// One model on one layer, split into parts for point tests.
struct ModelPathPolygons
{
    std::int32_t modelIndex = 0;
    // Union of the outer rings' boxes; empty without polygons.
    AABB2i aabb;
    std::vector<PathPolygon> polygons;
};

} // namespace support

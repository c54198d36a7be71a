#pragma once

#include "AABB2f.h"

#include <cstdint>
#include <vector>

namespace graph
{

// One polygon of a contour layer: an outer contour with the holes directly inside it, or
// an island alone. Entries name contours of the layer by index.
struct LayerPolygon
{
    struct Entry
    {
        std::int32_t index = 0;
        AABB2f box;
    };

    // The union of the entries' boxes.
    AABB2f box;
    std::vector<Entry> entries;
};

} // namespace graph

#pragma once

#include "SupportPoint.h"

#include <cstdint>
#include <vector>

namespace support
{

// A planned path from its top (under the model) downwards; layers never increase along
// a finished path.
struct SupportPath
{
    std::vector<SupportPoint> points;
    // Direction of the contact at the top point in world space; a tip is built only where
    // its z is below -0.001.
    float normal[3] = {0.0f, 0.0f, 0.0f};
    bool topContact = true;
    bool bottomContact = false;
    // Index in the combined model list (mesh models first); -1 when no model is known.
    std::int32_t modelIndex = -1;
};

} // namespace support

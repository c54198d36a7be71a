#pragma once

#include "LayerData.h"

#include <vector>

namespace support
{

// Layer i covers the heights from i to i + 1 layer heights above the plate.
struct SliceData
{
    std::vector<LayerData> layers;
};

} // namespace support

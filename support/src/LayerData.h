#pragma once

#include "ModelData.h"

#include <vector>

namespace support
{

// One layer: entry k belongs to model k of the combined numbering.
struct LayerData
{
    std::vector<ModelData> models;
};

} // namespace support

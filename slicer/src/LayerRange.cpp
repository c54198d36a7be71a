#include "LayerRange.h"

#include <algorithm>

namespace cwslicer
{

LayerRange layerRange(const slicer_config_t& config, const SliceRequest& request)
{
    LayerRange range{std::min(config.layerHeight, config.firstLayerHeight),
                     std::max(config.layerHeight, config.firstLayerHeight)};
    for (const auto& [height, layer] : request.gradualHeights)
    {
        range.thinnest = std::min(range.thinnest, layer);
        range.thickest = std::max(range.thickest, layer);
    }
    return range;
}

} // namespace cwslicer

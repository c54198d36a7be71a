#pragma once

#include "SliceRequest.h"
#include "config/slicer_config_t.h"

namespace cwslicer
{

// The thinnest and the thickest layer a run asks for: its layer and first-layer heights and
// every variable layer height.
struct LayerRange
{
    float thinnest = 0.0f;
    float thickest = 0.0f;
};

LayerRange layerRange(const slicer_config_t& config, const SliceRequest& request);

} // namespace cwslicer

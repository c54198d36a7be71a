#pragma once

#include "GraphTypes.h"

#include <vector>

namespace graph
{

// Each model's print head, in list order.
std::vector<ExtruderType> extrudersOf(const ModelPtrs& models);
// Gives each model back its head, then sets the frame mode.
void restoreExtruders(const ModelPtrs& models, const std::vector<ExtruderType>& extruders, FrameMode frameMode);

} // namespace graph

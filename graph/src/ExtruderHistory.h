#pragma once

#include "GraphTypes.h"

#include <vector>

namespace graph
{

// Each model's print head, in list order.
std::vector<ExtruderType> extrudersOf(const ModelPtrs& models);
void restoreExtruders(const ModelPtrs& models, const std::vector<ExtruderType>& extruders);

} // namespace graph

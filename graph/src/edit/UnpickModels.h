#pragma once

#include "GraphTypes.h"

#include <vector>

namespace graph
{

struct ScaffoldInfo;

// Takes models that leave the scene with their level out of the selection (their supports
// too) and out of the hover object, as removing a single model does: a picked model that is
// no longer in the scene would still be edited.
void unpickModels(const ModelPtrs& models);

// The models of `before` that none of the levels `after` holds.
ModelPtrs modelsLeaving(const std::vector<ScaffoldInfo>& before, const std::vector<ScaffoldInfo>& after);

} // namespace graph

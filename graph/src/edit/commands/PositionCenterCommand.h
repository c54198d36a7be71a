#pragma once

#include "GroupOffsetCommand.h"

namespace graph
{

// Moves a group so that its box is centred over the plate centre.
class PositionCenterCommand : public GroupOffsetCommand
{
public:
    explicit PositionCenterCommand(const ModelPtrs& models) : GroupOffsetCommand(models, true, false) {}
};

} // namespace graph

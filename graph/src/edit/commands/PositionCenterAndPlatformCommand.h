#pragma once

#include "GroupOffsetCommand.h"

namespace graph
{

// Centres a group over the plate and sets it down onto it.
class PositionCenterAndPlatformCommand : public GroupOffsetCommand
{
public:
    explicit PositionCenterAndPlatformCommand(const ModelPtrs& models) : GroupOffsetCommand(models, true, true) {}
};

} // namespace graph

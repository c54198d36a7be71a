#pragma once

#include "GroupOffsetCommand.h"

namespace graph
{

// Sets a group down onto the plate.
class PositionPlatformCommand : public GroupOffsetCommand
{
public:
    explicit PositionPlatformCommand(const ModelPtrs& models) : GroupOffsetCommand(models, false, true) {}
};

} // namespace graph

#pragma once

#include "Command.h"
#include "GraphTypes.h"
#include <vector>

namespace graph
{

// Gives models one print head and sets the frame mode that goes with it; the undo gives
// each model back its own previous head.
class ExtruderCommand : public Command
{
public:
    ExtruderCommand(const ModelPtrs& models, ExtruderType extruder, FrameMode frameMode);
    void start() override;
    void cancel() override;

private:
    ExtruderType m_extruder;
    std::vector<ExtruderType> m_oldExtruders;
    FrameMode m_frameMode;
    FrameMode m_oldFrameMode;
    ModelPtrs m_models;
};

} // namespace graph

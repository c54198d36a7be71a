#pragma once

#include "Command.h"
#include "GraphTypes.h"
#include <vector>

namespace graph
{

// Gives models back their default print head and returns to single printing.
class ExtruderResetCommand : public Command
{
public:
    explicit ExtruderResetCommand(const ModelPtrs& models);
    void start() override;
    void cancel() override;

private:
    std::vector<ExtruderType> m_oldExtruders;
    FrameMode m_oldFrameMode;
    ModelPtrs m_models;
};

} // namespace graph

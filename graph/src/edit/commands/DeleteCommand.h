#pragma once

#include "Command.h"
#include "GraphTypes.h"

namespace graph
{

// Takes models off the top level; an empty plate goes back to single printing, and the
// undo brings back the frame mode the models were deleted in.
class DeleteCommand : public Command
{
public:
    explicit DeleteCommand(const ModelPtrs& models);
    ~DeleteCommand() override;
    void start() override;
    void cancel() override;

private:
    FrameMode m_frameMode;
    ModelPtrs m_models;
};

} // namespace graph

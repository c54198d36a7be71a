#pragma once

#include "Command.h"
#include "GraphTypes.h"

namespace graph
{

// Puts the copies made of models on the top level.
class DuplicateCommand : public Command
{
public:
    explicit DuplicateCommand(const ModelPtrs& copies);
    void start() override;
    void cancel() override;

private:
    ModelPtrs m_models;
};

} // namespace graph

#pragma once

#include "Command.h"
#include "GraphTypes.h"

namespace graph
{

// Puts models on the top level of the scene.
class AddCommand : public Command
{
public:
    explicit AddCommand(const ModelPtrs& models);
    ~AddCommand() override;
    void start() override;
    void cancel() override;

protected:
    ModelPtrs m_models;
};

} // namespace graph

#pragma once

#include "Command.h"
#include "GraphTypes.h"
#include "ModelValues.h"

namespace graph
{

// Puts supports into the document. With lift set and pillar settings current, the models
// of the top level are first raised to the lift height the pillars were made for.
class SupportAddCommand : public Command
{
public:
    SupportAddCommand(const SupportPtrs& supports, bool lift);
    ~SupportAddCommand() override = default;

    void start() override;
    void cancel() override;

private:
    SupportPtrs m_supports;
    // How far each model is raised; models not named are not moved.
    ModelValues m_modelLifts;
};

} // namespace graph

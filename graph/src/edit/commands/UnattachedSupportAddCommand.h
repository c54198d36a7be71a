#pragma once

#include "Command.h"
#include "GraphTypes.h"

#include <memory>

namespace graph
{

// Adds a support that stands on no model to the support-editing cache's list of them.
class UnattachedSupportAddCommand : public Command
{
public:
    explicit UnattachedSupportAddCommand(const std::shared_ptr<Support>& support);
    ~UnattachedSupportAddCommand() override = default;

    void start() override;
    void cancel() override;

private:
    std::shared_ptr<Support> m_support;
};

} // namespace graph

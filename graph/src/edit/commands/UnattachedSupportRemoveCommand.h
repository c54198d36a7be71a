#pragma once

#include "Command.h"
#include "GraphTypes.h"

namespace graph
{

// Removes supports of no model: one hanging on another support leaves that support, one
// standing alone leaves the support-editing cache's list of supports on no model.
class UnattachedSupportRemoveCommand : public Command
{
public:
    explicit UnattachedSupportRemoveCommand(const SupportPtrs& supports);
    ~UnattachedSupportRemoveCommand() override = default;

    void start() override;
    void cancel() override;

private:
    SupportPtrs m_supports;
    // Those the support-editing cache's lists held as added or old ones when this ran.
    SupportPtrs m_listed;
};

} // namespace graph

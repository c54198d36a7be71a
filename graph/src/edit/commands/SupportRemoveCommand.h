#pragma once

#include "Command.h"
#include "GraphTypes.h"
#include "SupportParam.h"

namespace graph
{

// Takes supports that belong to a model out of the document; the undo also brings back the
// settings that were current when they were removed. Supports on no model are removed
// with UnattachedSupportRemoveCommand.
class SupportRemoveCommand : public Command
{
public:
    explicit SupportRemoveCommand(const SupportPtrs& supports);
    ~SupportRemoveCommand() override = default;

    void start() override;
    void cancel() override;

private:
    support::SupportParam m_supportParam;
    SupportPtrs m_supports;
};

} // namespace graph

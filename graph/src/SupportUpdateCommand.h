#pragma once

#include "Command.h"
#include "GraphTypes.h"
#include "SupportParam.h"

#include <vector>

namespace graph
{

// One undo step for a whole stay in support editing: the supports added and removed,
// the heights the models were moved to, and the settings before and after.
class SupportUpdateCommand : public Command
{
public:
    SupportUpdateCommand(const SupportPtrs& added, const SupportPtrs& removed);
    ~SupportUpdateCommand() override = default;

    void start() override;
    void cancel() override;

private:
    support::SupportParam m_newParam;
    support::SupportParam m_oldParam;
    SupportPtrs m_addedSupports;
    SupportPtrs m_removedSupports;
    std::vector<float> m_modelZOffsets;
    std::vector<float> m_modelZ;
};

} // namespace graph

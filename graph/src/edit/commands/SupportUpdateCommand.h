#pragma once

#include "Command.h"
#include "GraphTypes.h"
#include "ModelValues.h"
#include "SupportParam.h"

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
    // Per model: how far it moved during the stay, and its lowest z at the end.
    ModelValues m_modelZOffsets;
    ModelValues m_modelZ;
};

} // namespace graph

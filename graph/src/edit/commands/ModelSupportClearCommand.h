#pragma once

#include "Command.h"
#include "GraphTypes.h"
#include "SupportParam.h"

#include <vector>

namespace graph
{

// Takes every support off the given models and empties the list of supports on no model;
// the undo puts each back where it was and the settings that were current.
class ModelSupportClearCommand : public Command
{
public:
    explicit ModelSupportClearCommand(const ModelPtrs& models);
    ~ModelSupportClearCommand() override = default;

    void start() override;
    void cancel() override;

private:
    support::SupportParam m_supportParam;
    ModelPtrs m_models;
    std::vector<SupportPtrs> m_modelSupports;
    SupportPtrs m_unattachedSupports;
};

} // namespace graph

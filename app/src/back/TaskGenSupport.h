#pragma once

#include "back/TaskBase.h"

#include "settings/CfgSupport.h"

#include "GraphTypes.h"

// Generates supports for the given models with the stored support options.
class TaskGenSupport : public TaskBase
{
public:
    void setArgs(const graph::ModelPtrs& models, const CfgSupport& cfg);

    bool changesScene() const override;
    QString description() const override;
    void run() override;

    static void updateCall(int percent, void* user);

private:
    graph::ModelPtrs m_models;
    CfgSupport m_cfg;
};

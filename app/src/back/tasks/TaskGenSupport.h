#pragma once

#include "back/tasks/ModelListTask.h"

#include "settings/CfgSupport.h"

// Generates supports for the given models with the stored support options.
class TaskGenSupport : public ModelListTask
{
public:
    TaskGenSupport();

    void setArgs(const graph::ModelPtrs& models, const CfgSupport& cfg);
    // Between the generator's stages; nothing of a stopped run reaches the document.
    bool stopsEarly() const override;
    void run() override;

private:
    CfgSupport m_cfg;
};

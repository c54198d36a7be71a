#pragma once

#include "back/TaskBase.h"

#include "GraphTypes.h"

// Repairs the meshes of the given models; the repaired meshes replace theirs on the GUI
// thread once the run is done.
class TaskRepairModel : public TaskBase
{
public:
    void setModelList(const graph::ModelPtrs& models);

    bool changesScene() const override;
    QString description() const override;
    void run() override;

    static void updateCall(int percent, void* user);

private:
    graph::ModelPtrs m_models;
};

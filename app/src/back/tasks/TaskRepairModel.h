#pragma once

#include "back/tasks/ModelListTask.h"

// Repairs the meshes of the given models; the repaired meshes replace theirs on the GUI
// thread once the run is done.
class TaskRepairModel : public ModelListTask
{
public:
    TaskRepairModel();

    void setModelList(const graph::ModelPtrs& models);
    // The models of the last run.
    const graph::ModelPtrs& modelList() const { return m_models; }
    void run() override;
};

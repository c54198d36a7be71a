#pragma once

#include "back/tasks/ModelListTask.h"

// Repairs the meshes of the given models; the repaired meshes replace theirs on the GUI
// thread once the run is done.
class TaskRepairModel : public ModelListTask
{
public:
    TaskRepairModel();

    void setModelList(const graph::ModelPtrs& models);
    void run() override;
};

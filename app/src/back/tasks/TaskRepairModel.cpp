/*
 * Passes the stored models to GraphMgr's repair, with progress and errors going through the base
 * class.
 */
#include "back/tasks/TaskRepairModel.h"

#include "back/GraphMgr.h"

TaskRepairModel::TaskRepairModel() : ModelListTask(TextId{203}, TaskError::Repair, TextId{576}) {}

void TaskRepairModel::setModelList(const graph::ModelPtrs& models)
{
    // Skips copying the list onto itself.
    if (&models != &m_models)
        m_models = models;
}

void TaskRepairModel::run()
{
    runOnModels([this] {
        return Singleton<GraphMgr>::instance()->repairModel(m_models, &updateCall, this);
    });
}

/*
 * Keeps the arguments until run passes them to GraphMgr's cut; the base class turns its result
 * code into the task's error.
 */
#include "back/tasks/TaskCut.h"

#include "back/GraphMgr.h"

TaskCut::TaskCut() : ModelListTask(TextId{195}, TaskError::Cut, TextId{529}) {}

void TaskCut::setArgs(const graph::ModelPtrs& models, bool keepPosition)
{
    // Needed before each run, since the list is released afterwards.
    m_models = models;
    m_keepPosition = keepPosition;
}

void TaskCut::run()
{
    runOnModels([this] {
        return Singleton<GraphMgr>::instance()->cutPickedModel(m_models, m_keepPosition,
                                                               &updateCall, this);
    });
}

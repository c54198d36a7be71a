/*
 * Runs support generation on the stored models and tells three ends apart: success, an error
 * reported by the base class, and a stop.
 */
#include "back/tasks/TaskGenSupport.h"

#include "back/GraphMgr.h"

TaskGenSupport::TaskGenSupport() : ModelListTask(TextId{196}, TaskError::GenSupport, TextId{509}) {}

void TaskGenSupport::setArgs(const graph::ModelPtrs& models, const CfgSupport& cfg)
{
    m_models = models;
    m_cfg = cfg;
}

bool TaskGenSupport::stopsEarly() const
{
    return true;
}

void TaskGenSupport::run()
{
    bool stopped = false;
    runOnModels([this, &stopped] {
        const int code = Singleton<GraphMgr>::instance()->generateSupport(
            m_models, toSupportParam(m_cfg), &updateCall, this, stopFlag());
        stopped = code == GraphMgr::kSupportStopped;
        // A stop counts as 0 here, so no error is raised; aborted follows below.
        return stopped ? 0 : code;
    });
    if (stopped)
        emit aborted();
}

#include "back/tasks/TaskGenSupport.h"

#include "back/GraphMgr.h"

TaskGenSupport::TaskGenSupport() : ModelListTask(TextId{196}, TaskError::GenSupport, TextId{509}) {}

void TaskGenSupport::setArgs(const graph::ModelPtrs& models, const CfgSupport& cfg)
{
    m_models = models;
    m_cfg = cfg;
}

void TaskGenSupport::run()
{
    runOnModels([this] {
        return Singleton<GraphMgr>::instance()->generateSupport(m_models, toSupportParam(m_cfg),
                                                                &updateCall, this);
    });
}

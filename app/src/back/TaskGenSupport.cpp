/*
 * Generates supports as a task: setArgs keeps copies of the models and options, and run() hands
 * them to GraphMgr, reporting progress through updated and a nonzero result through errored.
 */
#include "back/TaskGenSupport.h"

#include "back/DocumentTaskText.h"
#include "back/GraphMgr.h"
#include "back/TextMgr.h"

namespace {
const TextId kGenerating{196};
const TextId kGenerateFailed{509};
} // namespace

void TaskGenSupport::setArgs(const graph::ModelPtrs& models, const CfgSupport& cfg)
{
    m_models = models;
    m_cfg = cfg;
}

bool TaskGenSupport::changesScene() const
{
    return true;
}

QString TaskGenSupport::description() const
{
    return TextMgr::ts(kGenerating);
}

void TaskGenSupport::run()
{
    updateCall(0, this);
    const int result = Singleton<GraphMgr>::instance()->generateSupport(
        m_models, toSupportParam(m_cfg), &TaskGenSupport::updateCall, this);
    if (result != 0)
        emit errored(TaskError{TaskError::GenSupport, documentTaskMessage(kGenerateFailed, result)});
    // Only the models are dropped; m_cfg stays until the next setArgs.
    m_models.clear();
}

void TaskGenSupport::updateCall(int percent, void* user)
{
    // A static callback has no object, so the task comes back through `user`.
    emit static_cast<TaskGenSupport*>(user)->updated(TaskStatus{percent, TextMgr::ts(kGenerating)});
}

/*
 * Runs a cut as a task: setArgs stores the input, and run() passes it to GraphMgr, turning
 * progress calls into updated signals and a nonzero result into errored.
 */
#include "back/TaskCut.h"

#include "back/DocumentTaskText.h"
#include "back/GraphMgr.h"
#include "back/TextMgr.h"

namespace {
const TextId kCutting{195};
const TextId kCutFailed{529};
} // namespace

void TaskCut::setArgs(const graph::ModelPtrs& models, bool keepPosition)
{
    m_models = models;
    m_keepPosition = keepPosition;
}

bool TaskCut::changesScene() const
{
    return true;
}

QString TaskCut::description() const
{
    return TextMgr::ts(kCutting);
}

void TaskCut::run()
{
    updateCall(0, this);
    const int result = Singleton<GraphMgr>::instance()->cutPickedModel(
        m_models, m_keepPosition, &TaskCut::updateCall, this);
    if (result != 0)
        emit errored(TaskError{TaskError::Cut, documentTaskMessage(kCutFailed, result)});
    // Emptied whatever the result, so another run needs setArgs first.
    m_models.clear();
}

void TaskCut::updateCall(int percent, void* user)
{
    // `user` is the task that run() passed along.
    emit static_cast<TaskCut*>(user)->updated(TaskStatus{percent, TextMgr::ts(kCutting)});
}

/*
 * Hands the stored models to GraphMgr for repair, relays its percentages as task updates, and lets
 * the list go when the run ends.
 */
#include "back/TaskRepairModel.h"

#include "back/DocumentTaskText.h"
#include "back/GraphMgr.h"
#include "back/TextMgr.h"

namespace {
const TextId kRepairing{203};
const TextId kRepairFailed{576};
} // namespace

void TaskRepairModel::setModelList(const graph::ModelPtrs& models)
{
    if (&models != &m_models)
        m_models = models;
}

bool TaskRepairModel::changesScene() const
{
    return true;
}

QString TaskRepairModel::description() const
{
    return TextMgr::ts(kRepairing);
}

void TaskRepairModel::run()
{
    // Reports 0 percent before the repair begins, so the task already has a text to show.
    updateCall(0, this);
    const int result =
        Singleton<GraphMgr>::instance()->repairModel(m_models, &TaskRepairModel::updateCall, this);
    if (result != 0)
        emit errored(TaskError{TaskError::Repair, documentTaskMessage(kRepairFailed, result)});
    // The models are the document's; holding them past the run would keep them alive.
    m_models.clear();
}

void TaskRepairModel::updateCall(int percent, void* user)
{
    // `user` has to be the task that run() passed along; the cast does not check it.
    emit static_cast<TaskRepairModel*>(user)->updated(TaskStatus{percent, TextMgr::ts(kRepairing)});
}

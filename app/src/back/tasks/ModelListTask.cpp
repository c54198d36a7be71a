/*
 * Runs a piece of work for a task on models, reporting 0 percent first and turning a nonzero
 * result into the task's error.
 */
#include "back/tasks/ModelListTask.h"

#include "back/DocumentTaskText.h"
#include "back/TextMgr.h"

ModelListTask::ModelListTask(TextId text, int errorCode, TextId errorText)
    : m_text(text), m_errorCode(errorCode), m_errorText(errorText)
{
}

bool ModelListTask::changesScene() const
{
    return true;
}

QString ModelListTask::description() const
{
    return TextMgr::ts(m_text);
}

void ModelListTask::runOnModels(const std::function<int()>& work)
{
    updateCall(0, this);
    const int result = work();
    if (result != 0)
        emit errored(TaskError{m_errorCode, documentTaskMessage(m_errorText, result)});
    // Cleared after a failure too.
    m_models.clear();
}

void ModelListTask::updateCall(int percent, void* user)
{
    // `user` has to be the task itself, as runOnModels passes it.
    auto* task = static_cast<ModelListTask*>(user);
    emit task->updated(TaskStatus{percent, task->description()});
}

/*
 * Supplies the defaults a task falls back on: no abort, no early stop, no scene change, with
 * document use following changesScene unless overridden.
 */
#include "back/tasks/TaskBase.h"

#include "back/TaskMgr.h"

TaskBase::TaskBase(QObject* parent) : QObject(parent)
{
    // Qt moves only objects without a parent to another thread.
    moveToThread(Singleton<TaskMgr>::instance());
}

void TaskBase::abort() {}

bool TaskBase::canAbort() const
{
    return false;
}

bool TaskBase::changesScene() const
{
    return false;
}

bool TaskBase::usesDocument() const
{
    return changesScene();
}

bool TaskBase::stopsEarly() const
{
    return false;
}

void TaskBase::stopEarly()
{
    m_stopAsked = true;
}

bool TaskBase::stopAsked() const
{
    return m_stopAsked;
}

#include "printerui/TaskAbortMgr.h"

#include "back/TaskMgr.h"
#include "back/TaskWaitDlg.h"
#include "back/TextMgr.h"
#include "back/tasks/TaskFirmware.h"
#include "back/tasks/TaskSaveFile.h"
#include "back/tasks/TaskSlice.h"
#include "back/tasks/TaskStartPrint.h"
#include "widgets/MainWndAid.h"
#include "widgets/PlainText.h"

#include <QMainWindow>
#include <QMessageBox>

#include <typeinfo>

namespace {

QString text(int id) { return TextMgr::ts(TextId{id}); }

QWidget* boxParent() { return Singleton<MainWndAid>::instance()->m_mainWnd; }

// Kinds are told apart exactly: a task derived from one of these is not that kind.
template <class Kind>
bool isKind(const TaskBase* task)
{
    return task && typeid(*task) == typeid(Kind);
}

} // namespace

TaskAbortMgr::TaskAbortMgr()
{
    TaskMgr* tasks = Singleton<TaskMgr>::instance();
    connect(tasks, SIGNAL(taskStarted(TaskBase*)), this, SLOT(onTaskStarted(TaskBase*)));
    connect(tasks, SIGNAL(taskStoped(TaskBase*)), this, SLOT(onTaskStoped()));
}

void TaskAbortMgr::onTaskStarted(TaskBase* task) { m_task = task; }

void TaskAbortMgr::onTaskStoped() { m_task = nullptr; }

bool TaskAbortMgr::questionAbort(const QString& question)
{
    TaskBase* asked = m_task;
    const auto answer = PlainText::question(boxParent(), text(14), question,
                                            QMessageBox::Yes | QMessageBox::No,
                                            QMessageBox::NoButton);
    if (answer != QMessageBox::Yes)
        return false;
    // The box ran an event loop: the task may have ended, and another begun, meanwhile.
    if (m_task == asked && asked && asked->canAbort()) {
        Singleton<TaskMgr>::instance()->abortTask();
        // A link that no longer answers may take its own time limit to let the task end;
        // the window is drawn meanwhile.
        TaskWaitDlg box(boxParent());
        box.waitForTasks();
    }
    return true;
}

bool TaskAbortMgr::abortAll()
{
    if (!m_task)
        return true;
    if (isKind<TaskSaveFile>(m_task))
        return questionAbort(text(514));
    if (isKind<TaskSlice>(m_task))
        return questionAbort(text(515));
    return abortCom(-1);
}

bool TaskAbortMgr::abortCom(int connectionId)
{
    if (!m_task)
        return true;
    if (isKind<TaskStartPrint>(m_task)) {
        const int target = static_cast<const TaskStartPrint*>(m_task)->connectionId();
        if (connectionId == -1 || connectionId == target)
            return questionAbort(text(516));
        return true;
    }
    if (isKind<TaskFirmware>(m_task)) {
        PlainText::information(boxParent(), text(14), text(595), QMessageBox::Ok);
        return false;
    }
    return true;
}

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

QString printEndedFirst() { return text(758); }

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
    if (isKind<TaskStartPrint>(asked))
        return questionAbortPrint(static_cast<TaskStartPrint*>(asked), question);
    emit abortAsked(asked);
    const bool yes = askYes(question);
    emit abortAnswered(asked, yes);
    if (!yes)
        return false;
    // The box ran an event loop: the task may have ended, and another begun, meanwhile.
    if (m_task == asked && asked && asked->canAbort()) {
        Singleton<TaskMgr>::instance()->abortTask();
        waitForTasks();
    }
    return true;
}

// The print may start while the question is open; the run then waits for the answer, so
// that Yes still stops it and the run ends as aborted.
bool TaskAbortMgr::questionAbortPrint(TaskStartPrint* print, const QString& question)
{
    if (!print->holdEnd())
        return true; // ended before the question: nothing runs to cut off
    m_held = print;
    const bool yes = askYes(question);
    m_held = nullptr;
    print->release(yes);
    if (!yes)
        return false;
    waitForTasks();
    if (print->abortFoundNoPrint())
        PlainText::information(boxParent(), text(14), printEndedFirst(), QMessageBox::Ok);
    return true;
}

void TaskAbortMgr::endWithoutAnswer()
{
    if (m_held)
        m_held->release(false);
}

bool TaskAbortMgr::askYes(const QString& question)
{
    return PlainText::question(boxParent(), text(14), question, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::NoButton)
           == QMessageBox::Yes;
}

// A link that no longer answers may take its own time limit to let the task end; the
// window is drawn meanwhile.
void TaskAbortMgr::waitForTasks()
{
    TaskWaitDlg box(boxParent());
    box.waitForTasks();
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

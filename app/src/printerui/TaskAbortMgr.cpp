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

// What closing the application, or printer connections, does to one kind of running work.
enum class Cut
{
    Passes,  // the close goes on; the work runs on
    Asks,    // Yes aborts the work and waits for it
    Refused, // the close is refused, with a box that says why
};

} // namespace

struct TaskAbortMgr::CutRow
{
    const std::type_info& kind;
    Cut onClosingApp;
    Cut onClosingConnections; // a print only for its own printer
    int text;                 // the question, or the refusal
    int cancelled;            // tells a cut the user let happen on closing connections; 0 none
    int endedFirst;           // tells that a Yes came after the work had ended; 0 none
};

namespace {

// The questions and texts before running work is cut off, one row per kind of task.
const TaskAbortMgr::CutRow kCutRows[] = {
    {typeid(TaskSaveFile), Cut::Asks, Cut::Passes, 514, 0, 0},
    {typeid(TaskSlice), Cut::Asks, Cut::Passes, 515, 0, 0},
    {typeid(TaskStartPrint), Cut::Asks, Cut::Asks, 516, 761, 758},
    {typeid(TaskFirmware), Cut::Refused, Cut::Refused, 595, 0, 0},
};

QString text(int id) { return TextMgr::ts(TextId{id}); }

QWidget* boxParent() { return Singleton<MainWndAid>::instance()->m_mainWnd; }

void inform(const QString& message)
{
    PlainText::information(boxParent(), text(14), message, QMessageBox::Ok);
}

TaskBase* runningTask() { return Singleton<TaskMgr>::instance()->runningTask(); }

// Kinds are told apart exactly: a task derived from one of these is not that kind.
const TaskAbortMgr::CutRow* rowOf(const TaskBase* task)
{
    if (!task)
        return nullptr;
    for (const TaskAbortMgr::CutRow& row : kCutRows)
        if (typeid(*task) == row.kind)
            return &row;
    return nullptr;
}

// A print concerns only the connection it sends to.
bool concerns(TaskBase* task, int connectionId)
{
    auto* print = dynamic_cast<TaskStartPrint*>(task);
    return !print || connectionId == -1 || connectionId == print->connectionId();
}

} // namespace

bool TaskAbortMgr::questionAbort(const QString& question)
{
    TaskBase* asked = runningTask();
    emit abortAsked(asked);
    const bool yes = askYes(question);
    emit abortAnswered(asked, yes);
    if (!yes)
        return false;
    // The box ran an event loop: the task may have ended, and another begun, meanwhile.
    if (runningTask() == asked && asked && asked->canAbort()) {
        Singleton<TaskMgr>::instance()->abortTask();
        waitForTasks();
    }
    return true;
}

bool TaskAbortMgr::abortAll() { return mayCut(false, -1); }

bool TaskAbortMgr::abortCom(int connectionId) { return mayCut(true, connectionId); }

bool TaskAbortMgr::mayCut(bool closingConnections, int connectionId)
{
    TaskBase* task = runningTask();
    const CutRow* row = rowOf(task);
    if (!row)
        return true;
    const Cut cut = closingConnections ? row->onClosingConnections : row->onClosingApp;
    if (cut == Cut::Passes || !concerns(task, connectionId))
        return true;
    if (cut == Cut::Refused) {
        inform(text(row->text));
        return false;
    }
    if (row->kind == typeid(TaskStartPrint))
        return questionAbortPrint(static_cast<TaskStartPrint*>(task), *row, closingConnections);
    return questionAbort(text(row->text));
}

// No print starts while the question is open: the upload may end meanwhile, but the file is
// selected only after No. A print selected just before the question opened keeps its run
// waiting for the answer, so that Yes still stops it and the run ends as aborted.
bool TaskAbortMgr::questionAbortPrint(TaskStartPrint* print, const CutRow& row, bool tellCut)
{
    if (!print->holdEnd())
        return true; // ended before the question: nothing runs to cut off
    m_held = print;
    const bool yes = askYes(text(row.text));
    m_held = nullptr;
    print->release(yes);
    if (!yes)
        return false;
    waitForTasks();
    if (print->abortFoundNoPrint())
        inform(text(row.endedFirst));
    else if (tellCut && print->endedAborted())
        inform(text(row.cancelled).arg(print->printer()));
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

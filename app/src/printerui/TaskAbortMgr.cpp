#include "printerui/TaskAbortMgr.h"

#include "back/BoxQueue.h"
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
#include <utility>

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

// What became of the work is told at once, over any window, but a close under way is not held
// by it. Whatever asked for the stop, the box shows while the window stays, and its text goes
// to the log once the program's end has begun.
void inform(const QString& message)
{
    Singleton<BoxQueue>::instance()->tellAtOnce(QMessageBox::Information, text(14), message);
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

bool TaskAbortMgr::abortAll() { return mayCut(false, -1); }

bool TaskAbortMgr::abortCom(int connectionId) { return mayCut(true, connectionId); }

bool TaskAbortMgr::askBeforeClose() { return ask(false, -1); }

void TaskAbortMgr::settleClose() { settle(); }

bool TaskAbortMgr::mayCut(bool closingConnections, int connectionId)
{
    if (!ask(closingConnections, connectionId))
        return false;
    settle();
    return true;
}

// No print starts while the question is open: the upload may end meanwhile, but the file is
// selected only after No. A print selected just before the question opened keeps its run
// waiting for the answer, so that Yes still stops it and the run ends as aborted.
bool TaskAbortMgr::ask(bool closingConnections, int connectionId)
{
    m_asked = nullptr;
    TaskBase* task = runningTask();
    const CutRow* row = rowOf(task);
    if (!row)
        return true;
    const Cut cut = closingConnections ? row->onClosingConnections : row->onClosingApp;
    if (cut == Cut::Passes || !concerns(task, connectionId))
        return true;
    if (cut == Cut::Refused) {
        PlainText::information(boxParent(), text(14), text(row->text), QMessageBox::Ok);
        return false;
    }
    auto* print = row->kind == typeid(TaskStartPrint) ? static_cast<TaskStartPrint*>(task) : nullptr;
    if (print && !print->holdEnd())
        return true; // ended before the question: nothing runs to cut off
    if (print)
        m_held = print;
    else
        emit abortAsked(task);
    const bool yes = askYes(text(row->text));
    answer(task, *row, yes);
    if (!yes)
        return false;
    m_asked = task;
    m_askedRow = row;
    m_tellCut = closingConnections;
    return true;
}

void TaskAbortMgr::answer(TaskBase* task, const CutRow& row, bool yes)
{
    if (row.kind == typeid(TaskStartPrint)) {
        m_held = nullptr;
        static_cast<TaskStartPrint*>(task)->release(yes);
        return;
    }
    emit abortAnswered(task, yes);
    // The box ran an event loop: the task may have ended, and another begun, meanwhile.
    if (yes && runningTask() == task && task->canAbort())
        Singleton<TaskMgr>::instance()->abortTask();
}

void TaskAbortMgr::settle()
{
    TaskBase* const task = std::exchange(m_asked, nullptr);
    if (!task)
        return;
    waitForTasks();
    if (m_askedRow->kind == typeid(TaskStartPrint))
        tellPrintEnd(static_cast<const TaskStartPrint*>(task));
}

// A clean cut is told only where the printer's card goes with its connection; what the
// printer may still do or hold of the print, naming it, always.
void TaskAbortMgr::tellPrintEnd(const TaskStartPrint* print)
{
    const QString left = print->leftOnPrinter();
    if (print->abortFoundNoPrint())
        inform(text(m_askedRow->endedFirst));
    else if (left.isEmpty() && m_tellCut && print->endedAborted())
        inform(text(m_askedRow->cancelled).arg(print->printer()));
    if (!left.isEmpty())
        inform(QStringLiteral("%1 %2").arg(print->printer(), left));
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

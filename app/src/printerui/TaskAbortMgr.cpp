#include "printerui/TaskAbortMgr.h"

#include "back/BoxQueue.h"
#include "back/TaskMgr.h"
#include "back/TaskWaitDlg.h"
#include "back/TextMgr.h"
#include "back/printer/ComAbortStartedPrint.h"
#include "back/printer/ComQueryCmds.h"
#include "back/printer/ComStartPrint.h"
#include "back/printer/ComStopPrint.h"
#include "back/printer/MultiComMgr.h"
#include "back/tasks/TaskFirmware.h"
#include "back/tasks/TaskSaveFile.h"
#include "back/tasks/TaskSlice.h"
#include "back/tasks/TaskStartPrint.h"
#include "widgets/MainWndAid.h"
#include "utils/ProgramEnd.h"
#include "widgets/PlainText.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QMainWindow>
#include <QMessageBox>

#include <algorithm>
#include <iterator>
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
    {typeid(TaskStartPrint), Cut::Asks, Cut::Asks, 516, 761, 844},
    {typeid(TaskFirmware), Cut::Refused, Cut::Refused, 595, 0, 0},
};

QString text(int id) { return TextMgr::ts(TextId{id}); }

// A box is titled as what it is: a warning as a warning, anything else as information.
QString titleOf(QMessageBox::Icon icon) { return text(icon == QMessageBox::Warning ? 37 : 14); }

QWidget* boxParent() { return Singleton<MainWndAid>::instance()->m_mainWnd; }

// What became of the work is told at once, over any window, but a close under way is not held
// by it. Whatever asked for the stop, the box shows while the window stays, and its text goes
// to the log once the program's end has begun.
void tell(QMessageBox::Icon icon, const QString& message)
{
    Singleton<BoxQueue>::instance()->tellAtOnce(icon, titleOf(icon), message);
}

void warn(const QString& printer, const QString& message)
{
    tell(QMessageBox::Warning, MultiComMgr::aboutPrinter(printer, message));
}

MultiComMgr* connections() { return Singleton<MultiComMgr>::instance(); }

// The file the print on the printer is of: the one the printer names with its state, where it
// names one (another host may have switched its print), else the name the printer keeps the file
// this program last sent it under; empty where neither is known.
QString printFile(int id)
{
    const ComDat& dat = connections()->dat(id);
    const QString named = QFile::decodeName(dat.status.reading.file().c_str());
    if (!named.isEmpty())
        return named.mid(named.lastIndexOf(QLatin1Char('/')) + 1);
    return dat.sentFile.isEmpty() ? QString() : ComStartPrint::printerName(dat.sentFile);
}

// The status bar's words for a print's run that a stop ended; `clean`: nothing is left on the
// printer that the user is to be told of. A cancelled upload's copy is told as emptied only
// where the printer answered its emptying, and as the whole file where all of it had gone.
FittedLabel::Text endNote(const TaskStartPrint& print, bool clean)
{
    const QString printer = print.printer(), file = print.printerFile();
    if (print.mayStillPrint())
        return {text(835), {printer}};
    if (print.reachedSelection())
        return {text(clean ? 840 : 838), {printer, file}};
    if (print.wholeEmptied())
        return {text(883), {printer, file}};
    return {text(print.copyEmptied() ? 849 : 841), {printer, file}};
}

// The card shows a print file selected and not begun, which the printer's stop clears.
bool holdsSelection(int id) { return connections()->dat(id).status.state == ComGetStatus::kSelected; }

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

// The row of prints: its texts tell of a print's end, whatever class the run is of.
const TaskAbortMgr::CutRow& printRow()
{
    return *std::find_if(std::begin(kCutRows), std::end(kCutRows),
                         [](const TaskAbortMgr::CutRow& row) { return row.kind == typeid(TaskStartPrint); });
}

// A print concerns only the connection it sends to.
bool concerns(TaskBase* task, int connectionId)
{
    auto* print = dynamic_cast<TaskStartPrint*>(task);
    return !print || connectionId == -1 || connectionId == print->connectionId();
}

} // namespace

TaskAbortMgr::TaskAbortMgr()
{
    TaskMgr* tasks = Singleton<TaskMgr>::instance();
    connect(tasks, &TaskMgr::taskStarted, this, &TaskAbortMgr::onTaskStarted, Qt::DirectConnection);
    connect(tasks, &TaskMgr::taskStoped, this, &TaskAbortMgr::onTaskStoped);
}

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
    // A print names what the user would cut off: the printer and the file on its way there.
    const bool yes = askYes(print ? text(row->text).arg(print->printer(), print->printerFile()) : text(row->text));
    answer(task, *row, yes);
    if (!yes)
        return false;
    m_asked = task;
    m_cutOff = closingConnections ? task : nullptr;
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

// What became of a print is told as its run's end reaches the window, from whatever loop runs
// then (a dialog's included), not once this wait is over.
void TaskAbortMgr::settle()
{
    if (std::exchange(m_asked, nullptr))
        waitForTasks();
}

// The run is under way: its task is there to be looked at.
void TaskAbortMgr::onTaskStarted(TaskBase* task)
{
    if (!dynamic_cast<TaskStartPrint*>(task))
        return;
    const std::lock_guard<std::mutex> lock(m_runsMutex);
    ++m_printRuns[task];
}

void TaskAbortMgr::onTaskStoped(TaskBase* task)
{
    {
        const std::lock_guard<std::mutex> lock(m_runsMutex);
        const auto run = m_printRuns.find(task);
        if (run == m_printRuns.end())
            return;
        if (--run->second == 0)
            m_printRuns.erase(run);
    }
    auto* print = static_cast<TaskStartPrint*>(task);
    const bool cut = std::exchange(m_cutOff, nullptr) == task;
    tellPrintEnd(print, cut);
    if (print->raced())
        offerRaceStop(print->connectionId(), print->printer(), print->printerFile());
}

// The print running began while its file was being written, and may print a mix of two files:
// the user may stop it, with the card's own stop. Once the program's end has begun nobody is
// there to answer: the run's own end told what the printer does.
void TaskAbortMgr::offerRaceStop(int id, const QString& printer, const QString& file)
{
    if (ProgramEnd::begun())
        return;
    const QString question = MultiComMgr::aboutPrinter(printer, text(906).arg(file));
    Singleton<BoxQueue>::instance()->add([this, id, printer, file, question] {
        if (connections()->isConnected(id) && askYes(question))
            stopRacedPrint(id, printer, file);
    });
}

// The print asked about may have ended, or given way to another, while the question was open:
// the stop goes only where the printer, read right before, still shows that file's print. A
// printer that prints without naming its file may print another one, and is not stopped unasked:
// the user is told so, with the card's stop at hand.
void TaskAbortMgr::stopRacedPrint(int id, const QString& printer, const QString& file)
{
    m_doubts.erase(id);
    auto kept = [this, printer, file](const com::PrinterState& now) {
        QMetaObject::invokeMethod(
            this, [printer, file, now] { tellStopKept(printer, file, now); }, Qt::QueuedConnection);
    };
    const Doubt stop{printer, file, false};
    connections()->putCmd(id, new ComStopPrint(toldOnWindow(id, stop), ComStartPrint::printerPath(file), kept));
}

void TaskAbortMgr::tellStopKept(const QString& printer, const QString& file, const com::PrinterState& now)
{
    const bool unnamed = now.file().empty() && (now.doing() == com::PrinterState::Doing::Unread ||
                                                 ComAbortStartedPrint::isPrinting(now));
    tell(QMessageBox::Information,
         MultiComMgr::aboutPrinter(printer, text(unnamed ? 937 : 936).arg(file, ComStartPrint::stateWords(now))));
}

// A clean stop is told in the status bar, and in a box too where the printer's card goes with
// its connection; what the printer may still do or hold of the print, naming it, in a box.
void TaskAbortMgr::tellPrintEnd(const TaskStartPrint* print, bool cut)
{
    const CutRow& row = printRow();
    if (print->abortFoundNoPrint()) {
        tell(QMessageBox::Information,
             MultiComMgr::aboutPrinter(print->printer(), text(row.endedFirst).arg(print->printerFile())));
        return;
    }
    if (!print->endedAborted())
        return;
    const QString left = print->leftOnPrinter();
    emit stopNoted(endNote(*print, left.isEmpty()));
    if (print->mayStillPrint())
        awaitConfirmation(print->connectionId(), {print->printer(), print->printerFile(), false});
    if (!left.isEmpty())
        warn(print->printer(), left);
    else if (cut)
        tell(QMessageBox::Information, text(row.cancelled).arg(print->printer()));
}

QString TaskAbortMgr::stopQuestion(int id)
{
    const QString printer = connections()->getConnectionDescription(id), file = printFile(id);
    if (holdsSelection(id))
        return text(878).arg(printer);
    return file.isEmpty() ? text(837).arg(printer) : text(836).arg(printer, file);
}

// The printer's answer comes on the connection's thread; it is told on the window's.
void TaskAbortMgr::stopPrint(int id)
{
    const Doubt stop{connections()->getConnectionDescription(id), printFile(id), holdsSelection(id)};
    m_doubts.erase(id);
    connections()->putCmd(id, new ComStopPrint(toldOnWindow(id, stop)));
}

std::function<void(bool)> TaskAbortMgr::toldOnWindow(int id, const Doubt& stop)
{
    return [this, id, stop](bool stopped) {
        QMetaObject::invokeMethod(
            this, [this, id, stop, stopped] { tellCardStop(id, stop, stopped); }, Qt::QueuedConnection);
    };
}

void TaskAbortMgr::tellCardStop(int id, const Doubt& stop, bool stopped)
{
    if (!stopped) {
        emit stopNoted({text(stop.selection ? 882 : 835), {stop.printer}});
        awaitConfirmation(id, stop);
        const QString told = stop.selection      ? text(880)
                             : stop.file.isEmpty() ? text(842)
                                                   : text(832).arg(stop.file);
        warn(stop.printer, told);
        return;
    }
    noteStopped(stop);
}

void TaskAbortMgr::noteStopped(const Doubt& stop)
{
    if (stop.selection)
        emit stopNoted({text(879), {stop.printer}});
    else
        noteStopped(stop.printer, stop.file);
}

void TaskAbortMgr::noteStopped(const QString& printer, const QString& file)
{
    emit stopNoted(file.isEmpty() ? FittedLabel::Text{text(839), {printer}}
                                  : FittedLabel::Text{text(838), {printer, file}});
}

// The printer may answer the stop later than it was waited for: once it reports no print (no
// print selected, for the stop of a selection), that is what it confirmed, in place of the
// doubt. A connection that goes has nothing to confirm.
void TaskAbortMgr::awaitConfirmation(int id, const Doubt& stop)
{
    MultiComMgr* table = connections();
    connect(table, &MultiComMgr::datStatusUpdated, this, &TaskAbortMgr::onStatus, Qt::UniqueConnection);
    connect(table, &MultiComMgr::connectStateChanged, this, &TaskAbortMgr::onConnectState,
            Qt::UniqueConnection);
    if (table->isConnected(id))
        m_doubts[id] = stop;
}

void TaskAbortMgr::onStatus(int id)
{
    const auto doubt = m_doubts.find(id);
    if (doubt == m_doubts.end())
        return;
    const int state = connections()->dat(id).status.state;
    if (state == 7 || ComAbortStartedPrint::isPrinting(state) || (doubt->second.selection && holdsSelection(id)))
        return;
    const Doubt confirmed = doubt->second;
    m_doubts.erase(doubt);
    noteStopped(confirmed);
}

void TaskAbortMgr::onConnectState(int id, bool connected)
{
    if (!connected)
        m_doubts.erase(id);
}

void TaskAbortMgr::tellEnded()
{
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void TaskAbortMgr::endWithoutAnswer()
{
    if (m_held)
        m_held->release(false);
}

bool TaskAbortMgr::askYes(const QString& question)
{
    return PlainText::box(QMessageBox::Warning, boxParent(), titleOf(QMessageBox::Warning), question,
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton)
           == QMessageBox::Yes;
}

// A link that no longer answers may take its own time limit to let the task end; the
// window is drawn meanwhile.
void TaskAbortMgr::waitForTasks()
{
    TaskWaitDlg box(boxParent());
    box.waitForStop();
}

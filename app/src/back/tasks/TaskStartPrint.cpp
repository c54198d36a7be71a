#include "back/tasks/TaskStartPrint.h"

#include "back/TextMgr.h"
#include "back/TransferText.h"
#include "back/printer/ComAbortStartedPrint.h"
#include "back/printer/ComStartPrint.h"
#include "back/printer/MultiComMgr.h"
#include "utils/WaitEvent.h"

#include "Com.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>

namespace {
const TextId kDisconnected{591};
const TextId kWholeLeft{884};
} // namespace

void TaskStartPrint::setArgs(const QString& file, int connectionId, const PrintFileDigest& checked)
{
    m_file = file;
    m_checked = checked;
    m_fileBytes = checked.known() ? checked.bytes : QFileInfo(file).size();
    m_connectionId = connectionId;
    m_printer = Singleton<MultiComMgr>::instance()->getConnectionDescription(connectionId);
    m_abortAsked = false;
    m_declined = false;
    m_leftUnchecked = false;
    m_leftFile = 0;
    m_leftOpen.clear();
    m_keptWhy.clear();
    m_raced = false;
    m_copyEmptied = false;
    m_wentWhole = false;
    m_stopUnanswered = false;
    m_endReported = false;
    m_foundNoPrint = false;
    m_endedAborted = false;
    m_reachedSelection = false;
    std::lock_guard<std::mutex> lock(m_endMutex);
    m_uploadEnded = false;
    m_questionOpen = false;
    m_runEnded = false;
}

int TaskStartPrint::connectionId() const
{
    return m_connectionId;
}

// The connection keeps an abort for its next upload when none runs: one passed on after
// this upload ended would cancel whatever the user sends next. The program's end, once it has
// marked itself, aborts too, but turns nothing down: a print the printer has answered as
// started runs on, and the file stays whole. An answer the user gave before stays given.
void TaskStartPrint::abort()
{
    if (!com::Com::program_ending())
        m_declined = true;
    m_abortAsked = true;
    std::lock_guard<std::mutex> lock(m_endMutex);
    if (!m_uploadEnded)
        Singleton<MultiComMgr>::instance()->abortStartPrint(m_connectionId, m_declined);
    // A run held for an answer is not to wait for one any more.
    m_answered.notify_all();
}

bool TaskStartPrint::holdEnd()
{
    std::lock_guard<std::mutex> lock(m_endMutex);
    m_questionOpen = !m_runEnded;
    return m_questionOpen;
}

void TaskStartPrint::release(bool abort)
{
    if (abort)
        this->abort();
    std::lock_guard<std::mutex> lock(m_endMutex);
    m_questionOpen = false;
    m_answered.notify_all();
}

bool TaskStartPrint::awaitsAnswer()
{
    std::lock_guard<std::mutex> lock(m_endMutex);
    return m_awaitingAnswer;
}

bool TaskStartPrint::abortFoundNoPrint() const
{
    return m_foundNoPrint;
}

bool TaskStartPrint::endedAborted() const
{
    return m_endedAborted;
}

bool TaskStartPrint::reachedSelection() const
{
    return m_reachedSelection;
}

bool TaskStartPrint::leftUnchecked() const
{
    return m_leftUnchecked;
}

bool TaskStartPrint::mayStillPrint() const
{
    return m_leftUnchecked || m_stopUnanswered;
}

QString TaskStartPrint::leftOnPrinter() const
{
    if (m_leftUnchecked)
        return ComStartPrint::failureText(com::COM_PRINT_UNCHECKED, m_file);
    if (m_stopUnanswered)
        return ComStartPrint::failureText(ComStartPrint::kStopUnanswered, m_file);
    if (m_leftFile == 0)
        return m_leftOpen;
    // All of it went: what may be left is the whole file, ready to print, not a part.
    if (m_leftFile == com::COM_FILE_LEFT && m_wentWhole)
        return TextMgr::ts(kWholeLeft).arg(printerFile());
    return ComStartPrint::failureText(m_leftFile, m_file, m_keptWhy);
}

bool TaskStartPrint::wholeEmptied() const
{
    return m_wentWhole && m_declined && m_endedAborted && m_leftFile == 0 && !mayStillPrint();
}

QString TaskStartPrint::printer() const
{
    return m_printer;
}

QString TaskStartPrint::printerFile() const
{
    return ComStartPrint::printerName(m_file);
}

bool TaskStartPrint::canAbort() const
{
    return true;
}

QString TaskStartPrint::description() const
{
    return TextMgr::ts(TransferText::print.text);
}

ComStartPrint* TaskStartPrint::newCommand()
{
    return new ComStartPrint(m_file, &TaskStartPrint::updateCall, this, &TaskStartPrint::endCall,
                             &TaskStartPrint::startCall, m_checked);
}

void TaskStartPrint::run()
{
    emit updated(TaskStatus{0, TransferText::print.status(0.0f)});
    QEventLoop loop;
    ComStartPrint* cmd = newCommand();
    connect(cmd, &ComStartPrint::execAborted, this, &TaskStartPrint::onAborted);
    connect(cmd, &ComStartPrint::execErrored, this, &TaskStartPrint::onErrored);
    connect(cmd, &ComStartPrint::execLeftUnchecked, this, [this] { m_leftUnchecked = true; });
    connect(cmd, &ComStartPrint::execLeftFile, this, [this](int code, const QString& why) {
        m_leftFile = code;
        m_keptWhy = why;
    });
    connect(cmd, &ComStartPrint::execRaced, this, [this] { m_raced = true; });
    connect(cmd, &ComStartPrint::execLeftOpen, this, [this](const QString& told) { m_leftOpen = told; });
    connect(cmd, &ComStartPrint::execEmptied, this, [this] { m_copyEmptied = true; });
    connect(cmd, &ComStartPrint::execStoped, &loop, &QEventLoop::quit);
    // Read only after a refusal: then no other thread has seen the command.
    QPointer<ComStartPrint> unclaimed(cmd);
    // A refused command tells its own failure as it is deleted, within putCmd; the refusal
    // below is what the user is told instead, once.
    m_submitting = true;
    const bool taken = Singleton<MultiComMgr>::instance()->putCmd(m_connectionId, cmd);
    m_submitting = false;
    if (taken) {
        loop.exec();
        awaitAnswer();
        // An abort the upload could no longer see came while the print started: the user's
        // answer still holds. The end's abort leaves a print the printer had started.
        if (!m_endReported && m_declined)
            stopStartedPrint();
        return;
    }
    // Nothing was sent, and the manager has deleted the refused command; the check keeps
    // this task from deleting one it no longer owns.
    if (unclaimed) {
        disconnect(cmd, nullptr, this, nullptr);
        delete cmd;
    }
    onErrored(TextMgr::ts(kDisconnected));
    awaitAnswer();
}

// An abort is answer enough: the program's end aborts the run with the question still open.
void TaskStartPrint::awaitAnswer()
{
    std::unique_lock<std::mutex> lock(m_endMutex);
    m_awaitingAnswer = m_questionOpen;
    m_answered.wait(lock, [this] { return !m_questionOpen || m_abortAsked; });
    m_awaitingAnswer = false;
    m_runEnded = true;
}

// The upload reports 100 only once the printer has closed the whole file.
void TaskStartPrint::updateCall(int percent, float speed, void* user)
{
    auto* task = static_cast<TaskStartPrint*>(user);
    if (percent >= 100)
        task->m_wentWhole = true;
    emit task->updated(TaskStatus{percent, TransferText::print.status(speed)});
}

void TaskStartPrint::endCall(void* user)
{
    auto* task = static_cast<TaskStartPrint*>(user);
    std::lock_guard<std::mutex> lock(task->m_endMutex);
    task->m_uploadEnded = true;
}

// The connection's thread waits here for the user's answer, the printer left unpolled: a
// print selected meanwhile would heat and home before a Yes could stop it.
bool TaskStartPrint::startCall(void* user)
{
    auto* task = static_cast<TaskStartPrint*>(user);
    std::unique_lock<std::mutex> lock(task->m_endMutex);
    task->m_awaitingAnswer = task->m_questionOpen;
    task->m_answered.wait(lock, [task] { return !task->m_questionOpen || task->m_abortAsked; });
    task->m_awaitingAnswer = false;
    task->m_reachedSelection = !task->m_abortAsked;
    return task->m_reachedSelection;
}

void TaskStartPrint::stopStartedPrint()
{
    auto* stop = new ComAbortStartedPrint(m_fileBytes, ComStartPrint::printerPath(m_file));
    const std::shared_ptr<WaitEvent> done = stop->done();
    const std::shared_ptr<const std::atomic<bool>> foundNoPrint = stop->foundNoPrint();
    const std::shared_ptr<const std::atomic<bool>> stopped = stop->stopped();
    const std::shared_ptr<const std::atomic<int>> fileLeft = stop->fileLeft();
    const std::shared_ptr<const com::PrinterState> keptState = stop->keptState();
    // Waited for, so that a window closing after the abort does not end the connection
    // before the command has gone out.
    if (Singleton<MultiComMgr>::instance()->putCmd(m_connectionId, stop))
        done->waitTrue(4 * ComCmd::defTimeout + 500);
    // A print that ended by itself before the stop was not aborted: the run did its work. A
    // stop the printer did not answer may have left it printing: whether its file was emptied
    // is the lesser news.
    m_foundNoPrint = done->get() && *foundNoPrint;
    m_stopUnanswered = !m_foundNoPrint && !(done->get() && *stopped);
    m_leftFile = m_stopUnanswered ? 0 : fileLeft->load();
    if (m_leftFile == com::COM_FILE_KEPT)
        m_keptWhy = ComStartPrint::stateWords(*keptState);
    if (!m_foundNoPrint)
        onAborted();
}

void TaskStartPrint::onAborted()
{
    m_endReported = true;
    m_endedAborted = true;
    emit aborted();
}

void TaskStartPrint::onErrored(QString description)
{
    if (m_submitting)
        return;
    // Whichever abort it was (the user's, the program's end), what the run left on the printer
    // is told as the abort's end, in the same words and at the same level.
    if (m_abortAsked) {
        onAborted();
        return;
    }
    m_endReported = true;
    emit errored(TaskError{TaskError::SliceOrPrint, MultiComMgr::aboutPrinter(m_printer, description)});
}

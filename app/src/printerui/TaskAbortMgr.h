#pragma once

#include "utils/Singleton.h"
#include "widgets/FittedLabel.h"

#include "PrinterState.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <mutex>

class TaskBase;
class TaskStartPrint;

// Asks the user before closing the application or a printer connection would cut off the
// task that runs. A firmware update is never cut off: both are refused while it runs. The
// task is the one the task thread was given, known from the moment it was started.
//
// It is also the one teller of every stop of a print, whatever started it (a card's stop,
// the status bar's Abort, a close, the program's end): what the printer confirmed, naming
// the printer and the file. A clean stop goes to the status bar; anything in doubt (the stop
// or the emptying unanswered, a copy left) to a box that opens at once over any window while
// the window stays, and to the log once the program's end has begun.
class TaskAbortMgr : public QObject, public Singleton<TaskAbortMgr>
{
    Q_OBJECT

public:
    // The questions and texts of one kind of task; their table is the manager's own.
    struct CutRow;

    // A close's question about the running work, asked before the close's other questions. A
    // print asked about starts nothing while it is open; a Yes aborts the work at once, so that
    // no print runs while the close asks more, whatever the later answers. True when the close
    // may go on. settleClose then waits for the aborted work behind a modal box; what became
    // of a print is told as its run's end comes (see above): a box waits while the close
    // holds the queues, and goes to the log once the program's end has begun.
    bool askBeforeClose();
    void settleClose();
    // The application ends while a question about a print is open: the print's run stops
    // waiting for the answer and ends as it would have without the question.
    void endWithoutAnswer();
    // Once the task thread has ended: the end of its last run, which may still be on its way
    // to the window, is told now (to the log, the program's end having begun).
    void tellEnded();

    // The card's question before stopping the print of connection `id`, naming the printer
    // and the file this program sent it.
    static QString stopQuestion(int id);
    // The card's stop of the print of connection `id`, agreed to: sent, and told once the
    // printer has answered it, or not.
    void stopPrint(int id);

signals:
    // What became of a stop, in words for the status bar.
    void stopNoted(const FittedLabel::Text& note);
    // A question whether to abort `task` opens, and its answer comes: what would follow the
    // task's end waits for the answer, as the task may end while the question is open.
    void abortAsked(TaskBase* task);
    void abortAnswered(TaskBase* task, bool yes);

public slots:
    // The status bar's Abort: asks as a close would, and tells what became of a print in a
    // box. True when nothing runs to cut off, or on Yes.
    bool abortAll();
    // True when connection `connectionId` (-1: every connection) may be closed. A print
    // cut off for it is told as cancelled.
    bool abortCom(int connectionId);

private:
    friend class Singleton<TaskAbortMgr>;
    TaskAbortMgr();
    // Whether closing the application (`connectionId` none) or connections may go on.
    bool mayCut(bool closingConnections, int connectionId);
    // Asks about the running work and carries the answer out at once: a Yes aborts it and is
    // kept for settle. True on Yes, or when nothing needs asking.
    bool ask(bool closingConnections, int connectionId);
    void answer(TaskBase* task, const CutRow& row, bool yes);
    void settle();
    // Task thread, as a run starts: notes a print's run.
    void onTaskStarted(TaskBase* task);
    void onTaskStoped(TaskBase* task);
    // What became of a print's run that a stop ended; `cut`: a connection's close cut it off,
    // so that its card goes with it.
    void tellPrintEnd(const TaskStartPrint* print, bool cut);
    void offerRaceStop(int id, const QString& printer, const QString& file);
    void stopRacedPrint(int id, const QString& printer, const QString& file);
    // The stop of the print of `file` was kept back: the printer was doing `now` instead.
    static void tellStopKept(const QString& printer, const QString& file, const com::PrinterState& now);
    // A stop of a card, and what it stops: a print, or a print file held selected.
    struct Doubt
    {
        QString printer;
        QString file;
        bool selection = false;
    };
    void tellCardStop(int id, const Doubt& stop, bool stopped);
    // What the printer's answer to the stop, on the connection's thread, tells on the window's.
    std::function<void(bool)> toldOnWindow(int id, const Doubt& stop);
    void noteStopped(const Doubt& stop);
    void noteStopped(const QString& printer, const QString& file);
    // A stop of connection `id` told in doubt, until the printer reports no print.
    void awaitConfirmation(int id, const Doubt& stop);
    void onStatus(int id);
    void onConnectState(int id, bool connected);
    bool askYes(const QString& question);
    void waitForTasks();

    TaskStartPrint* m_held = nullptr; // the print whose end waits for an open question
    // The task a Yes was given about, until it is settled.
    TaskBase* m_asked = nullptr;
    // The prints' runs started and not yet told, by task: the end of any other task is never
    // looked into, as its owner may have let it go by the time the end reaches the window.
    std::mutex m_runsMutex;
    std::map<const TaskBase*, int> m_printRuns;
    // The print a connection's close cut off, until its end is told.
    const TaskBase* m_cutOff = nullptr;
    // The stops told in doubt, by connection: what to name once the printer confirms one.
    std::map<int, Doubt> m_doubts;
};

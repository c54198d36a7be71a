#pragma once

#include "utils/Singleton.h"

#include <QObject>
#include <QString>

class TaskBase;
class TaskStartPrint;

// Asks the user before closing the application or a printer connection would cut off the
// task that runs, and tells what became of a print the user let cut. A firmware update is
// never cut off: both are refused while it runs. The task is the one the task thread was
// given, known from the moment it was started.
class TaskAbortMgr : public QObject, public Singleton<TaskAbortMgr>
{
    Q_OBJECT

public:
    // The questions and texts of one kind of task; their table is the manager's own.
    struct CutRow;

    // Asks a Yes/No question; Yes aborts the asked-about task, when it still runs and can
    // be aborted, and waits until it has stopped, behind a modal box. True on Yes.
    bool questionAbort(const QString& text);
    // The application ends while a question about a print is open: the print's run stops
    // waiting for the answer and ends as it would have without the question.
    void endWithoutAnswer();

signals:
    // A question whether to abort `task` opens, and its answer comes: what would follow the
    // task's end waits for the answer, as the task may end while the question is open.
    void abortAsked(TaskBase* task);
    void abortAnswered(TaskBase* task, bool yes);

public slots:
    // True when the application may close.
    bool abortAll();
    // True when connection `connectionId` (-1: every connection) may be closed. A print
    // cut off for it is told as cancelled.
    bool abortCom(int connectionId);

private:
    friend class Singleton<TaskAbortMgr>;
    TaskAbortMgr() = default;
    // Whether closing the application (`connectionId` none) or connections may go on.
    bool mayCut(bool closingConnections, int connectionId);
    bool questionAbortPrint(TaskStartPrint* print, const CutRow& row, bool tellCut);
    bool askYes(const QString& question);
    void waitForTasks();

    TaskStartPrint* m_held = nullptr; // the print whose end waits for an open question
};

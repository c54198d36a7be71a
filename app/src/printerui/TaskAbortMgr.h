#pragma once

#include "utils/Singleton.h"

#include <QObject>
#include <QString>

class TaskBase;
class TaskStartPrint;

// Follows the task that runs and asks the user before closing the application or a
// printer connection would cut it off. A firmware update is never cut off: both are
// refused while it runs.
class TaskAbortMgr : public QObject, public Singleton<TaskAbortMgr>
{
    Q_OBJECT

public:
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
    // True when connection `connectionId` (-1: every connection) may be closed.
    bool abortCom(int connectionId);
    void onTaskStarted(TaskBase* task);
    void onTaskStoped();

private:
    friend class Singleton<TaskAbortMgr>;
    TaskAbortMgr();
    bool questionAbortPrint(TaskStartPrint* print, const QString& question);
    bool askYes(const QString& question);
    void waitForTasks();

    TaskBase* m_task = nullptr; // not owned
    TaskStartPrint* m_held = nullptr; // the print whose end waits for an open question
};

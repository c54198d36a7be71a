#pragma once

#include "back/tasks/TaskError.h"
#include "back/tasks/TaskStatus.h"
#include "utils/DblEvent.h"
#include "utils/Singleton.h"
#include "utils/WaitEvent.h"

#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>
#include <climits>

class QGLContext;
class QOffscreenSurface;
class TaskBase;

// The one background thread of the application. It runs one task at a time and keeps no
// queue: a request while a task runs is refused and the caller tells the user.
//
// Each run emits, from the task thread, taskStarted, any number of taskUpdated, exactly one
// of taskAborted, taskErrored and taskFinished, and taskStoped last. The busy flag is
// cleared before the end signals, so their receivers may start the next task at once.
// Exceptions leaving a task become taskErrored (codes 1 to 3) and never leave the thread.
//
// The thread holds an OpenGL context that shares its objects with the 3D view's, so that
// tasks can build graphics resources for the scene.
class TaskMgr : public QThread, public Singleton<TaskMgr>
{
    Q_OBJECT

public:
    // Besides the process-wide instance, tests make managers of their own.
    TaskMgr();
    ~TaskMgr() override;

    // Starts the thread with a context sharing objects with `viewContext`, current there on a
    // surface of its own, and returns once the thread tried. Without a view context, when
    // sharing fails or when the context cannot be made current, tasks run without OpenGL.
    void init(const QGLContext* viewContext);
    // GUI thread only. False, with no other effect, while a task runs.
    bool doTask(TaskBase* task);
    bool isBusy() const;
    // GUI thread. Whether the running task reads or changes the document.
    bool isDocumentBusy() const;
    // Returns when no task runs or after `timeout` ms (ULONG_MAX: no limit).
    void waitTask(unsigned long timeout);
    void abortTask();
    bool canAbortTask() const;
    // GUI thread. Asks the running task to end at its next step when it can; true then.
    bool stopTaskEarly();
    // GUI thread. The task that runs, from the moment doTask took it; null when none runs.
    TaskBase* runningTask() const;
    // GUI thread. What the running task is doing; empty when none runs.
    QString runningTaskName() const;
    // The running task's latest report; none (a negative share, no text) before its first.
    TaskStatus lastStatus() const;
    // Ends the thread after the running task, if any, and waits up to `ms` (negative: no
    // limit); true when the thread ended. No task runs afterwards.
    bool exit(int ms);

signals:
    void taskAborted(TaskBase* task);
    void taskErrored(TaskBase* task, TaskError error);
    void taskFinished(TaskBase* task);
    void taskStarted(TaskBase* task);
    void taskStoped(TaskBase* task);
    void taskUpdated(TaskBase* task, TaskStatus status);

private slots:
    void onTaskAborted();
    void onTaskErrored(TaskError error);
    void onTaskUpdated(TaskStatus status);

protected:
    void run() override;

private:
    void runTask();
    void setError(int code, const QString& message);

    QGLContext* m_glCtx = nullptr; // owned
    QOffscreenSurface* m_glSurface = nullptr; // owned; the task thread's context draws on it
    WaitEvent m_glReady{false};
    DblEvent m_busy{false};
    TaskBase* m_task = nullptr; // not owned; task objects outlive every run
    bool m_aborted = false;
    int m_errCode = 0;
    QString m_errMsg;
    mutable QMutex m_statusLock;
    TaskStatus m_lastStatus{-1, QString()};
    std::atomic<bool> m_stop{false};
};

#pragma once

#include "back/tasks/TaskError.h"
#include "back/tasks/TaskStatus.h"

#include <QObject>
#include <QString>

#include <atomic>

// A long operation run on the task thread by TaskMgr. Task objects are made once, live in
// the task thread and are reused; their arguments are copied in before each run.
// `run` reports through the signals: `updated` for progress, `errored` for a failure
// (the last one counts), `aborted` when it stopped on request.
class TaskBase : public QObject
{
    Q_OBJECT

public:
    explicit TaskBase(QObject* parent = nullptr);

    // Called on the GUI thread while `run` executes on the task thread, so overrides must
    // only set something `run` polls.
    virtual void abort();
    virtual bool canAbort() const;
    // Whether the run changes the document, so that the window holds back what would
    // replace it meanwhile.
    virtual bool changesScene() const;
    // Whether the run reads or changes the document on the task thread, so that edits
    // must wait until it stops; every task that changes it also reads it.
    virtual bool usesDocument() const;
    // Whether the run can end between its steps when its result is no longer wanted (the
    // application closes). Unlike abort, nobody is asked: what was done stays done.
    virtual bool stopsEarly() const;
    // Whether an end of the program from outside may leave the run behind, its work lost,
    // when it neither aborts nor stops early in time. Not so for a run that writes where a
    // piece cut off would stay half-written (a printer's board): it is waited for.
    virtual bool mayBeDropped() const { return true; }
    // GUI thread: asks a running task to end at its next step. Every run starts unasked.
    void stopEarly();
    virtual QString description() const = 0;
    virtual void run() = 0;

protected:
    // Looked at by `run` between its steps, or handed to the work it calls.
    bool stopAsked() const;
    const std::atomic<bool>* stopFlag() const { return &m_stopAsked; }

signals:
    void aborted();
    void errored(TaskError error);
    void updated(TaskStatus status);

private:
    friend class TaskMgr;
    std::atomic<bool> m_stopAsked{false};
};

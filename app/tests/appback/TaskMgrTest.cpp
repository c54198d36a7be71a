/*
 * Exercises TaskMgr with small scripted tasks and compares the signals it sends with the expected
 * sequence. A test puts a lambda into a ScriptTask and hands it to doTask(); the body runs on the
 * manager's thread, while a Recorder on the GUI thread turns the signals into strings. Those
 * arrive only while the GUI thread processes events, so tests pump through waitStops() before
 * comparing. Tests that need a task held at a known point block its body on a WaitEvent and
 * release it later.
 */
#include "TestApp.h"

#include "back/tasks/TaskBase.h"
#include "back/TaskMgr.h"
#include "back/TextMgr.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QStringList>

#include <functional>
#include <new>
#include <stdexcept>

namespace {

// A task whose body the test writes; it emits through the task's own signals.
class ScriptTask : public TaskBase
{
public:
    // Runs on the task thread, so whatever a lambda captures by reference must live until the run
    // has ended. The default does nothing, which makes an untouched task finish normally.
    std::function<void(ScriptTask&)> body = [](ScriptTask&) {};
    bool abortable = false;
    bool scene = false;
    // Lets a body wait on the task thread for an abort requested from the GUI thread, and
    // afterwards shows whether abort() was called at all.
    WaitEvent abortRequested{false};

    void abort() override { abortRequested.set(true); }
    bool canAbort() const override { return abortable; }
    bool changesScene() const override { return scene; }
    QString description() const override { return QStringLiteral("script"); }
    void run() override { body(*this); }
};

// Collects the manager's signals on the GUI thread, where they arrive queued.
class Recorder : public QObject
{
public:
    explicit Recorder(TaskMgr& mgr)
    {
        connect(&mgr, &TaskMgr::taskStarted, this, [this](TaskBase* t) { add(t, "started"); });
        connect(&mgr, &TaskMgr::taskUpdated, this, [this](TaskBase* t, TaskStatus s) {
            add(t, QStringLiteral("updated %1 %2").arg(s.percent).arg(s.text));
        });
        connect(&mgr, &TaskMgr::taskAborted, this, [this](TaskBase* t) { add(t, "aborted"); });
        connect(&mgr, &TaskMgr::taskErrored, this, [this](TaskBase* t, TaskError e) {
            add(t, QStringLiteral("errored %1 %2").arg(e.code).arg(e.message));
        });
        connect(&mgr, &TaskMgr::taskFinished, this, [this](TaskBase* t) { add(t, "finished"); });
        // The last signal of a run. Counting here means that once a run is counted, its earlier
        // signals are already in the list.
        connect(&mgr, &TaskMgr::taskStoped, this, [this](TaskBase* t) {
            add(t, "stoped");
            ++m_stops;
        });
    }

    // Runs the GUI thread's events until `stops` runs have ended (or 5 s have passed).
    void waitStops(int stops)
    {
        QElapsedTimer timer;
        timer.start();
        // On a timeout the loop just ends without a failure of its own; the comparison of events
        // that follows then shows what is missing.
        while (m_stops < stops && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    QStringList events;
    QList<TaskBase*> tasks;

private:
    void add(TaskBase* task, const QString& what)
    {
        events << what;
        tasks << task;
    }

    int m_stops = 0;
};

class TaskMgrTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testApp();
        m_mgr.init(nullptr);
    }
    // Also runs after the test that has already called exit(), so a second call must be harmless.
    void TearDown() override { m_mgr.exit(-1); }

    QStringList runOne(ScriptTask& task)
    {
        // Connected before doTask(), or the "started" signal could be missed.
        Recorder rec(m_mgr);
        EXPECT_TRUE(m_mgr.doTask(&task));
        rec.waitStops(1);
        for (TaskBase* t : rec.tasks)
            EXPECT_EQ(t, &task);
        return rec.events;
    }

    TaskMgr m_mgr;
};

struct Behaviour
{
    const char* name;
    std::function<void(ScriptTask&)> body;
    QStringList expected;
};

QString text(int id)
{
    return TextMgr::ts(TextId{id});
}

} // namespace

TEST_F(TaskMgrTest, EachBehaviourEndsWithItsSignals)
{
    // Running out of memory has its own code, 3, and a fixed text, also for classes derived from
    // bad_alloc. Other standard exceptions give code 2 with what() read as UTF-8, and a thrown
    // value of another type gives code 1.
    const QString oom = "errored 3 " + text(563);
    const std::vector<Behaviour> cases{
        {"return", [](ScriptTask&) {}, {"started", "finished", "stoped"}},
        {"progress",
         [](ScriptTask& t) { emit t.updated(TaskStatus{40, "half"}); },
         {"started", "updated 40 half", "finished", "stoped"}},
        {"errored once",
         [](ScriptTask& t) { emit t.errored(TaskError{5, "load"}); },
         {"started", "errored 5 load", "stoped"}},
        {"errored twice",
         [](ScriptTask& t) {
             // Two reports become one signal: the code of the first (5) stays, the 7 is dropped,
             // and the messages are joined by a blank line.
             emit t.errored(TaskError{5, "first"});
             emit t.errored(TaskError{7, "second"});
         },
         {"started", "errored 5 first\n\nsecond", "stoped"}},
        {"aborted and errored",
         [](ScriptTask& t) {
             // An abort outweighs an error, even one reported before it.
             emit t.errored(TaskError{8, "slice"});
             emit t.aborted();
         },
         {"started", "aborted", "stoped"}},
        {"bad_alloc", [](ScriptTask&) { throw std::bad_alloc(); }, {"started", oom, "stoped"}},
        {"derived from bad_alloc",
         [](ScriptTask&) { throw std::bad_array_new_length(); },
         {"started", oom, "stoped"}},
        {"runtime_error",
         [](ScriptTask&) { throw std::runtime_error("Gr\xC3\xB6\xC3\x9F" "e"); },
         {"started", QString::fromUtf8("errored 2 Gr\xC3\xB6\xC3\x9F" "e"), "stoped"}},
        {"int", [](ScriptTask&) { throw 7; }, {"started", "errored 1 " + text(596), "stoped"}},
        {"errored then throw",
         [](ScriptTask& t) {
             // An exception replaces what was reported earlier: the 10 and "repair" are gone, and
             // only code 2 with "late" comes out.
             emit t.errored(TaskError{10, "repair"});
             throw std::logic_error("late");
         },
         {"started", "errored 2 late", "stoped"}},
    };
    for (const Behaviour& c : cases) {
        ScriptTask task;
        task.body = c.body;
        EXPECT_EQ(runOne(task), c.expected) << c.name;
        EXPECT_FALSE(m_mgr.isBusy()) << c.name;
    }
}

TEST_F(TaskMgrTest, RefusedWhileBusy)
{
    WaitEvent release(false);
    ScriptTask first;
    first.body = [&](ScriptTask&) { release.waitTrue(ULONG_MAX); };
    ScriptTask second;
    Recorder rec(m_mgr);
    ASSERT_TRUE(m_mgr.doTask(&first));
    // Busy must show as soon as doTask() returns, whether or not the thread has begun the body.
    EXPECT_TRUE(m_mgr.isBusy());
    EXPECT_FALSE(m_mgr.doTask(&second));
    release.set(true);
    rec.waitStops(1);
    // Pumps a little longer, so that a stray signal from the refused task would still reach the
    // recorder.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(rec.events, QStringList({"started", "finished", "stoped"}));
    for (TaskBase* t : rec.tasks)
        EXPECT_EQ(t, &first);
}

// The busy flag is down before the end signals, so their receivers may start the next
// task, both on the task thread and on the GUI thread.
TEST_F(TaskMgrTest, EndSignalReceiverStartsTheNextTask)
{
    ScriptTask first;
    ScriptTask second;
    // Starts as true, so the test also fails if the handler is never called.
    bool busyAtEnd = true;
    QObject::connect(&m_mgr, &TaskMgr::taskFinished, &m_mgr, [&](TaskBase*) { busyAtEnd = m_mgr.isBusy(); },
            Qt::DirectConnection);
    Recorder rec(m_mgr);
    bool accepted = false;
    // Lives in the GUI thread, so the lambda connected with it as context is queued there, unlike
    // the direct one above, which runs on the task thread inside the emit.
    QObject gui;
    QObject::connect(&m_mgr, &TaskMgr::taskFinished, &gui, [&](TaskBase* t) {
        // Without this check the end of the second task would start it again.
        if (t == &first)
            accepted = m_mgr.doTask(&second);
    });
    ASSERT_TRUE(m_mgr.doTask(&first));
    rec.waitStops(2);
    EXPECT_FALSE(busyAtEnd);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(rec.events.count("finished"), 2);
    EXPECT_EQ(rec.tasks.last(), &second);
}

TEST_F(TaskMgrTest, LateUpdateIsNotForwarded)
{
    ScriptTask task;
    Recorder rec(m_mgr);
    ASSERT_TRUE(m_mgr.doTask(&task));
    rec.waitStops(1);
    // The run is over, so the manager must no longer pass on the task's signals, although the
    // object still exists and can emit.
    emit task.updated(TaskStatus{-1, "late"});
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(rec.events, QStringList({"started", "finished", "stoped"}));
}

TEST_F(TaskMgrTest, AbortReachesOnlyAbortableRunningTasks)
{
    EXPECT_FALSE(m_mgr.canAbortTask());
    m_mgr.abortTask(); // idle: nothing to do

    for (bool abortable : {false, true}) {
        WaitEvent started(false);
        WaitEvent release(false);
        ScriptTask task;
        task.abortable = abortable;
        task.body = [&](ScriptTask& t) {
            started.set(true);
            // The abortable task waits for the request. The other only looks, with a wait of 0,
            // and goes on to the release.
            if (t.abortRequested.waitTrue(abortable ? 5000 : 0))
                emit t.aborted();
            // Keeps the body running until abortTask() has been called; otherwise the task that
            // cannot be aborted might already be over by then.
            release.waitTrue(5000);
        };
        Recorder rec(m_mgr);
        ASSERT_TRUE(m_mgr.doTask(&task));
        // Waits for the body to begin, so the questions below meet a running task.
        started.waitTrue(5000);
        EXPECT_EQ(m_mgr.canAbortTask(), abortable);
        m_mgr.abortTask();
        release.set(true);
        rec.waitStops(1);
        EXPECT_EQ(rec.events[1], abortable ? "aborted" : "finished");
        EXPECT_EQ(task.abortRequested.get(), abortable);
    }
}

TEST_F(TaskMgrTest, WaitTaskReturnsOnceTheRunEnds)
{
    m_mgr.waitTask(ULONG_MAX); // idle: at once
    WaitEvent release(false);
    ScriptTask task;
    task.body = [&](ScriptTask&) { release.waitTrue(ULONG_MAX); };
    Recorder rec(m_mgr);
    ASSERT_TRUE(m_mgr.doTask(&task));
    // The body is still held, so this wait runs out after 20 ms and must leave the task running.
    m_mgr.waitTask(20);
    EXPECT_TRUE(m_mgr.isBusy());
    release.set(true);
    m_mgr.waitTask(ULONG_MAX);
    EXPECT_FALSE(m_mgr.isBusy());
    // waitTask() does not deliver queued signals to the recorder; this does.
    rec.waitStops(1);
}

TEST_F(TaskMgrTest, ExitWhileIdleRefusesLaterTasks)
{
    // No bound on the wait: an idle thread ends at once, but a loaded machine may not run it
    // within any fixed time.
    EXPECT_TRUE(m_mgr.exit(-1));
    // After exit() the manager reports itself busy although nothing runs, in line with doTask()
    // refusing the task below.
    EXPECT_TRUE(m_mgr.isBusy());
    ScriptTask task;
    EXPECT_FALSE(m_mgr.doTask(&task));
}

// A task that changes the document also reads it; one that does neither leaves it free.
TEST_F(TaskMgrTest, DocumentUseFollowsDocumentChangesByDefault)
{
    ScriptTask task;
    EXPECT_FALSE(task.usesDocument());
    task.scene = true;
    EXPECT_TRUE(task.usesDocument());
}

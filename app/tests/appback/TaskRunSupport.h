#pragma once

#include "PrinterTestSupport.h"

#include "back/tasks/TaskBase.h"
#include "back/TaskMgr.h"
#include "back/TextMgr.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include <climits>

// The process-wide task thread, started once: task objects live in it, so their queued
// signals are served there and nowhere else.
inline TaskMgr& taskMgr()
{
    static TaskMgr* mgr = [] {
        testApp();
        TaskMgr* m = Singleton<TaskMgr>::instance();
        m->init(nullptr);
        return m;
    }();
    return *mgr;
}

inline QString text(int id)
{
    return TextMgr::ts(TextId{id});
}

// One run of a task through the running manager, as the GUI thread sees it.
struct TaskRun : QObject
{
    QStringList events;
    QList<TaskStatus> progress;
    bool stopped = false;

    TaskRun()
    {
        TaskMgr& m = taskMgr();
        connect(&m, &TaskMgr::taskStarted, this, [this] { events << "started"; });
        connect(&m, &TaskMgr::taskUpdated, this, [this](TaskBase*, TaskStatus s) { progress << s; });
        connect(&m, &TaskMgr::taskAborted, this, [this] { events << "aborted"; });
        connect(&m, &TaskMgr::taskErrored, this, [this](TaskBase*, TaskError e) {
            events << QStringLiteral("errored %1 %2").arg(e.code).arg(e.message);
        });
        connect(&m, &TaskMgr::taskFinished, this, [this] { events << "finished"; });
        connect(&m, &TaskMgr::taskStoped, this, [this] {
            events << "stoped";
            stopped = true;
        });
    }
    bool start(TaskBase& task) { return taskMgr().doTask(&task); }
    bool wait() { return waitUntil([this] { return stopped; }, 120000); }
    // Starts the task and returns its end signals once it has stopped.
    QStringList operator()(TaskBase& task)
    {
        EXPECT_TRUE(start(task));
        EXPECT_TRUE(wait());
        return events;
    }
    QList<int> percents() const
    {
        QList<int> list;
        for (const TaskStatus& s : progress)
            list << s.percent;
        return list;
    }
};

inline QStringList endedWith(const QString& end)
{
    return {QStringLiteral("started"), end, QStringLiteral("stoped")};
}

inline QStringList erroredWith(int code, int textId)
{
    return endedWith(QStringLiteral("errored %1 %2").arg(code).arg(text(textId)));
}

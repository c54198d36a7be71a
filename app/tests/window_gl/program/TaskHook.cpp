// With STRATIVO_TEST_HOLD_TASK=1, the program of THREADS_LEFT_PROGRAM runs, once its window
// shows, a task that can be neither aborted nor stopped early and that never ends by itself,
// as a long repair holds the task thread. "test: task held" on the standard error tells the
// task runs. With STRATIVO_TEST_HOLD_TASK=board the task may not be dropped either, as one
// writing a printer's board, and ends once the file STRATIVO_TEST_RELEASE names exists.
// "test: task waited for" tells that a box waiting for the task shows (a Quit waits so).
#include "WhenWindowShows.h"

#include "back/TaskMgr.h"
#include "back/tasks/TaskBase.h"
#include "utils/Singleton.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QTimer>
#include <QSemaphore>
#include <QThread>

#include <cstdio>

namespace {

void tellHeld()
{
    std::fprintf(stderr, "test: task held\n");
    std::fflush(stderr);
}

class EndlessTask : public TaskBase
{
public:
    QString description() const override { return QStringLiteral("endless"); }
    void run() override
    {
        tellHeld();
        m_never.acquire();
    }

private:
    QSemaphore m_never;
};

class BoardTask : public TaskBase
{
public:
    QString description() const override { return QStringLiteral("board"); }
    bool mayBeDropped() const override { return false; }
    void run() override
    {
        tellHeld();
        const QString release = QString::fromLocal8Bit(qgetenv("STRATIVO_TEST_RELEASE"));
        while (!QFileInfo::exists(release))
            QThread::msleep(20);
    }
};

void tellWaitedFor()
{
    auto* watch = new QTimer(qApp);
    QObject::connect(watch, &QTimer::timeout, qApp, [watch] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box || box->objectName() != QLatin1String("taskWait") || !box->isVisible())
            return;
        watch->stop();
        std::fprintf(stderr, "test: task waited for\n");
        std::fflush(stderr);
    });
    watch->start(20);
}

void hook()
{
    if (qEnvironmentVariableIsEmpty("STRATIVO_TEST_HOLD_TASK"))
        return;
    whenWindowShows([](QMainWindow*) {
        // Never deleted: the process ends with it still running.
        if (qgetenv("STRATIVO_TEST_HOLD_TASK") == "board")
            Singleton<TaskMgr>::instance()->doTask(new BoardTask);
        else
            Singleton<TaskMgr>::instance()->doTask(new EndlessTask);
        tellWaitedFor();
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(hook)

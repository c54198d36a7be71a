// With STRATIVO_TEST_HELD_SAVE=<project>, the program of THREADS_LEFT_PROGRAM saves its document
// as that project twice once its window shows and the files of its command line are loaded,
// as a user's Save As does: the first save completes ("test: saved once" on the standard
// error), the second one is held in the flush of its new file, as on a disk that stops
// answering, for good ("test: flush held"). Every other flush goes on as usual.
#include "WhenWindowShows.h"

#include "back/GraphMgr.h"
#include "back/TaskMgr.h"
#include "back/tasks/TaskSaveFile.h"
#include "utils/Singleton.h"

#include <QByteArray>
#include <QImage>
#include <QTimer>

#include <atomic>
#include <climits>
#include <memory>
#include <cstdio>
#include <string>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::atomic<bool> s_holding{false};

void tell(const char* line)
{
    std::fprintf(stderr, "test: %s\n", line);
    std::fflush(stderr);
}

// The file `fd` is open on is a replacement of the held project.
bool isHeld(int fd)
{
    static const std::string held = qgetenv("STRATIVO_TEST_HELD_SAVE").toStdString();
    char name[PATH_MAX] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    return s_holding && !held.empty() && ::readlink(link.c_str(), name, sizeof name - 1) > 0 &&
           std::string(name).rfind(held + ".", 0) == 0;
}

void startSave(const QString& project)
{
    auto* save = new TaskSaveFile; // never deleted: the process may end with it held
    QImage thumbnail;
    save->setFileName(thumbnail, project, true);
    Singleton<TaskMgr>::instance()->doTask(save);
}

// Each step once the one before it is done: the command line's files loaded, the first save.
void saveTwice(const QString& project)
{
    auto* watch = new QTimer(qApp);
    auto saves = std::make_shared<int>(0);
    QObject::connect(watch, &QTimer::timeout, qApp, [watch, project, saves] {
        if (Singleton<TaskMgr>::instance()->isBusy() || Singleton<GraphMgr>::instance()->getModelCnt() == 0)
            return;
        if (*saves == 1) {
            tell("saved once");
            s_holding = true;
            watch->stop();
        }
        ++*saves;
        startSave(project);
    });
    watch->start(20);
}

void hook()
{
    const QString project = QString::fromLocal8Bit(qgetenv("STRATIVO_TEST_HELD_SAVE"));
    if (project.isEmpty())
        return;
    whenWindowShows([project](QMainWindow*) { saveTwice(project); });
}

} // namespace

// Takes the place of the system's flush for the whole program.
extern "C" int fsync(int fd)
{
    if (!isHeld(fd))
        return static_cast<int>(::syscall(SYS_fsync, fd));
    tell("flush held");
    for (;;)
        ::pause();
}

Q_COREAPP_STARTUP_FUNCTION(hook)

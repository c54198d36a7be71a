// With STRATIVO_TEST_HOLD_PAINT=1, the program of THREADS_LEFT_PROGRAM holds the first paint of
// its 3D view that comes once its window shows, with the view's OpenGL context current, as a
// frame of millions of faces holds the window's thread: "test: painting" on the standard error
// tells it is held. The paint goes on talking to the X server until the display is gone, so
// that the loss is found inside that paint, where the toolkit ends the process. With
// STRATIVO_TEST_HOLD_TASK the paint held is the first once the held task runs.
#include "WhenWindowShows.h"

#include "back/TaskMgr.h"
#include "view/GraphicsView.h"
#include "window/MainWindow.h"

#include <QEvent>
#include <QGLWidget>
#include <QTimer>

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <poll.h>

namespace {

class HeldPaint : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            holdUntilTheDisplayIsGone(static_cast<QGLWidget*>(watched));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static void holdUntilTheDisplayIsGone(QGLWidget* view)
    {
        view->makeCurrent();
        Display* display = glXGetCurrentDisplay();
        std::fprintf(stderr, "test: painting\n");
        std::fflush(stderr);
        // Only a broken connection ends this: the X library ends the process from here.
        for (;;) {
            if (display)
                XSync(display, False);
            ::poll(nullptr, 0, 5);
        }
    }
};

// With a task held (TaskHook.cpp), the paint is held once that task runs.
void holdNextPaint(QMainWindow* window)
{
    const bool task = !qEnvironmentVariableIsEmpty("STRATIVO_TEST_HOLD_TASK");
    auto* running = new QTimer(window);
    QObject::connect(running, &QTimer::timeout, window, [window, running, task] {
        if (task && !Singleton<TaskMgr>::instance()->isBusy())
            return;
        running->stop();
        QWidget* viewport = static_cast<MainWindow*>(window)->view()->viewport();
        viewport->installEventFilter(new HeldPaint);
        viewport->update();
    });
    running->start(20);
}

void hook()
{
    if (!qEnvironmentVariableIsEmpty("STRATIVO_TEST_HOLD_PAINT"))
        whenWindowShows(holdNextPaint);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(hook)

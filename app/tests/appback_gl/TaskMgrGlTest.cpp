/*
 * Checks that a task run by the task manager finds a current OpenGL context which is not the
 * view's but shares objects with it. The test shows a widget, hands its context to the manager,
 * lets one task make a texture, and then looks for that texture from the view's context. The task
 * records its findings in its own fields, without a lock, so the test may read them only after the
 * wait has ended.
 */
#include "back/tasks/TaskBase.h"
#include "back/TaskMgr.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGLWidget>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QWindow>

namespace {

// Makes a texture on the task thread, as tasks do for the scene.
class TextureTask : public TaskBase
{
public:
    QOpenGLContext* current = nullptr;
    bool sharesWithView = false;
    GLuint texture = 0;
    // Must be set before the task is handed over, since run() compares its own context with it.
    QOpenGLContext* view = nullptr;

    QString description() const override { return QStringLiteral("texture"); }
    void run() override
    {
        current = QOpenGLContext::currentContext();
        if (!current)
            return;
        sharesWithView = QOpenGLContext::areSharing(current, view);
        QOpenGLFunctions* gl = current->functions();
        const unsigned char pixel[4] = {255, 0, 0, 255};
        gl->glGenTextures(1, &texture);
        // A generated name becomes a texture only once it is bound; without this, glIsTexture in
        // the test would say no.
        gl->glBindTexture(GL_TEXTURE_2D, texture);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        // Completes the commands here, so the texture exists before the other context asks for it.
        gl->glFinish();
    }
};

// Pumps events for up to five seconds, as the window can become exposed only while they are
// handled. The window handle is null until the native window exists.
bool waitExposed(QWidget& widget)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (widget.windowHandle() && widget.windowHandle()->isExposed())
            return true;
    }
    return false;
}

} // namespace

TEST(TaskMgrGl, TaskThreadContextSharesObjectsWithTheView)
{
    int argc = 1;
    char name[] = "appback_gl_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QGLWidget view;
    view.resize(64, 64);
    view.show();
    ASSERT_TRUE(waitExposed(view));
    view.makeCurrent();
    ASSERT_TRUE(view.context()->isValid());
    QOpenGLContext* viewContext = view.context()->contextHandle();

    TaskMgr mgr;
    mgr.init(view.context());
    view.makeCurrent();
    TextureTask task;
    task.view = viewContext;
    ASSERT_TRUE(mgr.doTask(&task));
    mgr.waitTask(ULONG_MAX);

    ASSERT_NE(task.current, nullptr);
    EXPECT_NE(task.current, viewContext);
    EXPECT_TRUE(task.sharesWithView);
    ASSERT_NE(task.texture, 0u);
    // The view's context is still the one it drew with, and sees the task's texture.
    EXPECT_EQ(view.context()->contextHandle(), viewContext);
    view.makeCurrent();
    EXPECT_TRUE(viewContext->functions()->glIsTexture(task.texture));
    EXPECT_TRUE(mgr.exit(-1));
}

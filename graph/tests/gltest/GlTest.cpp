/*
 * Keeps one OpenGL 2.1 compatibility context alive for a whole test run. GoogleTest calls SetUp,
 * which fills the shared State, and TearDown, which empties it in reverse order. The free
 * functions work on that State, so the main context they use exists only between those two calls.
 * runInSharedContext lends a callback a second context on a worker thread and blocks until the
 * thread ends.
 */
#include "GlTest.h"

#include <QApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QThread>

#include <memory>

namespace gltest
{

namespace
{

struct State
{
    std::unique_ptr<QApplication> app;
    std::unique_ptr<QOffscreenSurface> surface;
    std::unique_ptr<QOpenGLContext> context;
};

State& state()
{
    static State s;
    return s;
}

QSurfaceFormat legacyFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    format.setAlphaBufferSize(8);
    return format;
}

std::unique_ptr<QOffscreenSurface> makeSurface()
{
    auto surface = std::make_unique<QOffscreenSurface>();
    surface->setFormat(legacyFormat());
    surface->create();
    return surface;
}

} // namespace

void GlEnvironment::SetUp()
{
    State& s = state();
    if (!QCoreApplication::instance())
    {
        // QApplication keeps references to argc and argv, so both are static to outlive it.
        static int argc = 1;
        static char name[] = "gltest";
        static char* argv[] = {name, nullptr};
        // These attributes take effect only when set before the application object is constructed.
        QCoreApplication::setAttribute(Qt::AA_UseDesktopOpenGL);
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        s.app = std::make_unique<QApplication>(argc, argv);
    }
    s.surface = makeSurface();
    ASSERT_TRUE(s.surface->isValid()) << "no offscreen surface; is an X server running?";
    s.context = std::make_unique<QOpenGLContext>();
    s.context->setFormat(legacyFormat());
    ASSERT_TRUE(s.context->create()) << "no OpenGL context";
    ASSERT_TRUE(s.context->makeCurrent(s.surface.get()));
    // The context may come with another version than requested; 2.1 becomes 21 and 3.0 becomes 30,
    // so one comparison covers both parts.
    const QSurfaceFormat actual = s.context->format();
    ASSERT_GE(actual.majorVersion() * 10 + actual.minorVersion(), 21) << "OpenGL 2.1 is required";
}

void GlEnvironment::TearDown()
{
    State& s = state();
    if (s.context)
        s.context->doneCurrent();
    s.context.reset();
    s.surface.reset();
    // Qt must go before the program's statics do, or its destructor finds them gone.
    s.app.reset();
}

QOpenGLContext* context()
{
    return state().context.get();
}

void makeCurrent()
{
    State& s = state();
    if (s.context && s.surface)
        s.context->makeCurrent(s.surface.get());
}

void runInSharedContext(const std::function<void()>& fn)
{
    // Surfaces belong to the GUI thread; the context is made on the worker itself.
    std::unique_ptr<QOffscreenSurface> surface = makeSurface();
    QOpenGLContext* share = context();
    // Written by the worker after fn returns and read after wait(), so it needs no lock; it stays
    // false when the context failed and fn was skipped.
    bool ran = false;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        QOpenGLContext shared;
        shared.setFormat(legacyFormat());
        shared.setShareContext(share);
        if (!shared.create() || !shared.makeCurrent(surface.get()))
            return;
        fn();
        shared.doneCurrent();
        ran = true;
    }));
    worker->start();
    worker->wait();
    EXPECT_TRUE(ran) << "no shared OpenGL context on the worker thread";
    makeCurrent();
}

// GoogleTest takes ownership of the environment; the result lets the header call this from a
// variable's initialiser.
bool registerEnvironment()
{
    ::testing::AddGlobalTestEnvironment(new GlEnvironment);
    return true;
}

} // namespace gltest

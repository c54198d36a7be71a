/*
 * Makes the view's context current through one replaceable function and turns the first failure
 * into a lasting loss. The member makeCurrent checks the lost flag and the thread, then leaves the
 * work to the static one, which uses the hook if one is set.
 */
#include "back/ViewContext.h"

#include <QGLContext>
#include <QGLWidget>
#include <QMutex>
#include <QOpenGLContext>
#include <QThread>
#include <QWindow>

namespace {

QMutex s_hookLock;
ViewContext::MakeCurrent s_hook; // guarded by s_hookLock

} // namespace

void ViewContext::setView(QGLWidget* view)
{
    m_view = view;
}

bool ViewContext::makeCurrent()
{
    if (m_lost)
        return false;
    // The toolkit ends the process when a context is made current on a thread it does not
    // belong to.
    if (!m_view || QThread::currentThread() != m_view->thread())
        return true;
    QGLContext* gl = m_view->context();
    QOpenGLContext* context = gl ? gl->contextHandle() : nullptr;
    // A view without a context or a window handle ends in lose() too, so the view needs its window
    // before the first call.
    QWindow* surface = m_view->windowHandle();
    if (context && surface && makeCurrent(context, surface))
        return true;
    lose();
    return false;
}

bool ViewContext::makeCurrent(QOpenGLContext* context, QSurface* surface)
{
    MakeCurrent hook;
    {
        QMutexLocker lock(&s_hookLock);
        // Copied so that the hook runs outside the lock and may itself call setMakeCurrent.
        hook = s_hook;
    }
    if (hook)
        return hook(context, surface);
    return context->makeCurrent(surface) && QOpenGLContext::currentContext() == context;
}

void ViewContext::setMakeCurrent(MakeCurrent makeCurrent)
{
    QMutexLocker lock(&s_hookLock);
    s_hook = std::move(makeCurrent);
}

void ViewContext::lose()
{
    // Set before the signal, so that a slot calling makeCurrent gets false instead of entering
    // lose() again.
    m_lost = true;
    if (QOpenGLContext* current = QOpenGLContext::currentContext())
        current->doneCurrent();
    qWarning("The 3D view's OpenGL context cannot be made current any more: the view stops drawing.");
    emit lost();
}

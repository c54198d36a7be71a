#pragma once

#include "utils/Singleton.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>

class QGLWidget;
class QOpenGLContext;
class QSurface;

// The 3D view's OpenGL context as the rest of the program reaches it. A display may take
// OpenGL away from a running program (a remote session moved, a driver reset), and the
// toolkit's painting of the view crashes on a context it cannot make current. So whatever
// draws with the view's context makes it current here first; once that fails, the context
// counts as lost for good: nothing draws with it any more, no context stays current on the
// window's thread (OpenGL calls made there then do nothing), and `lost` tells it, once.
class ViewContext : public QObject, public Singleton<ViewContext>
{
    Q_OBJECT

public:
    using MakeCurrent = std::function<bool(QOpenGLContext* context, QSurface* surface)>;

    // GUI thread. The view whose context this is; null for none.
    void setView(QGLWidget* view);
    // GUI thread. Makes the view's context current on its window; false when it is lost, also
    // from then on. Without a view true, and whatever context is current stays so.
    bool makeCurrent();
    bool isLost() const { return m_lost; }

    // Any thread: `context` current on `surface` in this thread, through the make-current in
    // force; true when it is.
    static bool makeCurrent(QOpenGLContext* context, QSurface* surface);
    // Tests only: the make-current every context of the program goes through instead of the
    // toolkit's (a display that takes OpenGL away); empty gives the toolkit's back.
    static void setMakeCurrent(MakeCurrent makeCurrent);

signals:
    void lost();

private:
    void lose();

    QPointer<QGLWidget> m_view;
    std::atomic<bool> m_lost{false};
};

#include "view/GraphicsView.h"

#include "view/GraphicsScene.h"

#include "back/GraphMgr.h"
#include "back/LoadDlgMgr.h"
#include "back/TaskMgr.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGLFormat>
#include <QGLWidget>
#include <QMimeData>
#include <QResizeEvent>
#include <QUrl>

GraphicsView::GraphicsView() : QGraphicsView(static_cast<QWidget*>(nullptr))
{
    auto* gl = new QGLWidget(QGLFormat(QGL::DoubleBuffer | QGL::DepthBuffer | QGL::SampleBuffers, 0));
    // The task thread's context shares this one's objects before anything is drawn.
    Singleton<TaskMgr>::instance()->init(gl->context());
    gl->makeCurrent();
    setViewport(gl);
    // Moves without a button are hovers the scene picks with; a scene without items would
    // otherwise never switch tracking on, and the toolkit drops such moves.
    viewport()->setMouseTracking(true);
    // The scene's first use of the document builds its shaders in this context.
    m_scene = new GraphicsScene;
    setScene(m_scene);
    // The scene is exactly the viewport: scene points are viewport pixels, and no frame
    // makes the scene larger than what shows it.
    setFrameShape(QFrame::NoFrame);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAcceptDrops(true);
}

void GraphicsView::resizeEvent(QResizeEvent* e)
{
    m_scene->setSceneRect(0, 0, e->size().width(), e->size().height());
    const QRectF r = m_scene->sceneRect();
    Singleton<GraphMgr>::instance()->setViewport(0, 0, int(r.width()), int(r.height()));
    QGraphicsView::resizeEvent(e);
}

void GraphicsView::dragEnterEvent(QDragEnterEvent* e)
{
    m_dropFiles.clear();
    QStringList paths;
    // Links that are not local files give empty paths, which no kind accepts.
    for (const QUrl& url : e->mimeData()->urls())
        paths.append(url.toLocalFile());
    m_dropFiles = Singleton<LoadDlgMgr>::instance()->getAcceptedFileList(paths);
    if (!m_dropFiles.isEmpty())
        e->acceptProposedAction();
}

void GraphicsView::dragMoveEvent(QDragMoveEvent* e)
{
    if (!m_dropFiles.isEmpty())
        e->acceptProposedAction();
}

void GraphicsView::dragLeaveEvent(QDragLeaveEvent*)
{
    m_dropFiles.clear();
}

void GraphicsView::dropEvent(QDropEvent*)
{
    if (!m_dropFiles.isEmpty())
        Singleton<LoadDlgMgr>::instance()->loadFile(m_dropFiles);
}

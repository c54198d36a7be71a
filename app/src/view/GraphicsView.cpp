#include "view/GraphicsView.h"

#include "view/GraphicsScene.h"

#include "back/GraphMgr.h"
#include "back/LoadDlgMgr.h"
#include "back/TaskMgr.h"
#include "back/TextMgr.h"
#include "back/ViewContext.h"
#include "utils/ProgramEnd.h"
#include "widgets/MainWndAid.h"
#include "widgets/PlainText.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGLFormat>
#include <QGLWidget>
#include <QMainWindow>
#include <QMimeData>
#include <QResizeEvent>
#include <QUrl>

QGLFormat GraphicsView::glFormat()
{
    return QGLFormat(QGL::DoubleBuffer | QGL::DepthBuffer | QGL::SampleBuffers, 0);
}

GraphicsView::GraphicsView() : QGraphicsView(static_cast<QWidget*>(nullptr))
{
    auto* gl = new QGLWidget(glFormat());
    // The task thread's context shares this one's objects before anything is drawn.
    Singleton<TaskMgr>::instance()->init(gl->context());
    ViewContext* context = Singleton<ViewContext>::instance();
    // Told once the window runs: the loss may be found inside a paint.
    connect(context, &ViewContext::lost, this, [this] { tellContextLost(); }, Qt::QueuedConnection);
    context->setView(gl);
    context->makeCurrent();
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

bool GraphicsView::viewportEvent(QEvent* e)
{
    // The toolkit's painting makes the context current itself and crashes where it cannot.
    if (e->type() == QEvent::Paint && !Singleton<ViewContext>::instance()->makeCurrent())
        return true;
    if (e->type() == QEvent::Leave)
        m_scene->pointerLeft();
    return QGraphicsView::viewportEvent(e);
}

void GraphicsView::tellContextLost()
{
    if (ProgramEnd::begun())
        return;
    PlainText::warning(Singleton<MainWndAid>::instance()->m_mainWnd, TextMgr::ts(TextId{37}),
                       TextMgr::ts(TextId{908}));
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

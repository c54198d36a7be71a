#include "view/GraphicsScene.h"

#include "view/CutDlgAid.h"

#include "back/GraphMgr.h"
#include "back/TaskMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "settings/ConfigMgr.h"
#include "utils/ProgramEnd.h"
#include "widgets/MainWndAid.h"
#include "widgets/PlainText.h"

#include <QGraphicsSceneMouseEvent>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QPalette>
#include <QGraphicsSceneWheelEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMessageBox>

#include <cmath>
#include <cstddef>
#include <new>

// Everything one event's rules read, taken once when the event arrives, and the scene the
// rules act on.
struct _Gesture
{
    GraphicsScene& s;
    GraphMgr& gm;
    // The scene's gesture state, which the rules change.
    bool& draggingModel;
    bool& draggingCutPlane;
    bool& addingSupport;
    bool& pressPicked;
    GScenePainter& painter;
    int ui, edit, rotate, cutDir, supportMode, towerMode;
    bool busy;      // a task runs
    bool docLocked; // the running task reads the document: nothing may change it
    int supportType;
    Qt::KeyboardModifiers mods;
    Qt::MouseButtons buttons;
    QPointF pos;  // window coordinates of the event
    QPointF last; // and of the previous mouse event

    // An event without a pointer (the pointer leaving the view) reads the state alone.
    explicit _Gesture(GraphicsScene& scene)
        : s(scene), gm(*Singleton<GraphMgr>::instance()), draggingModel(scene.m_draggingModel),
          draggingCutPlane(scene.m_draggingCutPlane), addingSupport(scene.m_addingSupport),
          pressPicked(scene.m_pressPicked), painter(scene.m_painter)
    {
        const UiStateMgr& st = *Singleton<UiStateMgr>::instance();
        ui = st.uiMode();
        edit = st.modelEditMode();
        rotate = st.modelRotateMode();
        cutDir = st.modelCutDir();
        supportMode = st.supportEditMode();
        towerMode = st.primeTowerEditMode();
        TaskMgr& tasks = *Singleton<TaskMgr>::instance();
        busy = tasks.isBusy();
        docLocked = gm.documentBusy();
        supportType = Singleton<ConfigMgr>::instance()->m_support.type;
    }

    _Gesture(GraphicsScene& scene, const QGraphicsSceneMouseEvent* e) : _Gesture(scene)
    {
        mods = e->modifiers();
        buttons = e->buttons();
        pos = s.getGLPos(e->scenePos());
        last = s.getGLPos(e->lastScenePos());
    }

    // Integer window positions truncate towards zero.
    int x() const { return static_cast<int>(pos.x()); }
    int y() const { return static_cast<int>(pos.y()); }
    int lastX() const { return static_cast<int>(last.x()); }
    int lastY() const { return static_cast<int>(last.y()); }
    float fx() const { return static_cast<float>(pos.x()); }
    float fy() const { return static_cast<float>(pos.y()); }

    bool control() const { return mods == Qt::ControlModifier; }
    bool shift() const { return mods == Qt::ShiftModifier; }
    bool left() const { return buttons == Qt::LeftButton; }
    bool middle() const { return buttons == Qt::MiddleButton; }
    bool right() const { return buttons == Qt::RightButton; }

    bool modelDragPossible() const
    {
        return ui == 0 && (edit == 0 || edit == 2 || (edit == 1 && rotate == 0));
    }
    bool freeCutLine() const { return ui == 0 && edit == 3 && cutDir == 0; }
    bool treeSupportPlacing() const { return ui == 2 && supportMode == 0 && supportType == 0; }
    bool towerPlacing() const { return ui == 4 && towerMode == 0; }
    // Models with supports cannot be lifted: Shift then slides them across the plate.
    bool lift() const
    {
        return shift() && (edit != 0 || gm.getPickedModelSupportCnt() <= 0);
    }
    support::SupportParam param() const { return s.getSupportParam(); }

    void pan() { gm.translate(x(), y(), lastX(), lastY()); }
    void orbit()
    {
        gm.yaw(static_cast<float>(pos.x() - last.x()));
        gm.pitch(static_cast<float>(last.y() - pos.y()));
    }
    void repaint() { s.redraw(); }
};

namespace
{

// One row of a gesture table: when it applies, its action runs, and unless the row goes on
// to the later rows, the table is done.
struct Rule
{
    bool (*applies)(const _Gesture&);
    void (*act)(_Gesture&);
    bool goOn;
};

// True when a row that ends the table applied.
template <std::size_t N>
bool runRules(const Rule (&rules)[N], _Gesture& g)
{
    for (const Rule& r : rules)
    {
        if (!r.applies(g))
            continue;
        r.act(g);
        if (!r.goOn)
            return true;
    }
    return false;
}

void nothing(_Gesture&) {}

// Left-button press, by user-interface mode.
const Rule s_press[] = {
    {[](const _Gesture& g) { return g.ui == 0; },
     [](_Gesture& g) { g.pressPicked = g.gm.pointPick(g.x(), g.y(), false); }, true},
    {[](const _Gesture& g) { return g.ui == 0 && g.edit == 1 && g.rotate == 1; },
     [](_Gesture& g) { g.gm.highlightPickedFacet(g.x(), g.y()); }, false},
    // Grabbing the cut plane starts a change of the document.
    {[](const _Gesture& g) { return g.ui == 0 && g.pressPicked && g.edit == 3 && !g.docLocked; },
     [](_Gesture& g) { g.draggingCutPlane = g.gm.beginDragCutPlane(g.fx(), g.fy()); }, false},
    {[](const _Gesture& g) { return g.ui == 2 && g.busy; }, nothing, false},
    {[](const _Gesture& g) {
         return g.ui == 2 && g.supportMode == 0 && !g.control() && g.supportType == 1;
     },
     [](_Gesture& g) { g.gm.addSupport(g.x(), g.y(), g.param(), false); }, false},
    {[](const _Gesture& g) { return g.ui == 2 && g.supportMode == 1 && g.control(); },
     [](_Gesture& g) { g.pressPicked = g.gm.pointPick(g.x(), g.y(), false); }, false},
    {[](const _Gesture& g) { return g.ui == 2 && g.supportMode == 1; },
     [](_Gesture& g) {
         g.gm.deleteSupport(g.x(), g.y());
         g.pressPicked = false;
     }, false},
    {[](const _Gesture& g) { return g.ui == 2 && g.supportMode == 2; },
     [](_Gesture& g) { g.pressPicked = g.gm.pointPickModel(g.x(), g.y(), false); }, false},
    {[](const _Gesture& g) { return g.ui == 4 && g.towerMode == 0; },
     [](_Gesture& g) { g.gm.setPrimeTowerPosition(g.x(), g.y()); }, false},
    {[](const _Gesture& g) { return g.ui == 4; },
     [](_Gesture& g) { g.gm.deletePrimeTower(g.x(), g.y()); }, false},
};

// A move that is no drag.
const Rule s_hover[] = {
    {[](const _Gesture& g) { return g.ui == 0 || (g.ui == 2 && g.supportMode == 1); },
     [](_Gesture& g) { g.gm.pointPick(g.x(), g.y(), true); }, false},
    {[](const _Gesture& g) { return g.ui == 2 && g.supportMode == 2; },
     [](_Gesture& g) { g.gm.pointPickModel(g.x(), g.y(), true); }, false},
    // The height under the pointer, with the line support a click would add.
    {[](const _Gesture& g) {
         return g.ui == 2 && g.supportMode == 0 && !g.busy && g.supportType != 0 && !g.control();
     },
     [](_Gesture& g) { g.gm.mouseMoveForSupport(g.x(), g.y(), g.param(), true, true); }, false},
    {[](const _Gesture& g) { return g.ui == 2 && g.supportMode == 0 && !g.busy; },
     [](_Gesture& g) { g.gm.mouseMoveForSupport(g.x(), g.y(), g.param(), true, false); }, false},
    {[](const _Gesture& g) { return g.ui == 4 && g.towerMode == 0; },
     [](_Gesture& g) { g.gm.setPreviewPrimeTowerPosition(g.x(), g.y()); }, false},
    {[](const _Gesture& g) { return g.ui == 4 && g.towerMode == 1; },
     [](_Gesture& g) { g.gm.pointPick(g.x(), g.y(), true); }, false},
};

// The pointer left the view: what the hover rows above made follow it goes, since no hover
// comes to take it away.
const Rule s_leave[] = {
    {[](const _Gesture&) { return true; }, [](_Gesture& g) { g.gm.dropHover(); }, true},
    // The line support a click would add, and the height under the pointer.
    {[](const _Gesture& g) { return g.ui == 2 && g.supportMode == 0; },
     [](_Gesture& g) {
         g.gm.resetPreviewedSupport();
         g.gm.setModelCurrentHeightColor(graph::FLOAT_MIN, 0.0f, 0.0f, 0.0f);
     }, false},
};

// A move with the drag step: a running gesture keeps every move until it ends, then new
// gestures start, then the camera. No row applies to a hover.
const Rule s_drag[] = {
    {[](const _Gesture& g) { return g.draggingModel; },
     [](_Gesture& g) { g.gm.dragPickedModel(g.x(), g.y(), g.lift()); }, false},
    {[](const _Gesture& g) { return g.painter.isDrawingCutLine(); },
     [](_Gesture& g) {
         g.painter.moveCutLine(g.pos);
         g.repaint();
     }, false},
    {[](const _Gesture& g) { return g.painter.isDrawingPickRect(); },
     [](_Gesture& g) {
         g.painter.movePickRect(g.pos);
         g.repaint();
     }, false},
    {[](const _Gesture& g) { return g.draggingCutPlane; },
     [](_Gesture& g) { g.gm.dragCutPlane(g.fx(), g.fy()); }, false},
    {[](const _Gesture& g) { return g.addingSupport; },
     [](_Gesture& g) { g.gm.dragPreviewSupport(g.x(), g.y(), g.param()); }, false},
    // Rectangle picking.
    {[](const _Gesture& g) {
         return g.control() && g.left() && (g.ui == 0 || (g.ui == 2 && g.supportMode == 1));
     },
     [](_Gesture& g) {
         g.painter.beginDrawPickRect(g.last);
         g.painter.movePickRect(g.pos);
         g.repaint();
     }, false},
    // Moving the picked models; a contour model in the scene is dragged even unpicked.
    {[](const _Gesture& g) {
         return g.left() && g.modelDragPossible() && !g.docLocked &&
                (g.gm.getPickedModelCnt() > 0 || g.gm.hasSlc());
     },
     [](_Gesture& g) {
         g.gm.setPickMode(graph::PickMode(2));
         g.gm.beginDragPickedModel(g.lastX(), g.lastY());
         g.gm.dragPickedModel(g.x(), g.y(), g.lift());
         g.draggingModel = true;
     }, false},
    // The line through which a cut plane will go.
    {[](const _Gesture& g) {
         return g.left() && g.freeCutLine() && !g.docLocked && g.gm.getPickedModelCnt() > 0;
     },
     [](_Gesture& g) {
         g.painter.beginDrawCutLine(g.last);
         g.painter.moveCutLine(g.pos);
         g.repaint();
     }, false},
    // A tree support, placed by dragging from the model that carries it.
    {[](const _Gesture& g) { return !g.busy && g.left() && g.treeSupportPlacing(); },
     [](_Gesture& g) {
         if (!g.gm.beginAddSupport(g.lastX(), g.lastY()))
             return;
         g.gm.dragPreviewSupport(g.x(), g.y(), g.param());
         g.addingSupport = true;
     }, false},
    {[](const _Gesture& g) { return g.middle(); }, [](_Gesture& g) { g.pan(); }, false},
    {[](const _Gesture& g) {
         return g.left() && !g.shift() && !g.modelDragPossible() && !g.freeCutLine() &&
                !g.treeSupportPlacing() && !g.towerPlacing();
     },
     [](_Gesture& g) { g.pan(); }, false},
    {[](const _Gesture& g) { return g.right() && g.shift(); }, [](_Gesture& g) { g.pan(); }, false},
    {[](const _Gesture& g) {
         return g.left() && g.shift() && !g.modelDragPossible() && !g.freeCutLine();
     },
     [](_Gesture& g) { g.orbit(); }, false},
    {[](const _Gesture& g) { return g.right() && !g.shift(); }, [](_Gesture& g) { g.orbit(); }, false},
};

QWidget* boxParent()
{
    return Singleton<MainWndAid>::instance()->m_mainWnd;
}

} // namespace

GraphicsScene::GraphicsScene() : QGraphicsScene(nullptr)
{
    connect(Singleton<GraphMgr>::instance(), &GraphMgr::sceneUpdated, this,
            [this] { redraw(); });
}

void GraphicsScene::redraw()
{
    m_frame.markStale();
    update();
}

QPointF GraphicsScene::getGLPos(const QPointF& scenePos) const
{
    return QPointF(scenePos.x(), sceneRect().height() - scenePos.y());
}

support::SupportParam GraphicsScene::getSupportParam() const
{
    return toSupportParam(Singleton<ConfigMgr>::instance()->m_support);
}

void GraphicsScene::mousePressEvent(QGraphicsSceneMouseEvent* e)
{
    QGraphicsScene::mousePressEvent(e);
    if (e->isAccepted())
        return;
    // A press on the view itself ends typing in an overlay field, so that the single-key
    // tool shortcuts reach the tools again.
    setFocusItem(nullptr);
    if (e->button() != Qt::LeftButton)
        return;
    _Gesture g(*this, e);
    g.gm.setPickMode(graph::PickMode(g.control() ? 1 : 0));
    runRules(s_press, g);
}

void GraphicsScene::mouseMoveEvent(QGraphicsSceneMouseEvent* e)
{
    QGraphicsScene::mouseMoveEvent(e);
    if (!e->isAccepted() && doDrag(e))
        return;
    _Gesture g(*this, e);
    runRules(s_hover, g);
}

bool GraphicsScene::doDrag(QGraphicsSceneMouseEvent* e)
{
    _Gesture g(*this, e);
    return runRules(s_drag, g);
}

void GraphicsScene::releaseClearsSelection(const _Gesture& g, bool moved)
{
    if (m_pressPicked || moved)
        return;
    if (g.ui == 0 && !g.control())
        g.gm.clearPickedModel();
    if (g.ui == 2 && g.supportMode == 2)
        g.gm.clearPickedModel();
    if (g.ui == 2 && !g.control())
        g.gm.clearPickedSupports();
}

void GraphicsScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* e)
{
    QGraphicsScene::mouseReleaseEvent(e);
    if (e->isAccepted())
        return;
    // Any movement at all makes the click a drag.
    const QPointF down = e->buttonDownScenePos(e->button());
    const bool moved = std::abs(e->scenePos().x() - down.x()) > 1e-12 ||
                       std::abs(e->scenePos().y() - down.y()) > 1e-12;
    if (e->button() == Qt::LeftButton)
        endGestures(e, moved);
    // While a button was held, what lies under the pointer was not looked for: once the last
    // is let go after a drag, the view shows what the pointer resting there shows (the rings
    // around the turned models, the ring or model under it).
    if (moved && e->buttons() == Qt::NoButton)
    {
        _Gesture g(*this, e);
        runRules(s_hover, g);
    }
}

void GraphicsScene::endGestures(QGraphicsSceneMouseEvent* e, bool moved)
{
    _Gesture g(*this, e);
    releaseClearsSelection(g, moved);
    // Each gesture ends on its own; more than one may run.
    if (m_draggingModel)
    {
        g.gm.endDragPickedModel();
        m_draggingModel = false;
    }
    if (m_painter.isDrawingCutLine() && m_painter.endDrawCutLine())
    {
        const QPointF a = m_painter.cutStart();
        const QPointF b = m_painter.cutEnd();
        g.gm.addCutPlane(float(a.x()), float(a.y()), float(b.x()), float(b.y()));
        Singleton<CutDlgAid>::instance()->setReadyDrawPlane(true);
        redraw();
    }
    if (m_painter.isDrawingPickRect() && m_painter.endDrawPickRect())
    {
        const QPointF a = m_painter.rectStart();
        const QPointF b = m_painter.rectEnd();
        g.gm.rectanglePick(int(a.x()), int(a.y()), int(b.x()), int(b.y()));
        redraw();
    }
    if (m_draggingCutPlane)
    {
        g.gm.endDragCutPlane();
        m_draggingCutPlane = false;
    }
    if (m_addingSupport)
    {
        g.gm.endAddSupport(g.x(), g.y(), getSupportParam());
        m_addingSupport = false;
    }
}

void GraphicsScene::pointerLeft()
{
    // The window closing at the end takes the pointer away too; the document is being let go
    // then. A drag keeps what it shows until it ends.
    if (ProgramEnd::begun())
        return;
    if (m_draggingModel || m_draggingCutPlane || m_addingSupport || m_painter.isDrawingCutLine() ||
        m_painter.isDrawingPickRect())
        return;
    _Gesture g(*this);
    runRules(s_leave, g);
}

void GraphicsScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* e)
{
    // The base handler treats the second click as a press, so the press rules run first.
    QGraphicsScene::mouseDoubleClickEvent(e);
    if (e->isAccepted() || e->button() != Qt::LeftButton)
        return;
    _Gesture g(*this, e);
    if (g.ui == 0 && g.edit == 1 && g.rotate == 1)
    {
        bool hasSupports = false;
        g.gm.snapModel(g.x(), g.y(), hasSupports);
        if (hasSupports)
            PlainText::warning(boxParent(), TextMgr::ts(TextId{37}), TextMgr::ts(TextId{600}),
                               QMessageBox::Ok);
    }
    else if (g.ui == 0 && g.edit == 3 && g.gm.getPickedModelCnt() > 0)
    {
        Singleton<CutDlgAid>::instance()->processStartCut();
    }
    // A double click on a model never turns the view.
    if (!(m_pressPicked && g.ui == 0))
        g.gm.setViewMode(g.x(), g.y());
}

void GraphicsScene::wheelEvent(QGraphicsSceneWheelEvent* e)
{
    QGraphicsScene::wheelEvent(e);
    if (e->orientation() == Qt::Vertical && !e->isAccepted())
    {
        // One notch (delta 120) zooms by 1.1, in the precision the camera has always used.
        const float steps = static_cast<float>(e->delta()) / 120.0f;
        const float factor = static_cast<float>(std::pow(static_cast<double>(1.1f), steps));
        const QPointF pos = getGLPos(e->scenePos());
        Singleton<GraphMgr>::instance()->mouseScale(int(pos.x()), int(pos.y()), factor);
    }
    e->accept();
}

void GraphicsScene::keyPressEvent(QKeyEvent* e)
{
    // Holding Control switches the support hover to height only: drop the stale preview.
    if (e->key() == Qt::Key_Control)
        Singleton<GraphMgr>::instance()->resetPreviewedSupport();
    QGraphicsScene::keyPressEvent(e);
}

void GraphicsScene::focusOutEvent(QFocusEvent*)
{
    GraphMgr& gm = *Singleton<GraphMgr>::instance();
    if (m_draggingModel)
    {
        gm.endDragPickedModel();
        m_draggingModel = false;
    }
    const bool overlay = m_painter.isDrawingCutLine() || m_painter.isDrawingPickRect();
    if (m_painter.isDrawingCutLine())
        m_painter.endDrawCutLine();
    if (m_painter.isDrawingPickRect())
        m_painter.endDrawPickRect();
    if (m_draggingCutPlane)
    {
        gm.endDragCutPlane();
        m_draggingCutPlane = false;
    }
    // A support half placed is dropped: committing it at some later release would add a
    // support the user never finished placing.
    if (m_addingSupport)
    {
        gm.resetPreviewedSupport();
        m_addingSupport = false;
    }
    if (overlay)
        redraw();
}

void GraphicsScene::drawBackground(QPainter* p, const QRectF& r)
{
    // A frame of a large scene takes seconds in software, and the end's bound counts them: once
    // the end has begun, whatever asks for a repaint (a box over the view, a task's report)
    // gets a plain view.
    if (ProgramEnd::begun())
    {
        p->fillRect(r, QGuiApplication::palette().color(QPalette::Window));
        return;
    }
    const QPaintDevice& device = *p->device();
    const QSize pixels = QSize(device.width(), device.height()) * device.devicePixelRatioF();
    if (m_frame.holds(pixels))
    {
        m_frame.draw(p);
        return;
    }
    GraphMgr& gm = *Singleton<GraphMgr>::instance();
    try
    {
        ++m_documentFrames;
        gm.render();
        m_frame.keep(p, pixels);
    }
    catch (const std::bad_alloc&)
    {
        gm.removeUnrenderableModel();
        PlainText::critical(boxParent(), TextMgr::ts(TextId{10}), TextMgr::ts(TextId{562}),
                            QMessageBox::Ok);
    }
}

void GraphicsScene::drawForeground(QPainter* p, const QRectF& r)
{
    m_painter.draw(p, r);
}

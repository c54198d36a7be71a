#pragma once

#include "view/GScenePainter.h"
#include "view/ViewFrame.h"

#include "SupportParam.h"

#include <QGraphicsScene>
#include <QPointF>

struct _Gesture;

// The scene of the 3D view, without items: its background is the document, its foreground
// the overlay painter, and it turns mouse, wheel, key and focus events into calls of the
// document facade. Positions handed on are window pixels with the origin at the bottom
// left. What a gesture does depends on the shared user-interface state; the rules are
// tables in the source, tried in order.
//
// While a task reads the document, nothing here starts a change of it (a model drag, a cut
// line, a cut-plane drag, support editing); the camera, hover and picks go on.
class GraphicsScene : public QGraphicsScene
{
    Q_OBJECT

public:
    GraphicsScene();

    // Scene point (y down) to window point (origin at the bottom left).
    QPointF getGLPos(const QPointF& scenePos) const;
    // The support generator's settings from the stored support options.
    support::SupportParam getSupportParam() const;
    // Frames in which the document was drawn whole, since the scene was made; a repaint for
    // the panels over the view alone puts the last such frame back.
    long documentFrames() const { return m_documentFrames; }
    // The document, the camera or the view changed: the next paint draws the document whole.
    void redraw();
    // The pointer left the view: what follows it (a hover highlight, the prime tower's ghost,
    // the support a click would add) goes with it; a drag keeps what it shows.
    void pointerLeft();

protected:
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* e) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* e) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* e) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* e) override;
    void wheelEvent(QGraphicsSceneWheelEvent* e) override;
    void drawBackground(QPainter* p, const QRectF& r) override;
    void drawForeground(QPainter* p, const QRectF& r) override;

    // One drag step of a move with or without buttons; false when the move is a hover.
    bool doDrag(QGraphicsSceneMouseEvent* e);

private:
    friend struct _Gesture;

    void hover(_Gesture& g);
    void releaseClearsSelection(const _Gesture& g, bool moved);
    // A left release ends every gesture that runs.
    void endGestures(QGraphicsSceneMouseEvent* e, bool moved);

    bool m_draggingModel = false;
    bool m_draggingCutPlane = false;
    bool m_addingSupport = false;
    bool m_pressPicked = false;
    GScenePainter m_painter;
    ViewFrame m_frame;
    long m_documentFrames = 0;
};

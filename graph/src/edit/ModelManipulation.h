#pragma once

#include "AxisArrow.h"
#include "GraphTypes.h"
#include "RotateCircle.h"
#include "ScaleBox.h"
#include "TextInfo.h"
#include "base/AABB.h"
#include "base/Vector2.h"
#include "base/Vector3.h"

namespace graph
{

class Scene;
class MoveCommand;
class RotateCommand;
class ScaleCommand;

// Turns a mouse drag in the view into a move, a turn or a uniform scaling of the picked
// models, shows the gizmo of the dragging mode and the dimension texts beside it, and
// leaves one undoable command per drag. The command is applied live while the pointer
// moves and recorded once at the end, so that one undo takes the whole drag back.
// Without a dragging mode it draws nothing and takes no clicks.
class ModelManipulation
{
public:
    explicit ModelManipulation(Scene* scene = nullptr);
    ModelManipulation(const ModelManipulation&) = delete;
    ModelManipulation& operator=(const ModelManipulation&) = delete;
    // A drag still running is taken back: its command was never recorded.
    virtual ~ModelManipulation();

    // A drag still running is recorded before the mode changes.
    void setDraggingMode(const DraggingMode& mode);
    DraggingMode getDraggingMode() const { return m_draggingMode; }
    // Pointer positions are window pixels, origin at the lower left.
    void beginDrag(const cwmesh::Vector2& p);
    // `vertical` moves along Z; it matters to moves only.
    void drag(const cwmesh::Vector2& p, bool vertical);
    void endDrag();
    // Places the rings again around the selection after an undo or a redo.
    void update();

    virtual void render();
    void beginRender() {}
    void endRender() {}
    // The ring under the window point: 0 none, 1 X, 2 Y, 4 Z. It becomes the ring a
    // following rotate drag turns about.
    virtual int pickRotateAxis(const cwmesh::Vector2& p);
    // The pointer left the view: no ring lies under it.
    void dropRotateAxis() { m_rotateCircle.dropRotateAxis(); }
    // Whether the rings changed and must be drawn again.
    virtual bool needRereaderRotateCircle();
    virtual void showRotateCircle();
    virtual void hideRotateCircle();
    bool isRotateCircleShown() const { return m_rotateCircle.isShown(); }
    void beginArc(const cwmesh::Vector2& p);
    void updateArc(const cwmesh::Vector2& p);
    void endArc();

    // The scene that draws the gizmo; it sets and clears this itself.
    void setScene(Scene* scene) { m_mainScene = scene; }
    Scene* scene() const { return m_mainScene; }

    const AxisArrow& axisArrow() const { return m_axisArrow; }
    const RotateCircle& rotateCircle() const { return m_rotateCircle; }
    const ScaleBox& scaleBox() const { return m_scaleBox; }
    bool isDragging() const { return m_moveCommand || m_rotateCommand || m_scaleCommand; }

    // The dimension texts; empty outside a drag.
    TextInfo m_textX;
    TextInfo m_textY;
    TextInfo m_textZ;

protected:
    Scene* m_mainScene = nullptr;
    DraggingMode m_draggingMode = DM_NONE;

private:
    // The selection's box with supports, lifted to where the top level draws it.
    cwmesh::AABB layeredAABB() const;
    cwmesh::Vector3 get3DPositionOnXYPlane(const cwmesh::Vector2& p) const;
    cwmesh::Vector3 get3DPositionOnXZPlane(const cwmesh::Vector2& p) const;
    cwmesh::Vector2 windowPoint(const cwmesh::Vector3& p) const;
    Scene* viewScene() const;

    void beginTranslating(const cwmesh::Vector2& p);
    void dragTranslating(const cwmesh::Vector2& p, bool vertical);
    void endTranslating();
    void updateTranslateText(const cwmesh::Vector3& d);
    void beginRotating(const cwmesh::Vector2& p);
    void dragRotating(const cwmesh::Vector2& p);
    void endRotating();
    void updateRotateText(const cwmesh::Vector3& anchor, float angle);
    void beginScaling();
    void dragScaling(const cwmesh::Vector2& p);
    void endScaling();
    void updateScalingText();
    void clearDragText();
    void setText(TextInfo& text, const cwmesh::Vector3& anchor, const QString& value, const float* colour) const;

    AxisArrow m_axisArrow;
    RotateCircle m_rotateCircle;
    ScaleBox m_scaleBox;
    cwmesh::Vector2 m_lastMousePos;
    MoveCommand* m_moveCommand = nullptr;
    RotateCommand* m_rotateCommand = nullptr;
    ScaleCommand* m_scaleCommand = nullptr;
    cwmesh::Vector3 m_startPos;
    cwmesh::Vector3 m_currentPos;
    bool m_zCaptured = false;
    double m_beginAngle = 0.0;
    // The whole offset of the move so far. Vertical steps add to it by the pointer's
    // screen direction, so that the models follow the pointer from any camera.
    cwmesh::Vector3 m_offset;
};

} // namespace graph

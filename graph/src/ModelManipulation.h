#pragma once

#include "GraphTypes.h"
#include "base/Vector2.h"

namespace graph
{

class Scene;

// The drag gizmo of the edit manager. Without a dragging mode it draws nothing and takes
// no clicks; the dragging modes bring its arrows, ring and box.
class ModelManipulation
{
public:
    virtual ~ModelManipulation() = default;

    DraggingMode getDraggingMode() const { return m_draggingMode; }

    virtual void render() {}
    // The axis of the rotation ring under the window point, 0 for none.
    virtual int pickRotateAxis(const cwmesh::Vector2&) { return 0; }
    // Whether the ring's highlight changed and it must be drawn again.
    virtual bool needRereaderRotateCircle() { return false; }
    virtual void showRotateCircle() {}
    virtual void hideRotateCircle() {}
    // The scene that draws the gizmo; it sets and clears this itself.
    void setScene(Scene* scene) { m_scene = scene; }
    Scene* scene() const { return m_scene; }

protected:
    DraggingMode m_draggingMode = DM_NONE;
    Scene* m_scene = nullptr;
};

} // namespace graph

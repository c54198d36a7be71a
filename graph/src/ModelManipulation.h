#pragma once

#include "GraphTypes.h"

namespace graph
{

class Scene;

// The drag gizmo of the edit manager. Only the part the display colours read lives here
// so far; the gizmo's own operations join it with the editing layer.
class ModelManipulation
{
public:
    virtual ~ModelManipulation() = default;

    DraggingMode getDraggingMode() const { return m_draggingMode; }
    // The scene that draws the gizmo; it sets and clears this itself.
    void setScene(Scene* scene) { m_scene = scene; }
    Scene* scene() const { return m_scene; }

protected:
    DraggingMode m_draggingMode = DM_NONE;
    Scene* m_scene = nullptr;
};

} // namespace graph

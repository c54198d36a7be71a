#pragma once

#include "GraphTypes.h"

namespace graph
{

// The drag gizmo of the edit manager. Only the part the display colours read lives here
// so far; the gizmo's own operations join it with the editing layer.
class ModelManipulation
{
public:
    virtual ~ModelManipulation() = default;

    DraggingMode getDraggingMode() const { return m_draggingMode; }

protected:
    DraggingMode m_draggingMode = DM_NONE;
};

} // namespace graph

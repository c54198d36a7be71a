#pragma once

#include "GraphTypes.h"

namespace graph
{

// Root of everything the scene holds and draws: visibility, unsaved-change and
// attachment flags, and the hover and picked marks of the selection.
class Object
{
public:
    Object() = default;
    // A copy starts as a new object: the flags describe this instance, not its data.
    Object(const Object&) {}
    Object& operator=(const Object&) { return *this; }
    virtual ~Object() = default;

    virtual bool isVisible() const;
    virtual void show();
    virtual void hide();
    virtual int status() const;
    virtual void resetStatus(int s);
    virtual void setStatus(RenderStatus bit);
    virtual void unsetStatus(RenderStatus bit);
    virtual bool isDirty() const;
    virtual void clearDirtyFlag();
    virtual void setDirtyFlag();
    virtual bool isAttached() const;
    virtual void setAttachFlag(bool attached);
    virtual void enableHighlight(bool highlight);
    virtual bool isHighlightEnabled() const;
    // Hooks for the kinds: a redraw is needed; the unsaved-change state changed.
    virtual void needUpdate();
    virtual void needResave();

protected:
    bool m_visible = true;
    bool m_dirty = false;
    bool m_attached = false;
    bool m_highlight = true;
    int m_status = RS_NORMAL;
};

} // namespace graph

/*
 * Holds the state flags and reports changes through two hooks, needUpdate and needResave, which do
 * nothing here and are meant for overriding. The setters return early when nothing changes, so
 * repeated calls cause no extra redraws.
 */
#include "Object.h"

namespace graph
{

bool Object::isVisible() const
{
    return m_visible;
}

void Object::show()
{
    if (m_visible)
        return;
    // The hook runs before the flag changes, so an override that reads the visibility here still
    // sees the old value.
    needUpdate();
    m_visible = true;
}

void Object::hide()
{
    if (!m_visible)
        return;
    needUpdate();
    m_visible = false;
}

int Object::status() const
{
    return m_status;
}

void Object::resetStatus(int s)
{
    if (m_status == s)
        return;
    // Replaces the whole mask, whereas setStatus and unsetStatus leave the other bits alone.
    m_status = s;
    needUpdate();
}

void Object::setStatus(RenderStatus bit)
{
    if (m_status & bit)
        return;
    m_status |= bit;
    needUpdate();
}

void Object::unsetStatus(RenderStatus bit)
{
    if (!(m_status & bit))
        return;
    m_status &= ~bit;
    needUpdate();
}

bool Object::isDirty() const
{
    return m_dirty;
}

void Object::clearDirtyFlag()
{
    m_dirty = false;
}

void Object::setDirtyFlag()
{
    if (m_dirty)
        return;
    m_dirty = true;
    needResave();
}

bool Object::isAttached() const
{
    return m_attached;
}

void Object::setAttachFlag(bool attached)
{
    if (m_attached == attached)
        return;
    m_attached = attached;
    needResave();
    needUpdate();
}

void Object::enableHighlight(bool highlight)
{
    if (m_highlight == highlight)
        return;
    m_highlight = highlight;
    needUpdate();
}

bool Object::isHighlightEnabled() const
{
    return m_highlight;
}

void Object::needUpdate() {}

void Object::needResave() {}

} // namespace graph

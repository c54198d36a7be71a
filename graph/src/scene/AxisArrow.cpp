/*
 * Shows a signed extent per axis as up to three coloured arrows from one point. The array holds
 * the positive and negative arrow of each axis side by side, at 2 * axis and 2 * axis + 1.
 * setExtents only marks the arrows outdated, and the next visible render works out which to show
 * and how long they are.
 */
#include "AxisArrow.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace graph
{

AxisArrow::AxisArrow(const cwmesh::Vector3& extents, const cwmesh::Vector3& position)
    : position(position), extents(extents), m_arrows{Arrow(1), Arrow(1), Arrow(1), Arrow(1), Arrow(1), Arrow(1)}
{
    initArrows();
}

void AxisArrow::initArrows()
{
    // An arrow points along +Z, so 90 degrees about Y turns it to +X and -90 about X turns it to
    // +Y. The order must match Direction.
    static const cwmesh::Vector3 turns[6] = {{0, 90, 0}, {0, -90, 0}, {-90, 0, 0}, {90, 0, 0}, {0, 0, 0}, {180, 0, 0}};
    for (int i = 0; i < 6; ++i)
    {
        std::copy(m_axisColors[i / 2], m_axisColors[i / 2] + 4, m_arrows[i].color);
        m_arrows[i].rotations = turns[i];
    }
}

void AxisArrow::setExtents(const cwmesh::Vector3& e)
{
    extents = e;
    // Assigning the public `extents` directly does not set this flag, so the arrows would keep
    // their old lengths.
    m_arrowsOutdated = true;
}

void AxisArrow::updateArrows()
{
    for (Arrow& a : m_arrows)
        a.visible = false;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float e = extents[axis];
        // Extents of (10, -5, 0) show +X with length 10 and -Y with length 5, and nothing for Z.
        Arrow* shown = e > 0.001f ? &m_arrows[2 * axis] : e < -0.001f ? &m_arrows[2 * axis + 1] : nullptr;
        if (!shown)
            continue;
        shown->visible = true;
        shown->length = std::fabs(e);
    }
}

void AxisArrow::beginRender()
{
    glPushMatrix();
    // The line and current bits also save the line width and colour, which each arrow changes and
    // does not restore.
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
    glLineWidth(2.0f);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glTranslatef(position.x, position.y, position.z);
}

void AxisArrow::endRender()
{
    glPopAttrib();
    glPopMatrix();
}

void AxisArrow::render()
{
    if (!visible)
        return;
    if (m_arrowsOutdated)
    {
        updateArrows();
        m_arrowsOutdated = false;
    }
    beginRender();
    for (Arrow& a : m_arrows)
        a.render();
    endRender();
}

} // namespace graph

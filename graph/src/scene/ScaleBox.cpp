/*
 * Draws the twelve edges of m_aabb as white GL lines, with render bracketing the drawing by
 * beginRender and endRender so that the caller's line, colour and enable state and current matrix
 * come back.
 */
#include "ScaleBox.h"

#include <GL/gl.h>

#include <initializer_list>

namespace graph
{

void ScaleBox::beginRender()
{
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
    glPushMatrix();
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glLineWidth(2.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
}

void ScaleBox::endRender()
{
    glPopMatrix();
    glPopAttrib();
}

void ScaleBox::render()
{
    if (!m_visible)
        return;
    beginRender();
    const cwmesh::Vector3& a = m_aabb.min;
    const cwmesh::Vector3& b = m_aabb.max;
    // The four corners of a rectangle in the XY plane, in order around it.
    const float corners[4][2] = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}};
    glBegin(GL_LINES);
    // Each turn adds one bottom edge, one top edge and the upright at corner i; % 4 joins corner 3
    // to corner 0.
    for (int i = 0; i < 4; ++i)
    {
        const float* p = corners[i];
        const float* q = corners[(i + 1) % 4];
        for (float z : {a.z, b.z})
        {
            glVertex3f(p[0], p[1], z);
            glVertex3f(q[0], q[1], z);
        }
        glVertex3f(p[0], p[1], a.z);
        glVertex3f(p[0], p[1], b.z);
    }
    glEnd();
    endRender();
}

} // namespace graph

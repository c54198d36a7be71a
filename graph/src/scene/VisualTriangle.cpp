/*
 * Draws the triangle's edges as a red line loop in immediate-mode OpenGL, inside a saved matrix
 * and attribute state so the caller's settings survive.
 */
#include "VisualTriangle.h"

#include <GL/gl.h>

namespace graph
{

void VisualTriangle::setTriangle(const cwmesh::Triangle& t)
{
    normal = t.normal;
    for (int i = 0; i < 3; ++i)
        v[i] = t.v[i];
}

void VisualTriangle::setTriangle(const cwmesh::Vector3& a, const cwmesh::Vector3& b, const cwmesh::Vector3& c)
{
    v[0] = a;
    v[1] = b;
    v[2] = c;
    // Needs the three new corners already stored.
    calculateNormal();
}

void VisualTriangle::beginRender()
{
    glPushMatrix();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_LIGHTING);
    glLineWidth(1.5f);
}

void VisualTriangle::endRender()
{
    // Call once per beginRender(), or the GL stacks go out of balance.
    glPopAttrib();
    glPopMatrix();
}

void VisualTriangle::render()
{
    if (!visible)
        return;
    beginRender();
    glColor3f(1.0f, 0.0f, 0.0f);
    glBegin(GL_LINE_LOOP);
    for (const cwmesh::Vector3& p : v)
        glVertex3f(p.x, p.y, p.z);
    glEnd();
    endRender();
}

} // namespace graph

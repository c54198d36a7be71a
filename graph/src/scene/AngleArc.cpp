/*
 * Draws an angle as two spokes from a common origin, one along local +X and one turned by the
 * angle about local Z, joined by an arc. The setters note a noticeable change, and render places
 * the marker by its position and rotations. beginRender and endRender must be called in pairs,
 * because they push and pop the matrix and attribute stacks.
 */
#include "AngleArc.h"

#include "base/Maths.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace graph
{

namespace
{

// The arc keeps a fixed radius whatever the spokes' length.
constexpr double arcRadius = 5.0;
// Two degrees per segment, so a 90 degree arc takes 45 of them.
constexpr double arcStep = M_PI / 90.0;

} // namespace

AngleShape::AngleShape(float radius, float degree) : m_radius(radius), m_degree(degree) {}

// The negated test also catches NaN, which a test for radius <= 0 would let through.
void AngleShape::setRadius(float radius)
{
    // Kept in release builds too: a zero radius would draw nothing and hide the mistake.
    if (!(radius > 0.0f))
    {
        std::fprintf(stderr, "src/AngleArc:%d: Assertion `radius > 0' failed.\n", __LINE__);
        std::abort();
    }
    if (std::fabs(radius - m_radius) > 0.001)
        m_changed = true;
    m_radius = radius;
}

void AngleShape::setDegree(float degree)
{
    // A smaller difference is still stored below, but does not raise the changed flag.
    if (std::fabs(degree - m_degree) > 0.001)
        m_changed = true;
    m_degree = degree;
}

// Zero is one end of the range and the angle the other: 90 gives 0 to 90, and -30 gives -30 to 0.
// render can therefore step upwards for both signs.
void AngleShape::arcRange(double degree, double& from, double& to)
{
    const double a = degree * (M_PI / 180.0);
    const bool negative = a <= 0.001;
    from = (negative ? a : 0.0) * 180.0 / M_PI;
    to = (negative ? 0.0 : a) * 180.0 / M_PI;
}

void AngleShape::beginRender()
{
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
    glPushMatrix();
    // Without the depth test the marker shows through whatever was drawn before it.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glLineWidth(3.0f);
    glColor4fv(color);
    glTranslatef(position.x, position.y, position.z);
    glRotatef(rotations.x, 1, 0, 0);
    glRotatef(rotations.y, 0, 1, 0);
    glRotatef(rotations.z, 0, 0, 1);
}

void AngleShape::endRender()
{
    glPopMatrix();
    glPopAttrib();
}

void AngleShape::render()
{
    if (!visible)
        return;
    beginRender();
    const double a = m_degree * (M_PI / 180.0);
    glBegin(GL_LINES);
    glVertex3d(0, 0, 0);
    glVertex3d(m_radius, 0, 0);
    glVertex3d(0, 0, 0);
    glVertex3d(m_radius * std::cos(a), m_radius * std::sin(a), 0);
    glEnd();
    double from = 0.0, to = 0.0;
    arcRange(m_degree, from, to);
    from *= M_PI / 180.0;
    to *= M_PI / 180.0;
    glBegin(GL_LINE_STRIP);
    for (double t = from; t < to; t += arcStep)
        glVertex3d(arcRadius * std::cos(t), arcRadius * std::sin(t), 0);
    // The loop stops short of the end, so the exact end point is added: 45 degrees gives points at
    // 0, 2, up to 44, then 45.
    glVertex3d(arcRadius * std::cos(to), arcRadius * std::sin(to), 0);
    glEnd();
    endRender();
}

} // namespace graph

/*
 * Runs the rotation handle: three rings about X, Y and Z around one position, and an arc showing
 * the angle swept in a drag. pointPick chooses the active axis, on which the angle queries, the
 * colours and the arc's plane depend. A drag then fixes its start with setBeginAngleArc and
 * follows the mouse with setEndAngleArc, which keeps the angle continuous from one call to the
 * next. Changes raise m_needRerender, and a finished render clears it.
 */
#include "RotateCircle.h"

#include "PublicFunc.h"

#include <GL/gl.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace graph
{

namespace
{

// Changes of radius or size up to this much are ignored, and the angle comparisons use it as
// tolerance in degrees.
constexpr float level = 0.001f;

// The pure colour marks the active ring and the pale one the others. The arc's turn about Z is not
// kept here because it carries the start angle of the drag.
struct RingLook
{
    cwmesh::Vector3 orientation;
    float pure[4];
    float pale[4];
    // The arc's turns about X and Y that lay it into the ring's plane.
    float arcX;
    float arcY;
};

// X, Y and Z ring in bit order. The X ring lies in the YZ plane, the Y ring in the XZ plane.
const RingLook looks[3] = {
    {{0.0f, -90.0f, 0.0f}, {1, 0, 0, 1}, {1, 0.3f, 0.3f, 1}, 0.0f, -90.0f},
    {{-90.0f, 0.0f, 0.0f}, {0, 1, 0, 1}, {0.3f, 1, 0.3f, 1}, -90.0f, 0.0f},
    {{0.0f, 0.0f, 0.0f}, {0, 0, 1, 1}, {0.3f, 0.3f, 1, 1}, 0.0f, 0.0f},
};

const float white[4] = {1, 1, 1, 1};

int lookIndex(std::int32_t axis)
{
    // Matches single axes only: NONE or a combination of bits gives -1.
    return axis == RotateCircle::X ? 0 : axis == RotateCircle::Y ? 1 : axis == RotateCircle::Z ? 2 : -1;
}

} // namespace

RotateCircle::RotateCircle(float radius)
    : m_radius(radius),
      m_angleArc(radius, 0.0f),
      m_circleX(radius, 0.5f),
      m_circleY(radius, 0.5f),
      m_circleZ(radius, 0.5f)
{
    initRotateAxis();
    for (Circle* c : {&m_circleX, &m_circleY, &m_circleZ})
        c->visible = false;
}

void RotateCircle::initRotateAxis()
{
    Circle* rings[3] = {&m_circleX, &m_circleY, &m_circleZ};
    for (int i = 0; i < 3; ++i)
    {
        rings[i]->rotation = looks[i].orientation;
        std::copy(looks[i].pure, looks[i].pure + 4, rings[i]->color);
    }
    m_angleArc.visible = false;
}

const Circle& RotateCircle::circle(Axis axis) const
{
    return axis == X ? m_circleX : axis == Y ? m_circleY : m_circleZ;
}

Circle* RotateCircle::activeCircle()
{
    switch (m_rotateAxis)
    {
    case X:
        return &m_circleX;
    case Y:
        return &m_circleY;
    case Z:
        return &m_circleZ;
    default:
        return nullptr;
    }
}

void RotateCircle::show(int flags)
{
    // Zero stands for all three rings. Otherwise the flags are the complete new state, so show(X)
    // also hides Y and Z.
    m_circleX.visible = flags == 0 || (flags & X) != 0;
    m_circleY.visible = flags == 0 || (flags & Y) != 0;
    m_circleZ.visible = flags == 0 || (flags & Z) != 0;
    m_needRerender = true;
}

void RotateCircle::hide()
{
    m_circleX.visible = m_circleY.visible = m_circleZ.visible = false;
    m_angleArc.visible = false;
    m_needRerender = true;
}

bool RotateCircle::isShown() const
{
    return m_circleX.visible || m_circleY.visible || m_circleZ.visible;
}

void RotateCircle::setPosition(const cwmesh::Vector3& position)
{
    m_position = position;
    m_needRerender = true;
}

void RotateCircle::setRadius(float radius)
{
    if (std::fabs(radius - m_radius) <= level)
        return;
    m_radius = radius;
    for (Circle* c : {&m_circleX, &m_circleY, &m_circleZ})
        c->setRadius(radius);
    m_angleArc.setRadius(radius);
    m_needRerender = true;
}

void RotateCircle::setSize(float size)
{
    if (std::fabs(size - m_size) <= level)
        return;
    m_size = size;
    // Only the rings take the new size; the arc keeps its own.
    for (Circle* c : {&m_circleX, &m_circleY, &m_circleZ})
        c->setSize(size);
    m_needRerender = true;
}

std::int32_t RotateCircle::pointPick(const cwmesh::Vector2& point, const cwmesh::Matrix4& view,
                                     const double* projection, const int* viewport)
{
    if (!isShown())
        return NONE;
    cwmesh::Matrix4 toCentre;
    toCentre.setTrans(m_position);
    // Moving the view by the position puts the ray into the rings' own frame, where they are
    // centred on the origin.
    const cwmesh::Ray ray = PublicFunc::getRay(point, view * toCentre, viewport, projection);
    float nearest = FLT_MAX;
    std::int32_t answer = NONE;
    const std::pair<Circle*, std::int32_t> rings[3] = {{&m_circleX, X}, {&m_circleY, Y}, {&m_circleZ, Z}};
    for (const auto& [ring, axis] : rings)
    {
        if (!ring->visible)
            continue;
        const auto [hit, distance] = ring->pointPick(ray);
        // The nearest hit wins. At equal distance the earlier ring stays, in the order X, Y, Z.
        if (hit && distance < nearest)
        {
            nearest = distance;
            answer = axis;
        }
    }
    // The pick also sets the active axis, and a miss resets it to NONE. Redrawing is asked for
    // only when the axis changes, not at each mouse move.
    if (answer != m_rotateAxis)
    {
        m_rotateAxis = answer;
        m_needRerender = true;
    }
    return answer;
}

void RotateCircle::dropRotateAxis()
{
    if (m_rotateAxis == NONE)
        return;
    m_rotateAxis = NONE;
    m_needRerender = true;
}

// The pointer leads into a ring of this object or to the shared white, so it must not be kept
// beyond the object's life.
const float* RotateCircle::getRotateAxisColor() const
{
    switch (m_rotateAxis)
    {
    case X:
        return m_circleX.color;
    case Y:
        return m_circleY.color;
    case Z:
        return m_circleZ.color;
    default:
        return white;
    }
}

void RotateCircle::showAngleArc()
{
    m_angleArc.visible = true;
    m_needRerender = true;
}

void RotateCircle::hideAngleArc()
{
    m_angleArc.visible = false;
    m_needRerender = true;
}

void RotateCircle::getIntersectPointAndDegree(const cwmesh::Vector2& point, cwmesh::Vector3& v, float& degree)
{
    // Without an active ring, v and degree keep what the caller put in, which is why the callers
    // preset degree.
    if (Circle* ring = activeCircle())
        ring->getIntersectPointAndDegree(point, v, degree);
    m_needRerender = false;
}

float RotateCircle::setBeginAngleArc(const cwmesh::Vector2& point, cwmesh::Vector3& v)
{
    float degree = m_beginAngle;
    getIntersectPointAndDegree(point, v, degree);
    setBeginAngleArc(degree);
    return degree;
}

void RotateCircle::setBeginAngleArc(float degree)
{
    // Turning the arc about Z makes it start at the given angle. Begin and last angle start out
    // equal, so the drag opens with no sweep.
    m_angleArc.rotations = cwmesh::Vector3(0.0f, 0.0f, degree);
    m_beginAngle = degree;
    m_lastAngle = degree;
    m_angleArc.setDegree(0.0f);
}

float RotateCircle::setEndAngleArc(const cwmesh::Vector2& point, cwmesh::Vector3& v)
{
    float c = m_lastAngle;
    getIntersectPointAndDegree(point, v, c);
    const float b = m_beginAngle;
    const float l = m_lastAngle;
    // Carries the angle across the 0/360 seam when a reading jumps by more than half a turn. With
    // begin 10 and last 350, a reading of 5 becomes 365, a sweep of 355 and not -5. The other way,
    // with begin 10 and last 5, a reading of 355 becomes -5, a sweep of -15.
    if (l - b > level && 180.0f + c - l < -level)
        c += 360.0f;
    else if (l - b < -level && c - (l + 180.0f) > level)
        c -= 360.0f;
    // Stores the unwrapped angle, since the next call measures its jump from it.
    m_lastAngle = c;
    showSweep(c - b);
    return c;
}

void RotateCircle::setEndAngleArc(float degree)
{
    showSweep(degree - m_beginAngle);
}

// The arc shows at most one turn either way.
void RotateCircle::showSweep(float w)
{
    // A full turn starts again from nothing: 370 shows as 10, -370 as -10 and 360 as 0.
    if (w - 360.0f >= -level)
        w -= 360.0f;
    else if (w + 360.0f <= level)
        w += 360.0f;
    m_angleArc.setDegree(w);
    m_needRerender = true;
}

void RotateCircle::beginRender()
{
    glPushMatrix();
    // Saves the states changed here and while drawing, so that endRender can hand them back to the
    // rest of the scene.
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT | GL_LIGHTING_BIT);
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glTranslatef(m_position.x, m_position.y, m_position.z);
}

void RotateCircle::endRender()
{
    glPopAttrib();
    glPopMatrix();
    m_needRerender = false;
}

void RotateCircle::render()
{
    if (!isShown())
        return;
    beginRender();
    Circle* rings[3] = {&m_circleX, &m_circleY, &m_circleZ};
    const int active = lookIndex(m_rotateAxis);
    for (int i = 0; i < 3; ++i)
    {
        // Written anew at each render, so a change of active axis needs no recolouring elsewhere.
        const float* colour = i == active ? looks[i].pure : looks[i].pale;
        std::copy(colour, colour + 4, rings[i]->color);
    }
    if (active >= 0)
    {
        std::copy(looks[active].pure, looks[active].pure + 4, m_angleArc.color);
        // The X and Y turns lay the arc into the active ring's plane, and the start angle goes
        // into Z. The Z ring needs no such turns, so only z is written, which relies on
        // setBeginAngleArc having zeroed the other two.
        if (m_rotateAxis != Z)
            m_angleArc.rotations = cwmesh::Vector3(looks[active].arcX, looks[active].arcY, m_beginAngle);
        else
            m_angleArc.rotations.z = m_beginAngle;
    }
    m_angleArc.render();
    for (Circle* ring : rings)
        ring->render();
    endRender();
}

} // namespace graph

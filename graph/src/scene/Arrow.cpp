/*
 * Draws a line along local +Z with a cone at its end, the tip lying at `length`. The GLU quadric
 * for the cone is made at the first visible drawing and belongs to this one arrow until the
 * destructor frees it. beginRender and endRender bracket the drawing and keep the matrix stack
 * balanced.
 */
#include "Arrow.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>

namespace graph
{

namespace
{

// The head is a cone of this height and base radius.
constexpr float headHeight = 2.0f;

} // namespace

Arrow::Arrow(double length) : length(static_cast<float>(length)) {}

// Copies share no quadric: each arrow makes its own at its first drawing.
Arrow::Arrow(const Arrow& other)
    : visible(other.visible),
      highlighted(other.highlighted),
      length(other.length),
      position(other.position),
      rotations(other.rotations)
{
    std::copy(other.color, other.color + 4, color);
    std::copy(other.highlightColor, other.highlightColor + 4, highlightColor);
    std::copy(other.spareColor, other.spareColor + 4, spareColor);
}

// m_quadric is left alone: this arrow keeps its own, so neither is leaked or deleted twice, and
// assigning an arrow to itself changes nothing.
Arrow& Arrow::operator=(const Arrow& other)
{
    visible = other.visible;
    highlighted = other.highlighted;
    length = other.length;
    position = other.position;
    rotations = other.rotations;
    std::copy(other.color, other.color + 4, color);
    std::copy(other.highlightColor, other.highlightColor + 4, highlightColor);
    std::copy(other.spareColor, other.spareColor + 4, spareColor);
    return *this;
}

Arrow::~Arrow()
{
    if (m_quadric)
        gluDeleteQuadric(m_quadric);
}

void Arrow::beginRender()
{
    glPushMatrix();
    glTranslatef(position.x, position.y, position.z);
    glRotatef(rotations.x, 1, 0, 0);
    glRotatef(rotations.y, 0, 1, 0);
    glRotatef(rotations.z, 0, 0, 1);
    glColor4fv(highlighted ? highlightColor : color);
    glLineWidth(3.0f);
}

// Only the matrix is restored. Colour and line width stay as beginRender set them, so a caller
// that needs them back must save them, as AxisArrow does.
void Arrow::endRender()
{
    glPopMatrix();
}

void Arrow::render()
{
    if (!visible)
        return;
    if (!m_quadric)
        m_quadric = gluNewQuadric();
    beginRender();
    glBegin(GL_LINES);
    glVertex3f(0, 0, 0);
    // The shaft stops where the head begins: with length 10 it ends at 8 and the cone fills 8 to
    // 10.
    glVertex3f(0, 0, length - headHeight);
    glEnd();
    glTranslatef(0, 0, length - headHeight);
    // gluNewQuadric returns null when memory runs out. The shaft is then drawn without a head, and
    // the next drawing tries again.
    if (m_quadric)
        gluCylinder(m_quadric, 1.0, 0.0, headHeight, 16, 1);
    endRender();
}

} // namespace graph

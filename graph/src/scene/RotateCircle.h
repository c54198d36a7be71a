#pragma once

#include "AngleArc.h"
#include "Circle.h"
#include "base/Matrix4.h"
#include "base/Vector2.h"
#include "base/Vector3.h"

#include <cstdint>

namespace graph
{

// The rotate gizmo: three axis rings around the selection and the arc of the angle swept
// by a rotate drag. It tells which ring lies under the pointer and turns pointer
// positions into angles on the active ring. It keeps a redraw flag so that the view is
// repainted after a hover pick only when the gizmo changed.
class RotateCircle
{
public:
    // The rings' bits; 0 names none.
    enum Axis : std::int32_t
    {
        NONE = 0,
        X = 1,
        Y = 2,
        Z = 4,
    };

    explicit RotateCircle(float radius);

    void render();
    void beginRender();
    void endRender();
    // 0 shows the three rings, any other value those of its bits; the others are hidden.
    void show(int flags);
    void hide();
    bool isShown() const;
    void needRerender() { m_needRerender = true; }
    bool isNeedRerender() const { return m_needRerender; }
    void setPosition(const cwmesh::Vector3& position);
    const cwmesh::Vector3& getPosition() const { return m_position; }
    // Changes within 0.001 are ignored: the ring meshes are rebuilt on every change.
    void setRadius(float radius);
    float getRadius() const { return m_radius; }
    void setSize(float size);
    float getSize() const { return m_size; }
    // The ring under the window point as drawn last; the nearest wins, X before Y before Z
    // at equal distance. No ring shown: 0, and the active ring stays.
    std::int32_t pointPick(const cwmesh::Vector2& point, const cwmesh::Matrix4& view, const double* projection,
                           const int* viewport);
    std::int32_t getRotateAxis() const { return m_rotateAxis; }
    // No ring lies under the pointer any more: none is highlighted.
    void dropRotateAxis();
    // The colour the active ring was drawn with; white without one.
    const float* getRotateAxisColor() const;
    void showAngleArc();
    void hideAngleArc();
    bool isAngleArcShown() const { return m_angleArc.visible; }
    // The point of the active ring in the direction of the pointer, relative to the centre,
    // and its angle in degrees; both unchanged without an active ring.
    void getIntersectPointAndDegree(const cwmesh::Vector2& point, cwmesh::Vector3& v, float& degree);
    float setBeginAngleArc(const cwmesh::Vector2& point, cwmesh::Vector3& v);
    void setBeginAngleArc(float degree);
    // The angle unwrapped across the 0/360 seam in the direction of the turn so far.
    float setEndAngleArc(const cwmesh::Vector2& point, cwmesh::Vector3& v);
    void setEndAngleArc(float degree);
    void initRotateAxis();

    const Circle& circle(Axis axis) const;
    const AngleShape& angleArc() const { return m_angleArc; }

private:
    Circle* activeCircle();
    void showSweep(float sweep);

    bool m_needRerender = true;
    float m_radius;
    float m_size = 0.5f;
    cwmesh::Vector3 m_position;
    std::int32_t m_rotateAxis = NONE;
    AngleShape m_angleArc;
    Circle m_circleX;
    Circle m_circleY;
    Circle m_circleZ;
    float m_beginAngle = 0.0f;
    float m_lastAngle = 0.0f;
};

} // namespace graph

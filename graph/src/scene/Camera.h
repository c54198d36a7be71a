#pragma once

#include "base/Matrix4.h"
#include "base/Vector3.h"

namespace graph
{

// The eye of the view: position, target and up with the view matrix made from them, and
// the near and far distances the scene builds its projection from.
class Camera
{
public:
    Camera();
    Camera(const cwmesh::Vector3& position, const cwmesh::Vector3& target, const cwmesh::Vector3& up);

    void lookAt(const cwmesh::Vector3& position, const cwmesh::Vector3& target, const cwmesh::Vector3& up);
    // Keeps the target and the up direction.
    void setPosition(const cwmesh::Vector3& position);
    void setWindow(double left, double right, double bottom, double top);
    void setNear(double n) { m_near = n; }
    void setFar(double f) { m_far = f; }
    double getNear() const { return m_near; }
    double getFar() const { return m_far; }
    const cwmesh::Vector3& position() const { return m_position; }
    const cwmesh::Vector3& target() const { return m_target; }
    const cwmesh::Vector3& up() const { return m_up; }
    const cwmesh::Matrix4& getViewMatrix() const { return m_viewMatrix; }

private:
    bool m_enabled = true;
    double m_left = -1.0;
    double m_right = 1.0;
    double m_bottom = -1.0;
    double m_top = 1.0;
    double m_near = 1.0;
    double m_far = -1.0;
    cwmesh::Vector3 m_position;
    cwmesh::Vector3 m_target;
    cwmesh::Vector3 m_up;
    cwmesh::Matrix4 m_viewMatrix;
};

} // namespace graph

/*
 * Keeps the view matrix in step with the position, target and up direction it is built from, so a
 * change to any of these goes through the matrix's lookAt; the window bounds are stored apart and
 * leave the matrix alone.
 */
#include "Camera.h"

namespace graph
{

Camera::Camera() : m_up(cwmesh::Vector3::unitY)
{
    m_viewMatrix.lookAt(cwmesh::Vector3::zero, cwmesh::Vector3::zero, cwmesh::Vector3::unitY);
}

Camera::Camera(const cwmesh::Vector3& position, const cwmesh::Vector3& target, const cwmesh::Vector3& up)
{
    lookAt(position, target, up);
}

void Camera::lookAt(const cwmesh::Vector3& position, const cwmesh::Vector3& target, const cwmesh::Vector3& up)
{
    m_viewMatrix.lookAt(position, target, up);
    m_position = position;
    m_target = target;
    m_up = up;
}

void Camera::setPosition(const cwmesh::Vector3& position)
{
    m_viewMatrix.lookAt(position, m_target, m_up);
    m_position = position;
}

void Camera::setWindow(double left, double right, double bottom, double top)
{
    m_left = left;
    m_right = right;
    m_bottom = bottom;
    m_top = top;
}

} // namespace graph

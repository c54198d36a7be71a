#pragma once

#include "RenderMesh.h"
#include "base/Matrix3.h"
#include "base/Ray.h"
#include "base/Vector2.h"
#include "base/Vector3.h"

#include <utility>

namespace graph
{

// One ring of the rotate gizmo: a torus that a ray can hit and that turns a window point
// into an angle on the ring. Lies in the X-Y plane before its rotation.
class Circle
{
public:
    Circle(float radius, float size);

    // Changes within 0.001 keep the torus.
    void setRadius(float radius);
    void setSize(float size);
    float radius() const { return m_radius; }
    float size() const { return m_size; }
    RenderMesh& circleMesh();
    void render();
    void beginRender();
    void renderMesh();
    void endRender();
    // Hit flag and the distance from the ray's origin.
    std::pair<bool, float> pointPick(const cwmesh::Ray& ray);
    // The point of the ring plane under the window point, pushed out to the ring. A pick
    // line that runs along the plane or meets it at the centre gives the last point found
    // ((radius, 0, 0) before any), so that a drag never turns by an undefined angle.
    cwmesh::Vector3 getIntersectPointOnPlane(const cwmesh::Vector2& windowPoint);
    void getIntersectPointAndDegree(const cwmesh::Vector2& windowPoint, cwmesh::Vector3& point, float& degree);
    // Degrees in [-90, 360) measured from +X about the ring's axis.
    static float getDegreeValue(const cwmesh::Vector3& p);
    // The ring's rotation as a matrix.
    cwmesh::Matrix3 rotationMatrix() const;

    // Axis times angle in degrees.
    cwmesh::Vector3 rotation;
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    bool visible = true;

private:
    float m_radius;
    float m_size;
    bool m_meshOutdated = true;
    double m_modelView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double m_projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    RenderMesh m_mesh;
    bool m_hasLastPoint = false;
    cwmesh::Vector3 m_lastPoint;
};

} // namespace graph

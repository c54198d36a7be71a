/*
 * Draws a rotatable torus, tests rays against it and turns window points into angles around it.
 * The torus is built on demand when it is drawn, and picking uses whatever torus was last built.
 * Drawing also records the OpenGL matrices with the ring's rotation in them; the window point
 * calculations unproject through those, so they answer for the ring as last drawn.
 */
#include "Circle.h"

#include "PublicFunc.h"
#include "Scene.h"
#include "Simple3DObject.h"
#include "Singleton.h"
#include "base/Maths.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

namespace graph
{

namespace
{

constexpr float level = 0.001f;

} // namespace

Circle::Circle(float radius, float size) : m_radius(radius), m_size(size) {}

void Circle::setRadius(float radius)
{
    if (std::fabs(radius - m_radius) > level)
        m_meshOutdated = true;
    m_radius = radius;
}

void Circle::setSize(float size)
{
    if (std::fabs(size - m_size) > level)
        m_meshOutdated = true;
    m_size = size;
}

// Size changes only raise the flag; the torus is rebuilt here on the next use, so several changes
// between two draws cost one rebuild.
RenderMesh& Circle::circleMesh()
{
    if (m_meshOutdated)
    {
        m_mesh.setMesh(cwmesh::Simple3DObject::makeTorus(m_radius, m_size, 16, 48));
        m_meshOutdated = false;
    }
    return m_mesh;
}

void Circle::render()
{
    if (!visible)
        return;
    beginRender();
    renderMesh();
    // Must be read before endRender pops the matrix: with the ring's rotation included,
    // unprojected points land in the ring's own frame, where its plane is z = 0.
    glGetDoublev(GL_MODELVIEW_MATRIX, m_modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, m_projection);
    endRender();
}

void Circle::beginRender()
{
    glPushMatrix();
    // With lighting on, the material decides the colour, so it is set in place of glColor and is
    // opaque whatever color[3] holds.
    if (glIsEnabled(GL_LIGHTING))
    {
        const float rgba[4] = {color[0], color[1], color[2], 1.0f};
        glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, rgba);
    }
    else
    {
        glColor4fv(color);
    }
    // The vector's length is the angle: (0, 90, 0) turns 90 degrees about +Y. A zero vector is
    // left undivided.
    const float angle = rotation.length();
    const cwmesh::Vector3 axis = angle > 0.0f ? rotation / angle : rotation;
    glRotatef(angle, axis.x, axis.y, axis.z);
}

void Circle::renderMesh()
{
    circleMesh().render();
}

void Circle::endRender()
{
    glPopMatrix();
}

cwmesh::Matrix3 Circle::rotationMatrix() const
{
    const float angle = rotation.length();
    const cwmesh::Vector3 axis = angle > 0.0f ? rotation / angle : rotation;
    cwmesh::Matrix3 r;
    r.fromAngleAxis(axis, angle * 0.017453292f);
    return r;
}

// The transpose of a rotation is its inverse, so it takes the ray into the ring's frame; the hit
// is turned back before the distance is measured. Without a built torus there is no hit.
std::pair<bool, float> Circle::pointPick(const cwmesh::Ray& ray)
{
    if (!m_mesh.mesh())
        return {false, 0.0f};
    const cwmesh::Matrix3 r = rotationMatrix();
    cwmesh::Matrix4 toRing;
    toRing.setMatrix3(r.transpose());
    std::vector<RenderMesh::PickResult> hits;
    if (!m_mesh.pointPick(PublicFunc::transformRay(ray, toRing), hits))
        return {false, 0.0f};
    const cwmesh::Vector3 point = r * hits.front().point;
    return {true, (ray.origin - point).length()};
}

cwmesh::Vector3 Circle::getIntersectPointOnPlane(const cwmesh::Vector2& windowPoint)
{
    const Scene* scene = Singleton<Scene>::instance();
    double nx = 0, ny = 0, nz = 0, fx = 0, fy = 0, fz = 0;
    gluUnProject(windowPoint.x, windowPoint.y, 0.0, m_modelView, m_projection, scene->m_viewport, &nx, &ny, &nz);
    gluUnProject(windowPoint.x, windowPoint.y, 1.0, m_modelView, m_projection, scene->m_viewport, &fx, &fy, &fz);
    const cwmesh::Vector3 fallback = m_hasLastPoint ? m_lastPoint : cwmesh::Vector3(m_radius, 0.0f, 0.0f);
    const double dz = fz - nz;
    if (std::fabs(dz) < 1e-4)
        return fallback;
    // Where the line from near to far point crosses z = 0: nz = 10 and fz = -30 give t = 0.25. A
    // crossing at (3, 4) with radius 10 then becomes (6, 8).
    const double t = -nz / dz;
    const double x = nx + t * (fx - nx);
    const double y = ny + t * (fy - ny);
    const double length = std::sqrt(x * x + y * y);
    // Written as a negated test so that a NaN length is turned down too.
    if (!(length > 1e-9) || !std::isfinite(length))
        return fallback;
    m_hasLastPoint = true;
    m_lastPoint = cwmesh::Vector3(static_cast<float>(x / length * m_radius),
                                  static_cast<float>(y / length * m_radius), 0.0f);
    return m_lastPoint;
}

float Circle::getDegreeValue(const cwmesh::Vector3& q)
{
    float degree = 0.0f;
    if (std::fabs(q.x) <= level)
        degree = q.y > level ? 90.0f : -90.0f;
    else
        degree = cwmesh::Math::rad2Deg * std::atan(q.y / q.x);
    // atan covers only -90 to 90, so the signs pick the quadrant: (-1, 1) gives -45 + 180 = 135
    // and (1, -1) gives -45 + 360 = 315. Straight down stays at -90.
    if (q.x > level && degree < -level)
        degree += 360.0f;
    else if (q.x < -level)
        degree += 180.0f;
    return degree;
}

void Circle::getIntersectPointAndDegree(const cwmesh::Vector2& windowPoint, cwmesh::Vector3& point, float& degree)
{
    // The angle is taken in the ring's own frame, before the rotation is applied to the returned
    // point.
    const cwmesh::Vector3 q = getIntersectPointOnPlane(windowPoint);
    degree = getDegreeValue(q);
    point = rotationMatrix() * q;
}

} // namespace graph

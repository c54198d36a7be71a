/*
 * Shows a plane as a thin disc that is sized to a box, turned to the plane's normal and open to
 * ray picking. Changes to the plane or the box mark the transform as outdated and ask the scene
 * for a redraw; render then rebuilds the transform once before drawing. The disc exists only after
 * setCutAABB, and until then drawing and picking do nothing.
 */
#include "CutPlane.h"

#include "ColorManager.h"
#include "PublicFunc.h"
#include "Scene.h"
#include "Simple3DObject.h"
#include "Singleton.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace graph
{

CutPlane::CutPlane() = default;

CutPlane::CutPlane(const cwmesh::Vector3& normal, float d) : m_visible(true), m_plane(normal, d) {}

void CutPlane::show()
{
    if (m_visible)
        return;
    m_visible = true;
    needRerender();
}

void CutPlane::hide()
{
    if (!m_visible)
        return;
    m_visible = false;
    needRerender();
}

void CutPlane::needRerender()
{
    if (m_scene)
        m_scene->needRerender(UT_CUT_PLANE);
}

// For changes that move the disc. Visibility and picked state alter only how it is drawn, so they
// call needRerender alone.
void CutPlane::needUpdate()
{
    m_transformDirty = true;
    needRerender();
}

void CutPlane::update(const cwmesh::Plane& plane)
{
    update(plane.normal, plane.d);
}

void CutPlane::update(const cwmesh::Vector3& normal, float d)
{
    // The comparison is exact: repeating the same plane costs no redraw, while the smallest
    // difference counts as a move.
    if (normal == m_plane.normal && d == m_plane.d)
        return;
    m_plane.normal = normal;
    m_plane.d = d;
    needUpdate();
}

void CutPlane::setCutAABB(const cwmesh::AABB& box)
{
    // Half the box diagonal plus a margin of 5, so the disc reaches past the corners at any tilt:
    // a half size of (30, 40, 0) gives 50 + 5 = 55.
    const float r = std::max(5.0f, box.getHalfSize().length() + 5.0f);
    m_centre = box.getCenter();
    // The mesh is rebuilt only for a real change of radius; a box that merely moved needs just the
    // new centre and transform.
    if (std::fabs(r - m_radius) > 0.001f)
    {
        m_disc.setMesh(cwmesh::Simple3DObject::makeCylinder(r, 0.2f, 64));
        m_radius = r;
    }
    needUpdate();
}

void CutPlane::updateTransform()
{
    const cwmesh::Vector3 c = m_disc.mesh() ? m_disc.mesh()->aabb.getCenter() : cwmesh::Vector3::zero;
    cwmesh::Matrix3 r;
    r.makeupMatrix(cwmesh::Vector3::unitZ, m_plane.normal);
    const cwmesh::Vector3& n = m_plane.normal;
    // Dividing by the squared length lets the normal have any length. Normal (0, 0, 2), d = -10
    // and centre (1, 1, 1) give m = 8 / 4 = 2 and q = (1, 1, 5), which lies on the plane.
    const float nn = n.dotProduct(n);
    // The box centre projected onto the plane; a plane without a normal keeps the centre.
    const float m = nn > 0.0f ? -(n.dotProduct(m_centre) + m_plane.d) / nn : 0.0f;
    const cwmesh::Vector3 q = m_centre + n * m;
    cwmesh::Matrix4 toQ, toC, rotation, fromC;
    toQ.setTrans(q);
    toC.setTrans(c);
    rotation.setMatrix3(r);
    fromC.setTrans(-c);
    // Applied from right to left: the disc is turned about its own centre c, then shifted by q.
    m_transform = toQ * toC * rotation * fromC;
}

void CutPlane::beginRender()
{
    glPushMatrix();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    const ColorManager* colors = Singleton<ColorManager>::instance();
    const Color& c = m_picked ? colors->m_cutPlanePickedColor : colors->m_cutPlaneColor;
    const float rgba[4] = {c.r, c.g, c.b, c.a};
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, rgba);
    glMaterialfv(GL_FRONT, GL_SPECULAR, black);
    glMaterialf(GL_FRONT, GL_SHININESS, 0.0f);
    // The disc keeps its thickness on screen whatever the zoom.
    const float zoom = m_scene ? m_scene->scaleFactor() : 1.0f;
    cwmesh::Matrix4 thin;
    // Thins the disc along its own axis before it is turned: zoom 4 scales the 0.2 to 0.05. A zoom
    // of zero leaves it unscaled.
    thin[2][2] = zoom != 0.0f ? 1.0f / zoom : 1.0f;
    double gl[16];
    PublicFunc::toGLMatrix(m_transform * thin, gl);
    glMultMatrixd(gl);
}

void CutPlane::endRender()
{
    // Popped first because it also restores the matrix mode, so glPopMatrix works on the stack
    // that beginRender pushed.
    glPopAttrib();
    glPopMatrix();
}

void CutPlane::render()
{
    if (!m_visible || !m_disc.mesh())
        return;
    if (m_transformDirty)
    {
        updateTransform();
        m_transformDirty = false;
    }
    beginRender();
    m_disc.render();
    endRender();
    m_drawPending = false;
}

// Uses the transform from the last render and ignores visibility. The zoom thinning is not part of
// that transform, so the ray meets the disc at full thickness. On a miss, info stays untouched.
bool CutPlane::pointPick(PickInfo& info, const cwmesh::Ray& ray) const
{
    if (!m_disc.mesh())
        return false;
    std::vector<RenderMesh::PickResult> hits;
    if (!m_disc.pointPick(PublicFunc::transformRay(ray, m_transform.inverse()), hits))
        return false;
    info.distance = hits.front().distance;
    info.point = hits.front().point;
    info.normal = hits.front().normal;
    return true;
}

void CutPlane::setPicked(bool picked)
{
    if (picked == m_picked)
        return;
    m_picked = picked;
    needRerender();
}

} // namespace graph

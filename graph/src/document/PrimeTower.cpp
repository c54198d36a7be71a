/*
 * Draws and picks a hollow box whose footprint lives in the mesh and whose height and position are
 * applied as a transform. Changes of size or thickness only mark the mesh outdated; render
 * rebuilds it before drawing. beginRender sets up the same transform for OpenGL that placement
 * gives the shader and pointPick, so the two must stay in step.
 */
#include "PrimeTower.h"

#include "ColorManager.h"
#include "PublicFunc.h"
#include "Scene.h"
#include "ShaderManager.h"
#include "Simple3DObject.h"
#include "Singleton.h"

#include <GL/gl.h>

#include <cmath>

namespace graph
{

PrimeTower::PrimeTower(Scene* scene) : m_scene(scene) {}

// The Object part starts with fresh flags, so a copy of a hidden or picked tower is visible and
// unpicked. The scene pointer is shared, not owned.
PrimeTower::PrimeTower(const PrimeTower& other)
    : Object(other),
      m_meshOutdated(other.m_meshOutdated),
      m_error(other.m_error),
      m_size(other.m_size),
      m_thickness(other.m_thickness),
      m_height(other.m_height),
      m_position(other.m_position),
      m_renderMesh(other.m_renderMesh),
      m_scene(other.m_scene)
{
}

std::shared_ptr<PrimeTower> PrimeTower::duplicate() const
{
    return std::make_shared<PrimeTower>(*this);
}

bool PrimeTower::isVisible() const
{
    // A tower without height counts as hidden whatever its flag says, and render then skips it.
    return m_height > 0.001f && Object::isVisible();
}

void PrimeTower::needUpdate()
{
    if (m_scene)
        m_scene->needRerender(UT_PRIME_TOWER);
}

void PrimeTower::setSize(float size)
{
    if (size == m_size)
        return;
    m_size = size;
    needUpdateMesh();
}

void PrimeTower::setThickness(float thickness)
{
    if (thickness == m_thickness)
        return;
    m_thickness = thickness;
    needUpdateMesh();
}

void PrimeTower::needUpdateMesh()
{
    // One request per burst of changes: the mesh is rebuilt once, at the next draw.
    if (m_meshOutdated)
        return;
    m_meshOutdated = true;
    needUpdate();
}

void PrimeTower::setError(bool error)
{
    if (error == m_error)
        return;
    m_error = error;
    needUpdate();
}

void PrimeTower::updateMesh()
{
    if (!m_meshOutdated)
        return;
    m_renderMesh.setMesh(cwmesh::Simple3DObject::makeHollowCuboid(m_size, m_thickness));
    // Clearing the flag re-arms needUpdateMesh; while it is set, further changes request no
    // redraw.
    m_meshOutdated = false;
}

cwmesh::Matrix4 PrimeTower::placement() const
{
    cwmesh::Matrix4 p;
    p[2][2] = m_height;
    p.setTrans({m_position.x, m_position.y, 0.0f});
    return p;
}

Color PrimeTower::renderColor(ExtruderType extruder) const
{
    const ColorManager* colors = Singleton<ColorManager>::instance();
    // The error colour wins over everything else. Outside the tower's edit mode the extruder's
    // colour is used, and hover and picked marks show only within that mode.
    if (m_error)
        return colors->getSupportPreviewErrorColor();
    if (!m_scene || m_scene->renderMode() != RM_PRIME_TOWER_EDIT)
        return colors->getModelColor(extruder);
    const bool picked = m_status & RS_PICKED;
    const bool hover = m_status & RS_HOVER;
    if (picked && hover)
        return colors->getPickedSupportHoverColor();
    if (hover)
        return colors->getSupportHoverColor();
    return picked ? colors->getPickedSupportColor() : colors->getSupportColor();
}

void PrimeTower::beginRender(bool translucent)
{
    glPushMatrix();
    glPushAttrib(GL_CURRENT_BIT | GL_LINE_BIT | GL_ENABLE_BIT);
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    if (translucent)
    {
        // A translucent tower is still depth tested but writes no depth, so it does not hide what
        // is drawn behind it later.
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    else
    {
        glDepthMask(GL_TRUE);
    }
    // Vertices are scaled first and then moved: at height 12 and position (100, 50), the mesh
    // point (1, 2, 0.5) lands at (101, 52, 6).
    glTranslatef(m_position.x, m_position.y, 0.0f);
    glScalef(1.0f, 1.0f, m_height);
}

void PrimeTower::endRender()
{
    // The depth mask is not part of the saved groups.
    glDepthMask(GL_TRUE);
    glPopAttrib();
    glPopMatrix();
}

void PrimeTower::render(float alpha, ExtruderType extruder)
{
    // A hidden tower returns before the rebuild, so its mesh stays outdated until it is drawn
    // again.
    if (!isVisible())
        return;
    updateMesh();
    // The tolerance keeps rounding from making an opaque tower translucent: 0.9995 is still
    // opaque, 0.99 is not.
    const bool translucent = alpha - 1.0f < -0.001f;
    beginRender(translucent);
    Color c = renderColor(extruder);
    c.a = alpha;
    const float rgba[4] = {c.r, c.g, c.b, c.a};
    glMaterialfv(GL_FRONT, GL_AMBIENT, rgba);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, rgba);
    ShaderManager* shaders = Singleton<ShaderManager>::instance();
    const ColorManager* colors = Singleton<ColorManager>::instance();
    const bool bound = shaders->useColorOnFloorShader(colors->getTouchFloorSurfaceColor(), false, c, 1.0f,
                                                      placement(), translucent ? CT_KEEP_ABOVE : CT_NONE, alpha,
                                                      FLOAT_MIN, false);
    m_renderMesh.render();
    if (bound)
        shaders->unuseColorOnFloorShader();
    endRender();
}

bool PrimeTower::pointPick(PickInfo& info, const cwmesh::Ray& ray)
{
    // Set before any early return, so a miss leaves the largest distance.
    info.distance = FLOAT_MAX;
    const cwmesh::Matrix4 p = placement();
    // A flat tower has no inside to pick, and its placement cannot be inverted.
    if (std::fabs(p.determinant()) < 1e-12f || !m_renderMesh.mesh())
        return false;
    std::vector<RenderMesh::PickResult> hits;
    // The ray is taken into the mesh's own coordinates, which spares transforming the mesh; the
    // hit point and normal are brought back below.
    if (!m_renderMesh.pointPick(PublicFunc::transformRay(ray, p.inverse()), hits))
        return false;
    const RenderMesh::PickResult& hit = hits.front();
    info.distance = hit.distance;
    info.point = p * hit.point;
    // The height stretches z only, so normals need their own matrix to stay perpendicular to
    // slanted faces.
    info.normal = PublicFunc::getNormalMatrix(p) * hit.normal;
    return true;
}

} // namespace graph

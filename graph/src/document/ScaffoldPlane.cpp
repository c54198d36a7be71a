/*
 * Keeps a scaffold plate as a unit cube plus a matrix. Width, depth, thickness and height go into
 * the matrix, so every change to them passes through setPlaneParam, which also marks the mesh
 * outdated. Drawing, boxing and export fetch the mesh through currentMesh(), which builds it on
 * first use. The colour rule and the GL set-up are static because columns draw with them too.
 */
#include "ScaffoldPlane.h"

#include "ColorManager.h"
#include "PublicFunc.h"
#include "Scene.h"
#include "Simple3DObject.h"
#include "Singleton.h"

#include <GL/gl.h>

namespace graph
{

// The tests run from the most specific state to the least: picked and hovered together has its own
// colour, so it must come before either state alone. A null scene is allowed and falls through to
// the model colour.
Color ScaffoldPlane::scaffoldColor(int status, const Scene* scene)
{
    const ColorManager* colors = Singleton<ColorManager>::instance();
    const bool picked = status & RS_PICKED;
    const bool hover = status & RS_HOVER;
    if (picked && hover)
        return colors->getPickedSupportHoverColor();
    if (hover)
        return colors->getSupportHoverColor();
    if (picked)
        return colors->getPickedSupportColor();
    if (scene && scene->renderMode() == RM_SCAFFOLD_EDIT)
        return colors->getSupportColor();
    return colors->getModelColor(ET_RIGHT);
}

ScaffoldPlane::ScaffoldPlane(float width, float depth) : m_width(width), m_depth(depth)
{
    // Sets the matrix from the default record, so a new plate is placed before anyone calls
    // setPlaneParam.
    setPlaneParam(m_param);
}

ScaffoldPlane::ScaffoldPlane(const ScaffoldPlane& other)
    : Model(other),
      m_meshOutdated(other.m_meshOutdated),
      m_width(other.m_width),
      m_depth(other.m_depth),
      m_param(other.m_param),
      m_mesh(other.m_mesh),
      m_renderMesh(other.m_renderMesh)
{
}

// The cube is scaled first and then moved, so the offset itself is not scaled. With height 10 and
// thickness 0.5 the bottom goes to 9.5 and the z scale of 0.5 brings the top back to 10.
void ScaffoldPlane::setPlaneParam(const ScaffoldPlaneParam& param)
{
    m_param = param;
    cwmesh::Matrix4 m;
    m.setTrans({0.0f, 0.0f, param.height - param.thickness});
    if (param.kind == 0 || param.kind == 2)
    {
        cwmesh::Matrix4 s;
        s[0][0] = param.kind == 0 ? m_width : 1.0f;
        s[1][1] = param.kind == 0 ? m_depth : 1.0f;
        s[2][2] = param.thickness;
        m = m * s;
    }
    m_meshOutdated = true;
    setTransformedMatrix(m);
}

void ScaffoldPlane::setPlaneSize(float width, float depth)
{
    m_width = width;
    m_depth = depth;
    // Hands m_param to itself, a harmless self-assignment, to rebuild the matrix with the new
    // size.
    setPlaneParam(m_param);
}

void ScaffoldPlane::updateMesh()
{
    m_mesh = m_param.kind == 0 ? cwmesh::Simple3DObject::makeCube(1.0f) : nullptr;
    m_meshOutdated = false;
}

const std::shared_ptr<cwmesh::Mesh>& ScaffoldPlane::currentMesh() const
{
    // The flag decides, not the pointer, because null is a valid result for plates without a mesh.
    // updateMesh writes only the two mutable fields, so the cast changes nothing else in a const
    // plate.
    if (m_meshOutdated)
        const_cast<ScaffoldPlane*>(this)->updateMesh();
    return m_mesh;
}

std::shared_ptr<cwmesh::Mesh> ScaffoldPlane::mesh()
{
    return currentMesh();
}

std::pair<std::shared_ptr<cwmesh::Mesh>, cwmesh::Matrix4> ScaffoldPlane::meshInfo()
{
    return {currentMesh(), fullTransformedMatrix(true)};
}

std::shared_ptr<cwmesh::Mesh> ScaffoldPlane::makePlaneWidthHexagonHole(float, float)
{
    auto mesh = std::make_shared<cwmesh::Mesh>();
    mesh->updateBoundingBox();
    return mesh;
}

const cwmesh::AABB& ScaffoldPlane::aabb() const
{
    if (!m_aabbOutdated)
        return m_aabb;
    m_aabbOutdated = false;
    const std::shared_ptr<cwmesh::Mesh>& mesh = currentMesh();
    if (!mesh)
    {
        m_aabb = cwmesh::AABB::invalid;
        return m_aabb;
    }
    m_aabb = mesh->aabb;
    if (m_param.kind == 0)
    {
        // The diagonal holds the scale that setPlaneParam stored, so for a width of 100 a cube
        // edge at x = 1 lands at 100. The translation is added afterwards, unscaled.
        const cwmesh::Matrix4 world = fullTransformedMatrix(true);
        for (int axis = 0; axis < 3; ++axis)
        {
            m_aabb.min[axis] *= world[axis][axis];
            m_aabb.max[axis] *= world[axis][axis];
        }
    }
    m_aabb.translate(fullTransformedMatrix(false).getTrans());
    return m_aabb;
}

cwmesh::AABB ScaffoldPlane::projectionAABB(const cwmesh::Matrix4& view, const double* projection,
                                           const int* viewport, bool) const
{
    const std::shared_ptr<cwmesh::Mesh>& mesh = currentMesh();
    if (!mesh)
        return cwmesh::AABB::invalid;
    return PublicFunc::calcProjectionAABB(mesh, fullTransformedMatrix(true), view, projection, viewport);
}

cwmesh::Vector3 ScaffoldPlane::modelCenter() const
{
    // The centre is that of the unit cube in its own frame, before the plate's size and position
    // are applied.
    const std::shared_ptr<cwmesh::Mesh>& mesh = currentMesh();
    return mesh ? mesh->aabb.getCenter() : cwmesh::Vector3::zero;
}

// Leaves one matrix and one attribute set on the GL stacks; the caller must pop both after
// drawing, as render() does.
void ScaffoldPlane::beginScaffoldRender(ModelRenderMode mode, float alpha, int status, const Scene* scene)
{
    glPushMatrix();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glEnable(GL_DEPTH_TEST);
    const Color c = scaffoldColor(status, scene);
    if (mode == MRM_TRANSLUCENT)
    {
        // With lighting off glColor4f sets the colour; the lit branch needs materials instead.
        glDisable(GL_LIGHTING);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Depth is tested but not written, so a translucent plate does not hide what is drawn
        // behind it later.
        glDepthMask(GL_FALSE);
        glColor4f(c.r, c.g, c.b, alpha);
    }
    else
    {
        glEnable(GL_LIGHTING);
        const float rgba[4] = {c.r, c.g, c.b, c.a};
        glMaterialfv(GL_FRONT, GL_AMBIENT, rgba);
        glMaterialfv(GL_FRONT, GL_DIFFUSE, rgba);
    }
}

void ScaffoldPlane::render(ModelRenderMode mode, const cwmesh::AABB&, ClipType, float, float alpha)
{
    beginScaffoldRender(mode, alpha, m_status, m_scene);
    transform(fullTransformedMatrix(false));
    if (const std::shared_ptr<cwmesh::Mesh>& mesh = currentMesh())
    {
        m_renderMesh.setMesh(mesh);
        m_renderMesh.render();
    }
    // Reached with or without a mesh, so the pushes of beginScaffoldRender are always matched.
    glPopAttrib();
    glPopMatrix();
}

bool ScaffoldPlane::pointPick(PickInfo&, const cwmesh::Ray&)
{
    return false;
}

bool ScaffoldPlane::pointPickSupport(PickInfo&, const cwmesh::Ray&)
{
    return false;
}

bool ScaffoldPlane::rectanglePick(const cwmesh::Vector2&, const cwmesh::Vector2&, const cwmesh::Matrix4&,
                                  const double*, const int*)
{
    return false;
}

bool ScaffoldPlane::rectanglePickSupport(std::vector<PickInfo>&, const cwmesh::Vector2&, const cwmesh::Vector2&,
                                         const cwmesh::Matrix4&, const double*, const int*)
{
    return false;
}

} // namespace graph

/*
 * Draws, measures and picks one triangle mesh placed by its full transform. Drawing goes through
 * render(), which brackets the chosen style between beginRender() and endRender() so that the
 * OpenGL state is restored afterwards. Picking takes the ray into the mesh's own coordinates and
 * brings the hit back out. The world box and the display list of error edges are made on demand
 * and reused, so code that changes the mesh or the edges must go through the methods that
 * invalidate them. Drawing and display list calls need a current OpenGL context.
 */
#include "MeshModel.h"

#include "ColorManager.h"
#include "PublicFunc.h"
#include "Scene.h"
#include "ShaderManager.h"
#include "Singleton.h"
#include "Support.h"
#include "base/Maths.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>

namespace graph
{

namespace
{

// A hit this far below the clip height still counts: the clip face itself is picked.
constexpr float clipPickTolerance = 0.01f;
// Slack that lets a model merely touching the clip plane count as clipped away, despite rounding.
constexpr float clipDrawTolerance = 0.001f;

// Black specular and zero shininess leave no highlights, so the colour varies with the diffuse
// light alone.
void setFrontAndBackMaterial(const Color& c)
{
    const float rgba[4] = {c.r, c.g, c.b, c.a};
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, rgba);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, rgba);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0.0f);
}

cwmesh::Vector3 unitOrZero(const cwmesh::Vector3& v)
{
    return v.length() > 0.0f ? v.normalisedCopy() : v;
}

// Lets the caller see whether the model was clipped away entirely.
bool clippedAway(const cwmesh::AABB& box, ClipType clip, float clipHeight)
{
    // With a clip height of 10, a bottom at 9.9995 gives -0.0005, which is within the slack, so
    // the model is skipped. A bottom at 9.99 is still drawn.
    if (clip == CT_KEEP_BELOW)
        return box.min.z - clipHeight >= -clipDrawTolerance;
    if (clip == CT_KEEP_ABOVE)
        return box.max.z - clipHeight <= clipDrawTolerance;
    return false;
}

} // namespace

// The steep limit is kept as a sine, about 0.707 for 45 degrees, the form in which it is handed to
// the shader. The mesh may be null; the centre, box and name methods allow for that.
MeshModel::MeshModel(const std::shared_ptr<cwmesh::Mesh>& mesh) : m_steepSin(std::sin(45.0f * cwmesh::Math::deg2Rad))
{
    m_renderMesh.setMesh(mesh);
    needUpdateAABB();
}

MeshModel::MeshModel(const MeshModel& other)
    : Model(other),
      m_showSteep(other.m_showSteep),
      m_steepSin(other.m_steepSin),
      m_errorFlag(other.m_errorFlag),
      m_displayMode(other.m_displayMode),
      m_renderMesh(other.m_renderMesh),
      m_errorEdgeList(other.m_errorEdgeList)
{
}

MeshModel::~MeshModel()
{
    std::printf("~Model\n");
    std::fflush(stdout);
}

bool MeshModel::isUnrenderable() const
{
    return m_renderMesh.isUnrenderable();
}

cwmesh::Vector3 MeshModel::modelCenter() const
{
    return mesh() ? mesh()->aabb.getCenter() : cwmesh::Vector3::zero;
}

// Computed on the first call after a change and then returned from the cache. The vertices
// themselves are transformed, so the box stays tight under rotation, which transforming the mesh's
// own box would not ensure. The reference shows new values after a later recomputation, so copy
// the box to compare before and after.
const cwmesh::AABB& MeshModel::aabb() const
{
    if (m_aabbOutdated)
    {
        m_aabb = mesh() ? PublicFunc::calcAABB(mesh()->vertices, fullTransformedMatrix(false)) : cwmesh::AABB::invalid;
        m_aabbOutdated = false;
    }
    return m_aabb;
}

cwmesh::AABB MeshModel::projectionAABB(const cwmesh::Matrix4& view, const double* projection, const int* viewport,
                                       bool withSupports) const
{
    // The supports are merged as boxes already projected to the window, so the result encloses
    // both on screen.
    cwmesh::AABB box = PublicFunc::calcProjectionAABB(mesh(), fullTransformedMatrix(false), view, projection,
                                                      viewport);
    if (withSupports)
        for (const auto& support : m_supports)
            box.merge(support->getProjectionAABB(view, projection, viewport));
    return box;
}

std::string MeshModel::name() const
{
    return mesh() ? mesh()->name : std::string();
}

// An unchanged value returns early and so does not trigger an update.
void MeshModel::showSteep(bool show)
{
    if (show == m_showSteep)
        return;
    m_showSteep = show;
    needUpdate();
}

void MeshModel::setDisplayMode(DisplayMode mode)
{
    if (mode == m_displayMode)
        return;
    m_displayMode = mode;
    needUpdate();
}

// Zero is never a valid list name and marks that none exists. The name is reset so that the next
// error drawing compiles a new list.
void MeshModel::deleteErrorEdgeList()
{
    if (m_errorEdgeList != 0 && glIsList(m_errorEdgeList))
        glDeleteLists(m_errorEdgeList, 1);
    m_errorEdgeList = 0;
}

void MeshModel::setErrorEdges(const std::vector<cwmesh::Vector3>& edges)
{
    // The old list still holds the previous edges. Without dropping it, renderErrorEdge() would
    // find a valid list and go on drawing them.
    deleteErrorEdgeList();
    m_errorEdges = edges;
}

void MeshModel::clearErrorEdges()
{
    deleteErrorEdgeList();
    m_errorEdges.clear();
}

// Call after editing the mesh in place; a mesh must be present. The mesh's own box, the display
// list and the cached world box each depend on the vertices, so all three are renewed.
void MeshModel::updateMesh()
{
    mesh()->updateBoundingBox();
    m_renderMesh.generateDisplayList();
    needUpdateAABB();
}

void MeshModel::beginRender(ModelRenderMode mode)
{
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushMatrix();
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    if (mode == MRM_TRANSLUCENT)
    {
        // Translucent surfaces are tested against depth but do not write it, so they cannot hide
        // what is drawn after them.
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    else
    {
        glDepthMask(GL_TRUE);
    }
    transform(fullTransformedMatrix(false));
}

void MeshModel::endRender()
{
    glDepthMask(GL_TRUE);
    // Popped in the reverse order of beginRender(); each call must be matched, or the OpenGL
    // stacks drift.
    glPopMatrix();
    glPopAttrib();
}

void MeshModel::prepareModelColor()
{
    setFrontAndBackMaterial(highlightedColor());
}

bool MeshModel::useModelShader(ClipType clip, float alpha, float clipHeight)
{
    const ColorManager* colors = Singleton<ColorManager>::instance();
    // True just for the visual slice in support editing. The scene is tested first because it may
    // be null here.
    const bool currentHeight = m_scene && m_scene->m_showVisualSlice && m_scene->renderMode() == RM_SUPPORT_EDIT;
    return Singleton<ShaderManager>::instance()->useColorOnFloorShader(
        colors->getTouchFloorSurfaceColor(), m_showSteep, colors->getSteepSurfaceColor(), m_steepSin,
        fullTransformedMatrix(false), clip, alpha, clipHeight, currentHeight);
}

void MeshModel::drawFilled(ClipType clip, float alpha, float clipHeight)
{
    // If the shader could not be bound, the mesh is still drawn with the plain material, and there
    // is nothing to unbind.
    const bool bound = useModelShader(clip, alpha, clipHeight);
    prepareModelColor();
    m_renderMesh.render();
    if (bound)
        Singleton<ShaderManager>::instance()->unuseColorOnFloorShader();
}

void MeshModel::render(ModelRenderMode mode, const cwmesh::AABB& box, ClipType clip, float clipHeight, float alpha)
{
    // Leaves before beginRender(), so there is no state to restore.
    if (!m_scene || clippedAway(aabb(), clip, clipHeight))
        return;
    beginRender(mode);
    // The support preview, the gradual mode and clipping take precedence over the display mode: a
    // clipped model is drawn filled even when outlines are chosen.
    if (mode == MRM_SUPPORT_PREVIEW || mode == MRM_GRADUAL || clip != CT_NONE || m_displayMode == DPM_SHADED)
    {
        ShaderManager* shaders = Singleton<ShaderManager>::instance();
        if (mode == MRM_GRADUAL)
        {
            // The passed box sets the height range of the gradient, so a box larger than this
            // model spreads the colours beyond it.
            const bool bound = shaders->useGradualShader(fullTransformedMatrix(false), box.min.z, box.max.z);
            m_renderMesh.render();
            if (bound)
                shaders->unuseGradualShader();
        }
        else if (clip == CT_NONE && m_errorFlag == EF_FAULTY)
        {
            renderShaderWithOutline(Singleton<ColorManager>::instance()->getModelErrorColor());
            renderErrorEdge();
        }
        else
        {
            drawFilled(clip, alpha, clipHeight);
        }
    }
    else if (m_displayMode == DPM_OUTLINED)
    {
        renderShaderWithOutline(Singleton<ColorManager>::instance()->getModelOutlineColor());
    }
    else
    {
        renderOutline();
    }
    endRender();
}

void MeshModel::renderShaderWithOutline(const Color& outline)
{
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glEnable(GL_LIGHTING);
    glClearStencil(0);
    // Cleared for each model, so marks left by another model do not suppress this one's outline.
    glClear(GL_STENCIL_BUFFER_BIT);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 1, 0xFFFF);
    // Marks pixels that fail the depth test as well, so the mask is the full silhouette even where
    // something stands in front.
    glStencilOp(GL_KEEP, GL_REPLACE, GL_REPLACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    drawFilled(CT_NONE, 0.0f, 0.0f);

    // Only the parts of the wide lines outside the filled shape survive the stencil.
    glDisable(GL_LIGHTING);
    glStencilFunc(GL_NOTEQUAL, 1, 0xFFFF);
    // A line pixel marks itself when drawn, so overlapping edges colour it once and not
    // repeatedly.
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    // The line is centred on the edge, so roughly half of its width shows outside the shape.
    glLineWidth(3.0f);
    glColor4f(outline.r, outline.g, outline.b, outline.a);
    m_renderMesh.render();
    glPopAttrib();
}

void MeshModel::renderErrorEdge()
{
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    const Color& c = Singleton<ColorManager>::instance()->getModelErrorColor();
    glColor4f(c.r, c.g, c.b, c.a);
    glLineWidth(2.0f);
    // Compiled at the first drawing after the edges change. Two successive points make one line,
    // so six points give three segments. GL_COMPILE records without drawing, hence the separate
    // call below. The points are in mesh coordinates, since the model transform is still in force.
    if (!m_errorEdges.empty() && !(m_errorEdgeList != 0 && glIsList(m_errorEdgeList)))
    {
        m_errorEdgeList = glGenLists(1);
        glNewList(m_errorEdgeList, GL_COMPILE);
        glBegin(GL_LINES);
        for (const cwmesh::Vector3& p : m_errorEdges)
            glVertex3f(p.x, p.y, p.z);
        glEnd();
        glEndList();
    }
    if (m_errorEdgeList != 0 && glIsList(m_errorEdgeList))
        glCallList(m_errorEdgeList);
    glPopAttrib();
}

void MeshModel::renderOutline()
{
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-2.5f, -2.5f);
    glEnable(GL_CULL_FACE);
    // Back faces are culled, so just the edges of triangles facing the viewer are drawn.
    glCullFace(GL_BACK);
    glDisable(GL_LIGHTING);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glLineWidth(3.0f);
    m_renderMesh.render();
    glPopAttrib();
}

void MeshModel::renderForImage()
{
    if (!isVisible())
        return;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushMatrix();
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    const cwmesh::Matrix4 m = fullTransformedMatrix(false);
    transform(m);
    ShaderManager* shaders = Singleton<ShaderManager>::instance();
    const bool bound = shaders->useFloorClipShader(m);
    // Takes the extruder's plain colour instead of highlightedColor(), so selection and hovering
    // do not show in the picture.
    setFrontAndBackMaterial(Singleton<ColorManager>::instance()->getModelColor(drawnExtruder()));
    m_renderMesh.render();
    if (bound)
        shaders->unuseFloorClipShader();
    glDepthMask(GL_TRUE);
    glPopMatrix();
    glPopAttrib();
}

void MeshModel::renderSupportForImage()
{
    // Empty entries are skipped.
    for (const auto& support : m_supports)
        if (support)
            support->renderForImage();
}

bool MeshModel::pointPick(PickInfo& info, const cwmesh::Ray& ray)
{
    const cwmesh::Matrix4 m = fullTransformedMatrix(false);
    std::vector<RenderMesh::PickResult> hits;
    // The inverse takes the ray into mesh coordinates, which avoids transforming every triangle.
    if (!m_renderMesh.pointPick(PublicFunc::transformRay(ray, m.inverse()), hits))
        return false;
    // The first hit that is not clipped off wins, so the result depends on the order in which the
    // hits are delivered. With a clip height of 10, a hit at 9.995 counts and one at 9.98 is
    // passed over. When none qualifies, info is left untouched.
    for (const RenderMesh::PickResult& hit : hits)
    {
        const cwmesh::Vector3 point = m * hit.point;
        if (point.z - m_clipHeight < -clipPickTolerance)
            continue;
        // Clears a support left from an earlier pick, which would make this hit look like one on a
        // support.
        info.support.reset();
        info.distance = hit.distance;
        info.point = point;
        // Normals need their own matrix: under uneven scaling the model matrix would tilt them off
        // the surface.
        info.normal = unitOrZero(PublicFunc::getNormalMatrix(m) * hit.normal);
        info.triangle = mesh()->getTriangle(hit.triangle);
        info.triangle.transform(m);
        return true;
    }
    return false;
}

bool MeshModel::pointPickSupport(PickInfo& info, const cwmesh::Ray& ray)
{
    return pickSupports(info, ray);
}

bool MeshModel::rectanglePick(const cwmesh::Vector2& a, const cwmesh::Vector2& b, const cwmesh::Matrix4& view,
                              const double* projection, const int* viewport)
{
    // View and model matrix are joined, so the mesh vertices can be tested without being
    // transformed beforehand.
    return m_renderMesh.rectanglePick(view * fullTransformedMatrix(false), projection, viewport, a, b);
}

bool MeshModel::rectanglePickSupport(std::vector<PickInfo>& out, const cwmesh::Vector2& a, const cwmesh::Vector2& b,
                                     const cwmesh::Matrix4& view, const double* projection, const int* viewport)
{
    return rectanglePickSupports(out, a, b, view, projection, viewport);
}

ModelPtr MeshModel::duplicate() const
{
    // The callback supplies a copy of the concrete type, so the shared helper need not know it.
    return duplicateWithSupports([this] { return std::make_shared<MeshModel>(*this); });
}

} // namespace graph

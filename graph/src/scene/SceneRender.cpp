/*
 * Draws one frame of the scene with OpenGL's matrix and attribute stacks. render() sets up lights,
 * camera and cleared buffers, draws the first copy's solid parts, then the base frame, then the
 * first copy's translucent parts, and adds a second copy unless m_frameMode is FM_SINGLE.
 * m_renderMode decides which previews, supports and tower join each pass, while RM_PREVIEW takes a
 * shorter path with only the G-code model and the frame. Helpers that shift to a level's base
 * height restore the matrix afterwards, so the copy's placement survives from one helper to the
 * next.
 */
#include "Scene.h"

#include "BaseFrame.h"
#include "CutPlane.h"
#include "GcodeModel.h"
#include "MeshModel.h"
#include "Model.h"
#include "ModelManipulation.h"
#include "PrimeTower.h"
#include "PublicFunc.h"
#include "ScaffoldPlane.h"
#include "ScaffoldSupport.h"
#include "SlcModel.h"
#include "Singleton.h"
#include "Support.h"
#include "SupportCache.h"

#include <GL/gl.h>

#include <cmath>
#include <typeinfo>

namespace graph
{

namespace
{

// Serves the part below the cut in support editing and the second copy's G-code and tower.
// renderScaffold() halves it for the second copy, which gives 0.15.
constexpr float SecondPassAlpha = 0.3f;
constexpr float LowerLevelAlpha = 0.05f;

// The tolerance absorbs float rounding: 0.9995 counts as opaque, 0.99 does not.
bool isOpaque(float alpha)
{
    return std::fabs(1.0f - alpha) <= 0.001f;
}

// Contour stacks are drawn fainter than meshes so that they do not hide what lies behind.
float modelAlpha(const Model& model, float alpha)
{
    // typeid matches the exact class, so a type derived from SlcModel keeps its full alpha. A
    // stack on a lower level goes from 0.05 to 0.01.
    return typeid(model) == typeid(SlcModel) ? alpha / 5.0f : alpha;
}

void translateZ(float z)
{
    glTranslatef(0.0f, 0.0f, z);
}

} // namespace

// Previews are lifted by the base height of the last level; with no levels they stay at 0.
float Scene::topBaseHeight() const
{
    return m_scaffolds.empty() ? 0.0f : m_scaffolds.back().baseHeight;
}

// Multiplies onto the current matrix, so calls nest and the matrix given last acts on the vertices
// first. A caller that needs the old matrix back must push it beforehand.
void Scene::transform(const cwmesh::Matrix4& m) const
{
    double gl[16];
    PublicFunc::toGLMatrix(m, gl);
    glMultMatrixd(gl);
}

// Blending starts off, so an alpha below 1 shows only once something turns it on. GL_NORMALIZE
// keeps the lighting steady when a matrix scales the normals.
void Scene::enableDocumentState()
{
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_NORMALIZE);
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_MULTISAMPLE);
}

void Scene::beginRender()
{
    // Reading the error resets a flag left by earlier GL calls, so it is not taken for one raised
    // in this frame.
    glGetError();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    // This push comes before glMatrixMode selects GL_MODELVIEW, while endRender() pops the
    // modelview stack, so the caller has to enter with GL_MODELVIEW current.
    glPushMatrix();
    enableDocumentState();
    glShadeModel(GL_SMOOTH);
    glClearColor(0.83f, 0.88f, 0.92f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    setFrustum();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // GL transforms a light position by the modelview matrix current when it is set, so a light
    // placed here, before the camera matrix, stays fixed relative to the eye.
    initLight();
    transform(getCameraMatrix());
    transform(getViewMatrix());
}

void Scene::endRender()
{
    // The matrix is popped first because glPopAttrib also restores the matrix mode, which could
    // send glPopMatrix to another stack.
    glPopMatrix();
    glPopAttrib();
    glFlush();
}

void Scene::updateTowerError()
{
    if (m_primeTower)
        m_primeTower->setError(isPrimeTowerOutofFrame(m_primeTower));
}

void Scene::render()
{
    beginRender();
    glPushMatrix();
    transform(m_firstCopyMatrix);
    if (m_renderMode == RM_PREVIEW)
    {
        if (m_gcodeModel)
            m_gcodeModel->render(1.0f, ET_NONE);
        // Dropping the copy's matrix first leaves the frame placed by camera and view alone; it is
        // drawn once, however many copies there are.
        glPopMatrix();
        renderFrame();
        if (m_frameMode != FM_SINGLE && m_gcodeModel)
        {
            glPushMatrix();
            transform(m_secondCopyMatrix);
            m_gcodeModel->render(SecondPassAlpha, ET_LEFT);
            glPopMatrix();
        }
        endRender();
        m_updateType = UT_NONE;
        return;
    }

    // Pass A: what is drawn solid in the first copy.
    const cwmesh::AABB box = getBoundingBox(true, false, false);
    // In support editing this call draws only the part above m_clipHeight; pass B adds the rest.
    // With a clip height of 20, a point at 25 appears here at alpha 1.0 and one at 15 follows
    // later at 0.3.
    renderScaffold(true, box, 1.0f);
    switch (m_renderMode)
    {
    case RM_MODEL_EDIT:
        if (m_manipulation)
            m_manipulation->render();
        renderVisualTriangle();
        break;
    case RM_SUPPORT_EDIT:
        renderUnattachedSupports();
        renderPreviewSupport(true, box);
        break;
    case RM_SCAFFOLD_EDIT:
        renderPreviewScaffoldSupport();
        break;
    case RM_PRIME_TOWER_EDIT:
        renderPrimeTower(1.0f, ET_NONE);
        break;
    default:
        break;
    }
    glPopMatrix();

    renderFrame();

    // Pass B: the translucent rest of the first copy, after the frame so it blends over it.
    glPushMatrix();
    transform(m_firstCopyMatrix);
    switch (m_renderMode)
    {
    case RM_MODEL_EDIT:
        if (m_cutPlane)
        {
            glPushMatrix();
            translateZ(topBaseHeight());
            m_cutPlane->render();
            glPopMatrix();
        }
        updateTowerError();
        renderPrimeTower(0.6f, ET_RIGHT);
        break;
    case RM_SUPPORT_EDIT:
        renderScaffold(true, box, SecondPassAlpha);
        break;
    case RM_SCAFFOLD_EDIT:
        renderPreviewScaffoldPlane();
        break;
    case RM_PRIME_TOWER_EDIT:
        renderPreviewPrimeTower();
        break;
    default:
        break;
    }
    glPopMatrix();

    if (m_frameMode != FM_SINGLE)
        renderSecondCopy(box);
    endRender();
    m_updateType = UT_NONE;
}

void Scene::renderSecondCopy(const cwmesh::AABB& box)
{
    // m_drawnExtruder holds ET_LEFT only while this copy is drawn; the reset at the end must stay
    // paired with it on every path out.
    m_drawnExtruder = ET_LEFT;
    glPushMatrix();
    transform(m_secondCopyMatrix);
    renderScaffold(false, box, 1.0f);
    switch (m_renderMode)
    {
    case RM_MODEL_EDIT:
        updateTowerError();
        renderPrimeTower(SecondPassAlpha, ET_LEFT);
        renderVisualTriangle();
        break;
    case RM_SUPPORT_EDIT:
        renderUnattachedSupports();
        renderPreviewSupport(false, box);
        renderScaffold(false, box, SecondPassAlpha);
        break;
    case RM_SCAFFOLD_EDIT:
        renderPreviewScaffoldSupport();
        renderPreviewScaffoldPlane();
        break;
    case RM_PRIME_TOWER_EDIT:
        renderPrimeTower(0.2f, ET_LEFT);
        renderPreviewPrimeTower();
        break;
    default:
        break;
    }
    glPopMatrix();
    m_drawnExtruder.reset();
    // This outlasts the frame: the models from getModel(false) are left assigned to ET_RIGHT.
    carryExtruder(ET_RIGHT);
}

void Scene::renderPreviewPrimeTower()
{
    if (m_previewPrimeTower)
        m_previewPrimeTower->render(0.2f, ET_NONE);
}

void Scene::carryExtruder(ExtruderType e)
{
    for (const ModelPtr& model : getModel(false))
        model->setExtruder(e, false);
}

// No level offset is applied, so these supports are drawn directly in the copy's own coordinates.
void Scene::renderUnattachedSupports()
{
    for (const auto& support : Singleton<SupportCache>::instance()->unattachedSupports())
        support->render(MRM_NORMAL, cwmesh::AABB::invalid, CT_NONE, FLOAT_MAX, 1.0f);
}

void Scene::renderScaffold(bool firstCopy, const cwmesh::AABB& box, float alpha)
{
    if (m_scaffolds.empty())
        return;
    if (m_renderMode == RM_SUPPORT_EDIT)
    {
        // The edited level is cut at the clip height: solid above, translucent below.
        const bool opaque = isOpaque(alpha);
        const ClipType clip = opaque ? CT_KEEP_ABOVE : CT_KEEP_BELOW;
        const ModelRenderMode mode = opaque && firstCopy ? MRM_NORMAL : MRM_TRANSLUCENT;
        // The opacity test above uses the alpha before halving, so the second copy still splits at
        // the clip height, at 0.5 above and 0.15 below.
        const float a = firstCopy ? alpha : alpha / 2.0f;
        glPushMatrix();
        translateZ(m_scaffolds.back().baseHeight);
        for (const ModelPtr& model : m_scaffolds.back().models)
        {
            model->render(mode, box, clip, m_clipHeight, a);
            model->renderSupport(mode, box, clip, FLOAT_MIN, a);
        }
        glPopMatrix();
        // The first copy's lower levels wait for the translucent call, so they are not drawn
        // twice.
        if (opaque && firstCopy)
            return;
        for (std::size_t i = 0; i + 1 < m_scaffolds.size(); ++i)
            renderScaffold(m_scaffolds[i], CT_NONE, FLOAT_MAX, mode, box, LowerLevelAlpha);
        return;
    }
    const ClipType clip = firstCopy ? CT_NONE : CT_KEEP_ABOVE;
    const ModelRenderMode mode = !firstCopy ? MRM_TRANSLUCENT : (m_gradualColor ? MRM_GRADUAL : MRM_NORMAL);
    const float a = firstCopy ? alpha : alpha / 2.0f;
    for (const ScaffoldInfo& level : m_scaffolds)
        renderScaffold(level, clip, FLOAT_MIN, mode, box, a);
}

void Scene::renderScaffold(const ScaffoldInfo& level, ClipType clip, float clipHeight, ModelRenderMode mode,
                           const cwmesh::AABB& box, float alpha)
{
    glPushMatrix();
    translateZ(level.baseHeight);
    for (const ModelPtr& model : level.models)
    {
        const float a = modelAlpha(*model, alpha);
        model->render(mode, box, clip, clipHeight, a);
        model->renderSupport(mode, box, clip, clipHeight, a);
    }
    glPopMatrix();
}

void Scene::renderPreviewSupport(bool firstCopy, const cwmesh::AABB& box)
{
    if (m_renderMode != RM_SUPPORT_EDIT || !m_previewSupport)
        return;
    glPushMatrix();
    translateZ(topBaseHeight());
    m_previewSupport->render(MRM_SUPPORT_PREVIEW, box, firstCopy ? CT_NONE : CT_KEEP_ABOVE, FLOAT_MIN,
                             firstCopy ? 1.0f : 0.5f);
    glPopMatrix();
}

void Scene::renderPreviewScaffoldSupport()
{
    if (!m_previewScaffoldSupport)
        return;
    glPushMatrix();
    translateZ(topBaseHeight());
    m_previewScaffoldSupport->render(MRM_NORMAL, cwmesh::AABB::invalid, CT_NONE, FLOAT_MAX, 1.0f);
    glPopMatrix();
}

void Scene::renderPreviewScaffoldPlane()
{
    if (m_renderMode != RM_SCAFFOLD_EDIT || !m_previewScaffoldPlane)
        return;
    glPushMatrix();
    translateZ(topBaseHeight());
    m_previewScaffoldPlane->render(MRM_TRANSLUCENT, cwmesh::AABB::invalid, CT_NONE, FLOAT_MIN, 0.1f);
    glPopMatrix();
}

void Scene::renderPrimeTower(float alpha, ExtruderType extruder)
{
    if (!m_primeTower)
        return;
    // The tower always reaches the highest point of the document.
    m_primeTower->setHeight(getBoundingBox(true, false, false).max.z);
    m_primeTower->render(alpha, extruder);
}

void Scene::renderVisualTriangle()
{
    if (!m_facetHighlight || !m_pickedFacet.visible || !m_pickedFacet.model)
        return;
    glPushMatrix();
    // A picked facet may belong to a model on a lower level, so the shift uses that model's own
    // base height rather than topBaseHeight().
    translateZ(m_pickedFacet.model->baseHeight());
    m_pickedFacet.render();
    glPopMatrix();
}

// Draws the supports of all levels without their models, unclipped and at full alpha, so the
// fading in modelAlpha() does not apply.
void Scene::renderSupport(ModelRenderMode mode, const cwmesh::AABB& box)
{
    for (const ScaffoldInfo& level : m_scaffolds)
    {
        glPushMatrix();
        translateZ(level.baseHeight);
        for (const ModelPtr& model : level.models)
            model->renderSupport(mode, box, CT_NONE, FLOAT_MAX, 1.0f);
        glPopMatrix();
    }
}

void Scene::renderFrame()
{
    if (m_baseFrame)
        m_baseFrame->render();
}

} // namespace graph

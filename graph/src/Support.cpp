/*
 * Keeps a tree of supports, each with its own meshes and transform, and draws it with
 * fixed-function OpenGL state plus shaders. Status, highlight, transforms and drawing run down
 * from a support to its children, while changes to the child list run up through supportChanged to
 * the topmost support and its model. Bounding boxes are computed on demand after a mesh or
 * transform change. Colours combine the support's own status with the scene's modes and, where the
 * scene asks for it, the model's status.
 */
#include "Support.h"

#include "ColorManager.h"
#include "Model.h"
#include "PickContainer.h"
#include "PublicFunc.h"
#include "Scene.h"
#include "ShaderManager.h"
#include "Singleton.h"
#include "base/Maths.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace graph
{

namespace
{

void setMaterial(const Color& c)
{
    const float rgba[4] = {c.r, c.g, c.b, c.a};
    glMaterialfv(GL_FRONT, GL_AMBIENT, rgba);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, rgba);
}

void multMatrix(const cwmesh::Matrix4& m)
{
    double gl[16];
    PublicFunc::toGLMatrix(m, gl);
    glMultMatrixd(gl);
}

} // namespace

void Support::resetStatus(int s)
{
    Object::resetStatus(s);
    for (const auto& child : m_children)
        child->resetStatus(s);
}

void Support::setStatus(RenderStatus bit)
{
    Object::setStatus(bit);
    for (const auto& child : m_children)
        child->setStatus(bit);
}

void Support::unsetStatus(RenderStatus bit)
{
    Object::unsetStatus(bit);
    for (const auto& child : m_children)
        child->unsetStatus(bit);
}

void Support::clearDirtyFlag()
{
    Object::clearDirtyFlag();
    for (const auto& child : m_children)
        child->clearDirtyFlag();
}

void Support::enableHighlight(bool highlight)
{
    // A support already in the requested state ends the walk here, so its children are not
    // visited.
    if (highlight == m_highlight)
        return;
    for (const auto& child : m_children)
        child->enableHighlight(highlight);
    Object::enableHighlight(highlight);
}

void Support::setParentModel(const std::shared_ptr<Model>& model, bool recursive)
{
    m_parentModel = model;
    if (!recursive)
        return;
    for (const auto& child : m_children)
        child->setParentModel(model, true);
}

void Support::addRenderMesh(const std::shared_ptr<cwmesh::Mesh>& mesh, const cwmesh::Matrix4& matrix)
{
    m_renderMeshes.push_back({RenderMesh(mesh), matrix});
    // The box is not computed now; the next getAABB call does it, so adding several meshes costs
    // one pass.
    m_aabbOutdated = true;
}

void Support::addChild(const std::shared_ptr<Support>& child)
{
    // Adding the same child twice changes nothing; a second entry would be drawn and counted
    // twice.
    if (std::find(m_children.begin(), m_children.end(), child) != m_children.end())
        return;
    m_children.push_back(child);
    // The newcomer takes over this support's status, replacing its own, so the two show the same
    // picked and hover state.
    child->resetStatus(m_status);
    child->setAttachFlag(true);
    supportChanged();
}

void Support::dropFromSelection(const std::shared_ptr<Support>& child)
{
    PickContainer* picks = Singleton<PickContainer>::instance();
    picks->removeSupport(child);
    // Hover is held apart from the picked supports, so it needs its own reset or it would go on
    // naming a removed child.
    if (picks->getHoverObject().get() == static_cast<Object*>(child.get()))
        picks->setHoverObject(nullptr);
}

void Support::removeChild(const std::shared_ptr<Support>& child)
{
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end())
        return;
    child->setAttachFlag(false);
    m_children.erase(it);
    dropFromSelection(child);
    supportChanged();
}

void Support::clearChildren()
{
    for (const auto& child : m_children)
    {
        dropFromSelection(child);
        child->setAttachFlag(false);
    }
    m_children.clear();
    supportChanged();
}

bool Support::hasChild(const std::shared_ptr<Support>& child) const
{
    if (std::find(m_children.begin(), m_children.end(), child) != m_children.end())
        return true;
    return std::any_of(m_children.begin(), m_children.end(), [&](const auto& c) { return c->hasChild(child); });
}

std::vector<std::shared_ptr<Support>> Support::nestChildren() const
{
    // Direct children come first, then each child's descendants. If A holds B and C, and B holds
    // D, A returns B, C, D.
    std::vector<std::shared_ptr<Support>> all = m_children;
    for (const auto& child : m_children)
    {
        const auto nested = child->nestChildren();
        all.insert(all.end(), nested.begin(), nested.end());
    }
    return all;
}

int Support::getNestChildCount() const
{
    int count = static_cast<int>(m_children.size());
    for (const auto& child : m_children)
        count += child->getNestChildCount();
    return count;
}

Support::MeshList Support::getMeshInfo() const
{
    MeshList out;
    for (const RenderMeshInfo& part : m_renderMeshes)
        out.emplace_back(part.mesh.mesh(), worldMatrix(part));
    return out;
}

Support::MeshList Support::getNestMeshList() const
{
    // Unlike nestChildren, this goes depth first and starts with the support itself: for A holding
    // B and C, with D under B, the meshes come as A, B, D, C.
    MeshList out = getMeshInfo();
    for (const auto& child : m_children)
    {
        MeshList nested = child->getNestMeshList();
        out.insert(out.end(), nested.begin(), nested.end());
    }
    return out;
}

void Support::supportChanged()
{
    Support* root = this;
    // Marks this support and its ancestors dirty; root ends as the topmost one, whose parent model
    // is the one told of the change.
    for (Support* s = this; s; s = s->getParentSupport().get())
    {
        root = s;
        s->setDirtyFlag();
    }
    const std::shared_ptr<Model> model = root->getParentModel();
    if (!model)
        return;
    // One resave report per support on the way up, as each of them changed.
    for (Support* s = this; s; s = s->getParentSupport().get())
        model->needResave();
    // Asked for once, after the loop: a change three levels deep makes three resave reports but a
    // single box update.
    model->needUpdateAllAABB();
}

void Support::translate(const cwmesh::Matrix4& m)
{
    // The new matrix stands on the left, so with column vectors it acts after the transform
    // already held: moves of 5 and then 3 along X add up to 8.
    m_transform = m * m_transform;
    setDirtyFlag();
    m_aabbOutdated = true;
    // Children are not placed relative to their parent, so each needs the same matrix or it would
    // stay behind.
    for (const auto& child : m_children)
        child->translate(m);
}

void Support::translate(const cwmesh::Vector3& v)
{
    cwmesh::Matrix4 t;
    t.setTrans(v);
    translate(t);
}

const cwmesh::AABB& Support::getAABB()
{
    if (m_aabbOutdated)
    {
        updateAABB();
        m_aabbOutdated = false;
    }
    return m_aabb;
}

void Support::updateAABB()
{
    // Starting from the invalid box drops the old extent; a support without meshes keeps it
    // invalid. Children are not included.
    m_aabb = cwmesh::AABB::invalid;
    for (const RenderMeshInfo& part : m_renderMeshes)
        m_aabb.merge(PublicFunc::calcAABB(part.mesh.mesh()->vertices, worldMatrix(part)));
}

Color Support::getSupportColor(ModelRenderMode mode) const
{
    const Scene* scene = Singleton<Scene>::instance();
    const ColorManager* colors = Singleton<ColorManager>::instance();
    const std::shared_ptr<Model> model = getParentModel();
    int bits = m_status;
    // In this highlight type a picked or hovered model lights up its supports too, though their
    // own status bits stay unchanged.
    if (scene->highlightType() == HT_MODEL_AND_SUPPORT && model)
        bits |= model->status();
    const bool picked = bits & RS_PICKED;
    const bool hover = bits & RS_HOVER;
    // Support colours apply only in support editing and outside the translucent pass; otherwise
    // the support is coloured like its model, by extruder.
    if (mode != MRM_TRANSLUCENT && scene->renderMode() == RM_SUPPORT_EDIT)
    {
        // The error colour comes first, so picking or hovering cannot hide it.
        if (m_errorFlag)
            return colors->getSupportPreviewErrorColor();
        if (picked && hover)
            return colors->getPickedSupportHoverColor();
        if (hover)
            return colors->getSupportHoverColor();
        return picked ? colors->getPickedSupportColor() : colors->getSupportColor();
    }
    const ExtruderType head = model ? model->extruder() : ET_NONE;
    // This tests the support's own hover bit. A picked support whose hover comes only from the
    // model goes on to the plain hover colour below.
    if (picked && (m_status & RS_HOVER))
        return colors->getPickedModelHoverColor(head);
    if (hover)
        return colors->getModelHoverColor(head);
    return picked ? colors->getPickedModelColor(head) : colors->getModelColor(head);
}

void Support::beginRender(ModelRenderMode mode)
{
    // Saves the matrix and all attributes, so each call must be matched by endRender, or the state
    // leaks into later drawing and the stacks fill up.
    glPushMatrix();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glEnable(GL_DEPTH_TEST);
    if (mode == MRM_TRANSLUCENT)
    {
        glDisable(GL_LIGHTING);
        // Translucent surfaces are still depth tested but write no depth, so they do not block
        // what is drawn behind them later.
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    else
    {
        glDepthMask(GL_TRUE);
        glEnable(GL_LIGHTING);
    }
}

void Support::endRender()
{
    glPopAttrib();
    glPopMatrix();
}

void Support::render(ModelRenderMode mode, const cwmesh::AABB& box, ClipType clip, float clipHeight, float alpha)
{
    // Returning here also skips the children, so hiding a support hides its whole subtree.
    if (!isVisible())
        return;
    // A clipped preview borrows only the translucent GL state; the colour and shader choices below
    // still use the original mode.
    beginRender(mode == MRM_SUPPORT_PREVIEW && clip != CT_NONE ? MRM_TRANSLUCENT : mode);
    setMaterial(getSupportColor(mode));
    ShaderManager* shaders = Singleton<ShaderManager>::instance();
    const ColorManager* colors = Singleton<ColorManager>::instance();
    for (RenderMeshInfo& part : m_renderMeshes)
    {
        const cwmesh::Matrix4 world = worldMatrix(part);
        glPushMatrix();
        multMatrix(world);
        if (mode == MRM_GRADUAL)
        {
            // The height range comes from the caller's box, which children receive unchanged, so
            // the gradient runs evenly across the tree. Nothing is drawn if the shader cannot be
            // used.
            if (shaders->useGradualShader(world, box.min.z, box.max.z))
            {
                part.mesh.render();
                shaders->unuseGradualShader();
            }
        }
        else
        {
            // In a preview the floor colour is the ordinary support colour, so contact with the
            // floor is not marked by the touch-floor colour.
            const Color& floor =
                mode == MRM_SUPPORT_PREVIEW ? colors->getSupportColor() : colors->getTouchFloorSurfaceColor();
            // The angle is passed as its sine, about 0.707 for the fixed 45 degrees; the scene's
            // m_steepAngle plays no part here.
            if (shaders->useColorOnFloorShader(floor, false, colors->getSteepSurfaceColor(),
                                               std::sin(45.0f * cwmesh::Math::deg2Rad), world, clip, alpha,
                                               clipHeight, false))
            {
                part.mesh.render();
                shaders->unuseColorOnFloorShader();
            }
        }
        glPopMatrix();
    }
    // State is restored before the children draw, because each one sets up its own; nesting them
    // would deepen the GL stacks with every level.
    endRender();
    for (const auto& child : m_children)
        child->render(mode, box, clip, clipHeight, alpha);
}

} // namespace graph

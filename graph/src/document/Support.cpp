/*
 * Keeps a tree of supports, each with display meshes, a placement and children, and lets it be
 * edited, picked and drawn. Copying, status changes, picking and drawing pass from a support down
 * to its children, while change reports climb the parent links to the root and reach the model
 * from there. Each part is placed by the support's transform times the part's own matrix, without
 * the parent support's transform, so moving a tree has to move every child too. The support's box
 * is computed on demand after its parts or placement change. Picking reports hits through the
 * hitSelf flag and the PickInfo entries, and drawing brackets its GL state with pushes and pops.
 */
#include "Support.h"

#include "ColorManager.h"
#include "Model.h"
#include "PickContainer.h"
#include "PublicFunc.h"
#include "Scene.h"
#include "ShaderManager.h"
#include "Singleton.h"
#include "SupportParam.h"
#include "SupportStructure.h"
#include "base/Maths.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace graph
{

namespace
{

// Ambient and diffuse get the same colour, and only front faces are affected.
void setMaterial(const Color& c)
{
    const float rgba[4] = {c.r, c.g, c.b, c.a};
    glMaterialfv(GL_FRONT, GL_AMBIENT, rgba);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, rgba);
}

void multMatrix(const cwmesh::Matrix4& m)
{
    // OpenGL reads the sixteen values column by column, so the matrix is converted before it is
    // multiplied onto the current one.
    double gl[16];
    PublicFunc::toGLMatrix(m, gl);
    glMultMatrixd(gl);
}

cwmesh::Vector3 unitOrZero(const cwmesh::Vector3& v)
{
    // A zero vector has no direction and cannot be divided by its length, so it is handed back
    // unchanged.
    return v.length() > 0.0f ? v.normalisedCopy() : v;
}

} // namespace

Support::Param Support::toParam(const support::SupportParam& param)
{
    Param p;
    p.type = param.type;
    p.postDiameter = param.postDiameter;
    p.tipDiameter = param.tipDiameter;
    p.baseDiameter = param.baseDiameter;
    // The flag decides, not the number: a diameter stored while the flag is off is replaced by -1.
    p.ballDiameter = param.hasBallDiameter ? param.ballDiameter : -1.0f;
    return p;
}

Support::Support(const support::SupportStructure& structure, const Param& param)
{
    setData(structure, param);
}

Support::Support(const support::SupportStructure& structure, const support::SupportParam& param)
    : Support(structure, toParam(param))
{
}

// The parent link and the children are left out of the list; duplicate() fills them in, so that a
// child does not end up in two trees.
Support::Support(const Support& other)
    : Object(other),
      m_errorFlag(other.m_errorFlag),
      m_topContact(other.m_topContact),
      m_bottomOnModel(other.m_bottomOnModel),
      m_points(other.m_points),
      m_param(other.m_param),
      m_aabb(other.m_aabb),
      m_parentModel(other.m_parentModel),
      m_renderMeshes(other.m_renderMeshes),
      m_transform(other.m_transform)
{
}

// Works on this object alone: neither the parents nor the model are told, which is the job of
// supportChanged().
void Support::setData(const support::SupportStructure& structure, const Param& param)
{
    m_errorFlag = structure.previewError;
    m_topContact = structure.topContact;
    m_bottomOnModel = structure.bottomContact;
    m_points = structure.points;
    m_param = param;
    m_renderMeshes.clear();
    m_renderMeshes.reserve(structure.meshes.size());
    // Entries without a mesh are skipped, because the box, picking and drawing code uses the mesh
    // of each stored part without checking it. The reserved size is therefore only an upper bound.
    for (const auto& part : structure.meshes)
        if (part.first)
            m_renderMeshes.push_back({RenderMesh(part.first), part.second});
    m_aabbOutdated = true;
}

void Support::setData(const support::SupportStructure& structure, const support::SupportParam& param)
{
    setData(structure, toParam(param));
}

// Fields are written one by one, since assignment is deleted, and no change is reported. A field
// added to the class must be added here as well. A null argument or the support itself leaves
// everything as it was.
void Support::copyFrom(const std::shared_ptr<Support>& other)
{
    if (!other || other.get() == this)
        return;
    m_visible = other->m_visible;
    m_dirty = other->m_dirty;
    m_attached = other->m_attached;
    m_highlight = other->m_highlight;
    m_status = other->m_status;
    m_errorFlag = other->m_errorFlag;
    m_topContact = other->m_topContact;
    m_bottomOnModel = other->m_bottomOnModel;
    m_points = other->m_points;
    m_param = other->m_param;
    m_aabbOutdated = other->m_aabbOutdated;
    m_aabb = other->m_aabb;
    m_parentModel = other->m_parentModel;
    m_parentSupport = other->m_parentSupport;
    m_renderMeshes = other->m_renderMeshes;
    m_transform = other->m_transform;
    // The list is copied but the children are not: both supports then point to the same child
    // objects. Use duplicate() for a separate subtree.
    m_children = other->m_children;
}

std::shared_ptr<Support> Support::duplicate(const std::shared_ptr<Model>& model,
                                            const std::shared_ptr<Support>& parent) const
{
    // The copy must already be held by a shared pointer before the recursion, because its children
    // store a weak link to it as their parent.
    auto copy = std::make_shared<Support>(*this);
    copy->m_parentModel = model;
    copy->m_parentSupport = parent;
    copy->m_attached = m_attached;
    copy->m_children.reserve(m_children.size());
    for (const auto& child : m_children)
        copy->m_children.push_back(child->duplicate(model, copy));
    return copy;
}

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

// When the value is already set, the call ends before the children are visited, so the subtree is
// expected to share one highlight state.
void Support::enableHighlight(bool highlight)
{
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
    m_aabbOutdated = true;
}

// Neither back link is set here: the caller has to use setParentSupport() and setParentModel(), or
// a later change inside the child will not climb to this support. The child takes over this
// support's status.
void Support::addChild(const std::shared_ptr<Support>& child)
{
    // A child already in the list is left alone, so it is neither listed twice nor given a new
    // status.
    if (std::find(m_children.begin(), m_children.end(), child) != m_children.end())
        return;
    m_children.push_back(child);
    child->resetStatus(m_status);
    child->setAttachFlag(true);
    supportChanged();
}

// A removed support must not stay picked or hovered. The hover is cleared only when it is this
// very child, compared by its Object address, so another hovered object keeps it.
void Support::dropFromSelection(const std::shared_ptr<Support>& child)
{
    PickContainer* picks = Singleton<PickContainer>::instance();
    picks->removeSupport(child);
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

// Looks through the whole subtree, not just the direct children; the support itself does not
// count.
bool Support::hasChild(const std::shared_ptr<Support>& child) const
{
    if (std::find(m_children.begin(), m_children.end(), child) != m_children.end())
        return true;
    return std::any_of(m_children.begin(), m_children.end(), [&](const auto& c) { return c->hasChild(child); });
}

// Direct children come first, then the descendants of each child in turn. With children A and B,
// where A holds C and B holds D, the result is A, B, C, D, and getNestChildCount() gives 2 + 1 + 1
// = 4.
std::vector<std::shared_ptr<Support>> Support::nestChildren() const
{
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

// The vertices stay in the part's own coordinates; the matrix beside each mesh places them.
Support::MeshList Support::getMeshInfo() const
{
    MeshList out;
    for (const RenderMeshInfo& part : m_renderMeshes)
        out.emplace_back(part.mesh.mesh(), worldMatrix(part));
    return out;
}

// Goes depth first: the own parts, then the complete list of one child before the next begins.
Support::MeshList Support::getNestMeshList() const
{
    MeshList out = getMeshInfo();
    for (const auto& child : m_children)
    {
        MeshList nested = child->getNestMeshList();
        out.insert(out.end(), nested.begin(), nested.end());
    }
    return out;
}

// Marks this support and every ancestor dirty, then reports to the model linked to the root, not
// to the one stored in this support. For a grandchild of a root that means three dirty flags,
// three resave reports and one box update. Without a model only the flags are set.
void Support::supportChanged()
{
    Support* root = this;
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
    model->needUpdateAllAABB();
}

void Support::translate(const cwmesh::Matrix4& m)
{
    // Multiplying from the left applies the new matrix after the existing placement, so moves add
    // up: 2 along z and then 3 gives 5. The children receive the same matrix because their
    // placement does not build on this one.
    m_transform = m * m_transform;
    setDirtyFlag();
    m_aabbOutdated = true;
    for (const auto& child : m_children)
        child->translate(m);
}

void Support::setTransform(const cwmesh::Matrix4& m)
{
    // Replaces the placement instead of adding to it. To restore a moved subtree, call this on
    // each support with its own saved matrix.
    m_transform = m;
    setDirtyFlag();
    m_aabbOutdated = true;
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

// Covers the own parts only, using their transformed vertices. Without parts the box stays
// invalid. The outdated flag is not cleared here but in getAABB().
void Support::updateAABB()
{
    m_aabb = cwmesh::AABB::invalid;
    for (const RenderMeshInfo& part : m_renderMeshes)
        m_aabb.merge(PublicFunc::calcAABB(part.mesh.mesh()->vertices, worldMatrix(part)));
}

cwmesh::AABB Support::getProjectionAABB(const cwmesh::Matrix4& view, const double* projection,
                                        const int* viewport) const
{
    cwmesh::AABB box = cwmesh::AABB::invalid;
    for (const RenderMeshInfo& part : m_renderMeshes)
        box.merge(PublicFunc::calcProjectionAABB(part.mesh.mesh(), worldMatrix(part), view, projection, viewport));
    return box;
}

// The ray is taken into the part's coordinates by the inverse matrix, and the point, normal and
// triangle found there are brought back. The distance is left for the caller to fill in.
bool Support::pointPick(PickInfo& info, const cwmesh::Ray& ray, const RenderMeshInfo& part) const
{
    const cwmesh::Matrix4 m = worldMatrix(part);
    std::vector<RenderMesh::PickResult> hits;
    if (!part.mesh.pointPick(PublicFunc::transformRay(ray, m.inverse()), hits))
        return false;
    const RenderMesh::PickResult& hit = hits.front();
    info.model.reset();
    info.point = m * hit.point;
    // Normals need their own matrix, since one that scales unevenly or shears, as
    // makeTransformMatrix() builds, would tilt them off the surface. The result is brought back to
    // unit length.
    info.normal = unitOrZero(PublicFunc::getNormalMatrix(m) * hit.normal);
    info.triangle = part.mesh.mesh()->getTriangle(hit.triangle);
    info.triangle.transform(m);
    return true;
}

bool Support::pointPick(PickInfo& info, bool& hitSelf, const cwmesh::Ray& ray) const
{
    hitSelf = false;
    // Starting at the largest value lets the first hit win; after that only a strictly nearer one
    // replaces it, so on a tie the earlier part or child stays.
    info.distance = FLOAT_MAX;
    bool hit = false;
    for (const RenderMeshInfo& part : m_renderMeshes)
    {
        PickInfo scratch;
        if (!pointPick(scratch, ray, part))
            continue;
        // Measured between the placed point and the original ray origin, because lengths in the
        // part's own coordinates may be scaled and could not be compared between parts.
        scratch.distance = (scratch.point - ray.origin).length();
        if (scratch.distance < info.distance)
        {
            info = scratch;
            hitSelf = true;
            hit = true;
        }
    }
    for (const auto& child : m_children)
    {
        PickInfo scratch;
        bool childSelf = false;
        if (!child->pointPick(scratch, childSelf, ray) || scratch.distance >= info.distance)
            continue;
        info = scratch;
        hit = true;
        hitSelf = false;
        // Set only for a hit on the child's own parts. For a deeper hit the copied info already
        // names the descendant, and writing the child here would lose it.
        if (childSelf)
            info.support = child;
    }
    return hit;
}

// The first own part hit ends the search, so the children are not tested then. Otherwise each
// child is asked with a fresh list, and either the child itself or the hits from below it are
// added.
bool Support::rectanglePick(std::vector<PickInfo>& out, bool& hitSelf, const cwmesh::Vector2& min,
                            const cwmesh::Vector2& max, const cwmesh::Matrix4& view, const double* projection,
                            const int* viewport) const
{
    hitSelf = false;
    for (const RenderMeshInfo& part : m_renderMeshes)
    {
        if (part.mesh.rectanglePick(view * worldMatrix(part), projection, viewport, min, max))
        {
            hitSelf = true;
            return true;
        }
    }
    for (const auto& child : m_children)
    {
        std::vector<PickInfo> scratch;
        bool childSelf = false;
        if (!child->rectanglePick(scratch, childSelf, min, max, view, projection, viewport))
            continue;
        if (childSelf)
        {
            PickInfo self;
            self.support = child;
            out.push_back(self);
        }
        else
        {
            out.insert(out.end(), scratch.begin(), scratch.end());
        }
    }
    // The result is read from the list, so the caller should pass it in empty.
    return !out.empty();
}

cwmesh::Matrix4 Support::makeTransformMatrix(const cwmesh::Vector3& top, const cwmesh::Vector3& bottom,
                                             bool downward)
{
    // Points at equal height would give a division by zero below and a matrix without an inverse,
    // which picking needs, so a tiny height stands in.
    float h = std::fabs(top.z - bottom.z);
    if (h == 0.0f)
        h = 1e-6f;
    cwmesh::Matrix4 scale;
    scale[2][2] = h;
    cwmesh::Matrix4 a;
    const cwmesh::Vector3& foot = downward ? top : bottom;
    const cwmesh::Vector3& head = downward ? bottom : top;
    // Shear per unit of height, which the scale by h turns into the full offset. With bottom (1,
    // 0, 2) and top (3, 0, 10), h is 8 and the shear 2 / 8 = 0.25, so z = 1 lands at x = 1 + 0.25
    // * 8 = 3 and z = 2 + 8 = 10.
    a[0][2] = (head.x - foot.x) / h;
    a[1][2] = (head.y - foot.y) / h;
    a.setTrans(foot);
    if (downward)
    {
        // Y is flipped together with z: two flips make a half turn, which keeps the triangle
        // winding, while one alone would turn the faces inside out.
        a[1][1] = -1.0f;
        a[2][2] = -1.0f;
    }
    return a * scale;
}

void Support::statusChanged()
{
    Support* root = this;
    while (const std::shared_ptr<Support> parent = root->getParentSupport())
        root = parent.get();
    if (const std::shared_ptr<Model> model = root->getParentModel())
        model->needResave();
}

void Support::dirtyChanged()
{
    // Only a raised flag is passed on to the model; lowering one must not mark the model dirty.
    if (!m_dirty)
        return;
    Support* root = this;
    while (const std::shared_ptr<Support> parent = root->getParentSupport())
        root = parent.get();
    if (const std::shared_ptr<Model> model = root->getParentModel())
        model->setDirtyFlag();
}

Color Support::getSupportColor(ModelRenderMode mode) const
{
    const Scene* scene = Singleton<Scene>::instance();
    const ColorManager* colors = Singleton<ColorManager>::instance();
    const std::shared_ptr<Model> model = getParentModel();
    int bits = m_status;
    // With this highlight type the support also shows the picked and hover state of its model.
    if (scene->highlightType() == HT_MODEL_AND_SUPPORT && model)
        bits |= model->status();
    const bool picked = bits & RS_PICKED;
    const bool hover = bits & RS_HOVER;
    // In support editing the order of precedence is error, picked and hovered, hovered, picked,
    // plain. Translucent drawing skips this block and takes the model colours even while editing.
    if (mode != MRM_TRANSLUCENT && scene->renderMode() == RM_SUPPORT_EDIT)
    {
        if (m_errorFlag)
            return colors->getSupportPreviewErrorColor();
        if (picked && hover)
            return colors->getPickedSupportHoverColor();
        if (hover)
            return colors->getSupportHoverColor();
        return picked ? colors->getPickedSupportColor() : colors->getSupportColor();
    }
    const ExtruderType head = model ? model->drawnExtruder() : ET_NONE;
    if (picked && (m_status & RS_HOVER))
        return colors->getPickedModelHoverColor(head);
    if (hover)
        return colors->getModelHoverColor(head);
    return picked ? colors->getPickedModelColor(head) : colors->getModelColor(head);
}

// Every call needs a matching endRender(), which pops the attributes and the matrix again.
void Support::beginRender(ModelRenderMode mode)
{
    glPushMatrix();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glEnable(GL_DEPTH_TEST);
    if (mode == MRM_TRANSLUCENT)
    {
        glDisable(GL_LIGHTING);
        // Translucent faces are still tested against the depth buffer but do not write to it, so
        // they do not hide what is drawn after them.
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

// A hidden support hides its whole subtree, since the return comes before the children are drawn.
void Support::render(ModelRenderMode mode, const cwmesh::AABB& box, ClipType clip, float clipHeight, float alpha)
{
    if (!isVisible())
        return;
    // A clipped preview uses the translucent GL state, while its colour below is still chosen by
    // the mode that was passed in.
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
            // The gradient spans the z range of the box passed in, not of this support. If the
            // shader cannot be used, the part is not drawn.
            if (shaders->useGradualShader(world, box.min.z, box.max.z))
            {
                part.mesh.render();
                shaders->unuseGradualShader();
            }
        }
        else
        {
            const Color& floor =
                mode == MRM_SUPPORT_PREVIEW ? colors->getSupportColor() : colors->getTouchFloorSurfaceColor();
            // The steepness limit is passed as a sine: 45 degrees becomes about 0.707.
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
    // The state is restored before the children are drawn, because each child sets up its own
    // state and multiplies its full placement onto the caller's matrix.
    endRender();
    for (const auto& child : m_children)
        child->render(mode, box, clip, clipHeight, alpha);
}

void Support::renderForImage()
{
    if (!isVisible())
        return;
    glPushMatrix();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_LIGHTING);
    setMaterial(getSupportColor(MRM_NORMAL));
    ShaderManager* shaders = Singleton<ShaderManager>::instance();
    for (RenderMeshInfo& part : m_renderMeshes)
    {
        const cwmesh::Matrix4 world = worldMatrix(part);
        glPushMatrix();
        multMatrix(world);
        const bool bound = shaders->useFloorClipShader(world);
        // Drawn even when the shader is not bound, unlike in render(); only a bound shader is
        // released afterwards.
        part.mesh.render();
        if (bound)
            shaders->unuseFloorClipShader();
        glPopMatrix();
    }
    glPopAttrib();
    glPopMatrix();
    for (const auto& child : m_children)
        child->renderForImage();
}

} // namespace graph

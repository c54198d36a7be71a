/*
 * Keeps a model's placement, extruder and supports, and passes changes on to the scene. The placed
 * position is m_initMatrix followed by m_transform; translation, rotation and scale are also kept
 * as separate parts, so that the set methods can apply just the difference to their target.
 * Changes of placement go through needUpdateAABB, which marks the model unsaved and its boxes out
 * of date; allAABB rebuilds the combined box when next asked. Supports that leave the model must
 * also leave the pick container and the hover object, which are shared through a singleton.
 */
#include "Model.h"

#include "ColorManager.h"
#include "PickContainer.h"
#include "PublicFunc.h"
#include "Scene.h"
#include "Singleton.h"
#include "Support.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>

namespace graph
{

namespace
{

// Sets only the translation, so a default Matrix4 has to be the identity; scaleMatrix and
// rotationMatrix rely on the same.
cwmesh::Matrix4 translationMatrix(const cwmesh::Vector3& v)
{
    cwmesh::Matrix4 t;
    t.setTrans(v);
    return t;
}

cwmesh::Matrix4 scaleMatrix(const cwmesh::Vector3& f)
{
    cwmesh::Matrix4 s;
    s[0][0] = f.x;
    s[1][1] = f.y;
    s[2][2] = f.z;
    return s;
}

cwmesh::Matrix4 rotationMatrix(const cwmesh::Matrix3& r)
{
    cwmesh::Matrix4 m;
    m.setMatrix3(r);
    return m;
}

// The selection drops a support that leaves the document, also as the object under the mouse.
void clearHoverIf(const std::shared_ptr<Support>& s)
{
    PickContainer* picks = Singleton<PickContainer>::instance();
    if (picks->getHoverObject().get() == static_cast<Object*>(s.get()))
        picks->setHoverObject(nullptr);
}

} // namespace

// The supports and the scene pointer are not copied; duplicateSupportsInto clones the supports for
// the copy afterwards.
Model::Model(const Model& other)
    : Object(other),
      m_aabb(other.m_aabb),
      m_allAABB(other.m_allAABB),
      m_initMatrix(other.m_initMatrix),
      m_transform(other.m_transform),
      m_rotation(other.m_rotation),
      m_translation(other.m_translation),
      m_scale(other.m_scale),
      m_defaultExtruder(other.m_defaultExtruder),
      m_extruder(other.m_extruder)
{
}

void Model::clearDirtyFlag()
{
    Object::clearDirtyFlag();
    for (const auto& support : m_supports)
        support->clearDirtyFlag();
}

void Model::needUpdate()
{
    if (m_scene)
        m_scene->needRerender(UT_MODEL);
}

void Model::needResave()
{
    // Only a change can be reported: telling the scene "clean" would also wipe the
    // unsaved marks of every other model (supports call this on models that are clean).
    if (m_scene && m_dirty)
        m_scene->setDirty(true);
}

void Model::renderSupport(ModelRenderMode mode, const cwmesh::AABB& box, ClipType clip, float clipHeight, float alpha)
{
    if (!isVisible())
        return;
    for (const auto& support : m_supports)
        support->render(mode, box, clip, clipHeight, alpha);
}

void Model::renderForImage() {}

void Model::renderSupportForImage() {}

bool Model::isUnrenderable() const
{
    return false;
}

Scene* Model::scene() const
{
    return m_scene;
}

const cwmesh::AABB& Model::aabb() const
{
    return m_aabb;
}

// Works from a cache: whatever moves, adds or removes a support has to get needUpdateAllAABB
// called, or the old box is returned.
const cwmesh::AABB& Model::allAABB() const
{
    if (m_allAABBOutdated)
    {
        m_allAABB = aabb();
        for (const auto& support : allSupports())
            m_allAABB.merge(support->getAABB());
        m_allAABBOutdated = false;
    }
    return m_allAABB;
}

cwmesh::AABB Model::projectionAABB(const cwmesh::Matrix4&, const double*, const int*, bool) const
{
    return cwmesh::AABB();
}

ModelPtr Model::duplicate() const
{
    return nullptr;
}

// While the box is still out of date, further calls just mark the model unsaved; only the first
// asks for a redraw and outdates the combined box.
void Model::needUpdateAABB()
{
    // Marked before the early return: a save may have cleared the mark while the box was
    // still outdated from an earlier change.
    setDirtyFlag();
    if (m_aabbOutdated)
        return;
    m_aabbOutdated = true;
    needUpdate();
    needUpdateAllAABB();
}

void Model::needUpdateAllAABB()
{
    m_allAABBOutdated = true;
}

// Multiplies onto the current OpenGL matrix; a caller that needs the old one back has to push it
// first.
void Model::transform(const cwmesh::Matrix4& m) const
{
    double gl[16];
    PublicFunc::toGLMatrix(m, gl);
    glMultMatrixd(gl);
}

cwmesh::Matrix4 Model::fullTransformedMatrix(bool withBaseHeight) const
{
    // m_initMatrix acts first. The base height is added to the finished z position, so neither
    // rotation nor scale affects it.
    cwmesh::Matrix4 full = m_transform * m_initMatrix;
    if (withBaseHeight)
        full[2][3] += m_baseHeight;
    return full;
}

void Model::setInitMatrix(const cwmesh::Matrix4& m)
{
    m_initMatrix = m;
    needUpdateAABB();
}

cwmesh::Vector3 Model::initPosition() const
{
    cwmesh::Vector3 position, scale;
    cwmesh::Matrix3 orientation;
    m_initMatrix.decomposition(position, scale, orientation);
    return position;
}

cwmesh::Vector3 Model::initScale() const
{
    cwmesh::Vector3 position, scale;
    cwmesh::Matrix3 orientation;
    m_initMatrix.decomposition(position, scale, orientation);
    return scale;
}

cwmesh::Vector3 Model::initRotation() const
{
    cwmesh::Vector3 axis;
    float angle = 0.0f;
    m_initMatrix.getMatrix3().toAngleAxis(axis, angle);
    // One vector carries both: its direction is the axis, its length the angle.
    return axis * angle;
}

void Model::translate(const cwmesh::Vector3& v, bool moveSupports)
{
    const cwmesh::Matrix4 t = translationMatrix(v);
    // Multiplying from the left moves the model along the document's axes, whatever its rotation.
    // m_translation sums these moves only; rotate and scale leave it alone although they can shift
    // the matrix's own translation.
    m_transform = t * m_transform;
    m_translation += v;
    needUpdateAABB();
    if (!moveSupports)
        return;
    for (const auto& support : m_supports)
        support->translate(t);
}

void Model::setTranslation(const cwmesh::Vector3& p, bool moveSupports)
{
    translate(p - m_translation, moveSupports);
}

void Model::rotate(const cwmesh::Vector3& axis, float angle, RotatePolicy policy, const cwmesh::Vector3& point)
{
    cwmesh::Matrix3 r;
    r.fromAngleAxis(axis, angle);
    rotate(r, policy, point);
}

void Model::rotate(const cwmesh::Matrix3& r, RotatePolicy policy, const cwmesh::Vector3& point)
{
    const cwmesh::Vector3 c = policy == RP_MODEL_CENTER ? placedCenter() : point;
    // Read from the right: centre to the origin, turn, back again, so c stays in place. The
    // supports are not turned.
    m_transform = translationMatrix(c) * rotationMatrix(r) * translationMatrix(-c) * m_transform;
    needUpdateAABB();
    m_rotation = r * m_rotation;
}

void Model::setRotation(const cwmesh::Matrix3& r)
{
    // rotate multiplies from the left, so the turn still missing is r times the inverse of the
    // present rotation R: (r * inverse(R)) * R gives r.
    rotate(r * m_rotation.inverse(0.001f), RP_MODEL_CENTER, cwmesh::Vector3::zero);
    needUpdateAABB();
}

void Model::scale(const cwmesh::Vector3& f, ScalePolicy policy, const cwmesh::Vector3& point)
{
    const cwmesh::Vector3 c = policy == SP_POINT ? point : placedCenter();
    // c stays fixed: a factor of 2 about x = 10 takes a point at 13 to 16.
    const cwmesh::Matrix4 m = translationMatrix(c) * scaleMatrix(f) * translationMatrix(-c);
    m_transform = m * m_transform;
    if (f.x >= 0.0f && f.y >= 0.0f && f.z >= 0.0f)
    {
        m_scale = m_scale * f;
    }
    else
    {
        // A mirror: the stored scale stays, the supports are mirrored with the model.
        for (const auto& support : m_supports)
            support->translate(m);
    }
    needUpdateAABB();
}

void Model::setScale(const cwmesh::Vector3& s, ScalePolicy policy, const cwmesh::Vector3& point)
{
    // Applies only the missing factor: from 2 to 3 that is 1.5. No component of m_scale may be
    // zero.
    scale(s / m_scale, policy, point);
}

void Model::mirror(AxisType axis, const cwmesh::Vector3& point)
{
    cwmesh::Vector3 f(1.0f, 1.0f, 1.0f);
    // Any other axis value leaves all factors at 1. A factor of -1 about x = 10 takes 13 to 7, and
    // scale then mirrors the supports as well.
    if (axis >= AT_X && axis <= AT_Z)
        f[axis] = -1.0f;
    scale(f, SP_POINT, point);
}

void Model::setTransformedMatrix(const cwmesh::Matrix4& m)
{
    m_transform = m;
    // Splits the matrix into its parts, so that later setTranslation, setRotation and setScale
    // calls work out their difference from matching values.
    m.decomposition(m_translation, m_scale, m_rotation);
    needUpdateAABB();
}

Model::Placement Model::placement() const
{
    Placement p{m_transform, m_rotation, m_translation, m_scale, {}};
    for (const auto& support : allSupports())
        p.supports.emplace_back(support, support->transform());
    return p;
}

// Restores matrices only: supports added since the snapshot stay where they are, and removed ones
// are not added again.
void Model::setPlacement(const Placement& p)
{
    m_transform = p.transform;
    m_rotation = p.rotation;
    m_translation = p.translation;
    m_scale = p.scale;
    for (const auto& [support, matrix] : p.supports)
        support->setTransform(matrix);
    needUpdateAABB();
    // The box may already be out of date while the supports' part of it is not.
    needUpdateAllAABB();
}

void Model::setExtruder(ExtruderType e, bool markUnsaved)
{
    if (m_extruder == e)
        return;
    m_extruder = e;
    if (markUnsaved)
        setDirtyFlag();
    needUpdate();
}

ExtruderType Model::drawnExtruder() const
{
    return m_scene ? m_scene->drawnExtruder(m_extruder) : m_extruder;
}

SupportPtrs Model::allSupports() const
{
    SupportPtrs all = m_supports;
    for (const auto& support : m_supports)
    {
        const SupportPtrs nested = support->nestChildren();
        all.insert(all.end(), nested.begin(), nested.end());
    }
    return all;
}

int Model::getAllSupportCount() const
{
    int count = static_cast<int>(m_supports.size());
    for (const auto& support : m_supports)
        count += support->getNestChildCount();
    return count;
}

int Model::getSupportInfo(std::vector<std::pair<std::shared_ptr<cwmesh::Mesh>, cwmesh::Matrix4>>& out) const
{
    out.clear();
    for (const auto& support : m_supports)
    {
        for (auto& part : support->getNestMeshList())
        {
            // The same lift that fullTransformedMatrix(true) gives the model, so supports and
            // model stay aligned.
            part.second[2][3] += m_baseHeight;
            out.push_back(std::move(part));
        }
    }
    return static_cast<int>(out.size());
}

void Model::addSupport(std::shared_ptr<Support> s)
{
    if (!s || std::find(m_supports.begin(), m_supports.end(), s) != m_supports.end())
        return;
    m_supports.push_back(std::move(s));
    setDirtyFlag();
    needUpdateAllAABB();
}

// Taking `s` by value keeps the support alive after it is erased from the list; the calls that
// follow still need it.
void Model::removeSupport(std::shared_ptr<Support> s)
{
    auto it = std::find(m_supports.begin(), m_supports.end(), s);
    if (it == m_supports.end())
        return;
    m_supports.erase(it);
    Singleton<PickContainer>::instance()->removeSupport(s);
    clearHoverIf(s);
    setDirtyFlag();
    needUpdateAllAABB();
}

void Model::clearSupport()
{
    if (m_supports.empty())
        return;
    Singleton<PickContainer>::instance()->removeModelSupport(this);
    for (const auto& support : m_supports)
        clearHoverIf(support);
    m_supports.clear();
    setDirtyFlag();
    needUpdateAllAABB();
}

cwmesh::Vector3 Model::placedCenter() const
{
    // Leaves the base height out because m_transform, to which turns and scales about this centre
    // are applied, does not contain it.
    return fullTransformedMatrix(false) * modelCenter();
}

bool Model::pickSupports(PickInfo& info, const cwmesh::Ray& ray) const
{
    // The nearest hit wins, measured from the ray's origin; at equal distance the earlier support
    // stays. `info` is also written when nothing is hit.
    info.distance = FLOAT_MAX;
    bool hit = false;
    for (const auto& support : m_supports)
    {
        PickInfo scratch;
        bool hitSelf = false;
        if (!support->pointPick(scratch, hitSelf, ray))
            continue;
        scratch.distance = (scratch.point - ray.origin).length();
        if (scratch.distance >= info.distance)
            continue;
        info = scratch;
        hit = true;
        if (hitSelf)
            info.support = support;
    }
    return hit;
}

bool Model::rectanglePickSupports(std::vector<PickInfo>& out, const cwmesh::Vector2& a, const cwmesh::Vector2& b,
                                  const cwmesh::Matrix4& view, const double* projection, const int* viewport) const
{
    for (const auto& support : m_supports)
    {
        std::vector<PickInfo> scratch;
        bool hitSelf = false;
        if (!support->rectanglePick(scratch, hitSelf, a, b, view, projection, viewport))
            continue;
        // A support that is hit itself gives one entry of its own, and what `scratch` holds is
        // dropped; otherwise the results in `scratch` are passed on.
        if (hitSelf)
        {
            PickInfo self;
            self.support = support;
            out.push_back(self);
        }
        else
        {
            out.insert(out.end(), scratch.begin(), scratch.end());
        }
    }
    return !out.empty();
}

// `copy` must not return null, since the supports are put into its result at once. An exception is
// reported and then passed on to the caller.
ModelPtr Model::duplicateWithSupports(const std::function<ModelPtr()>& copy) const
{
    try
    {
        ModelPtr model = copy();
        duplicateSupportsInto(model);
        return model;
    }
    catch (...)
    {
        std::printf("Fail To Duplicate Model, May Be Not Enough Memory!\n");
        std::fflush(stdout);
        throw;
    }
}

Color Model::highlightedColor() const
{
    const ColorManager* colors = Singleton<ColorManager>::instance();
    const ExtruderType head = drawnExtruder();
    const HighlightType highlight = m_scene ? m_scene->highlightType() : HT_NONE;
    if (highlight == HT_MODEL_AND_SUPPORT || highlight == HT_MODEL)
    {
        const bool picked = m_status & RS_PICKED;
        const bool hover = m_status & RS_HOVER;
        // Both bits are tested together first; otherwise a picked model under the mouse would get
        // the plain picked colour.
        if (picked && hover)
            return colors->getPickedModelHoverColor(head);
        if (picked)
            return colors->getPickedModelColor(head);
        if (hover)
            return colors->getModelHoverColor(head);
    }
    return colors->getModelColor(head);
}

void Model::duplicateSupportsInto(const ModelPtr& copy) const
{
    copy->m_supports.clear();
    for (const auto& support : m_supports)
        copy->m_supports.push_back(support->duplicate(copy, nullptr));
}

} // namespace graph

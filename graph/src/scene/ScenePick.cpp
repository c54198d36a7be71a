/*
 * Finds what lies under a pixel or inside a screen rectangle, and tests boxes and points against
 * the build volume. Point picks build a ray from the camera, put it to each candidate of the top
 * level and keep the nearest hit; rectangle picks pass matrices to the models and collect
 * everything caught. Models and columns are kept in coordinates of their level, so either the ray
 * is lowered or the matrix is raised by the level's base height, while loose supports use the
 * scene's coordinates directly. Only the top level can be picked, and without levels those picks
 * return false.
 */
#include "Scene.h"

#include "BaseFrame.h"
#include "CutPlane.h"
#include "GcodeModel.h"
#include "MeshModel.h"
#include "Model.h"
#include "PrimeTower.h"
#include "PublicFunc.h"
#include "ScaffoldSupport.h"
#include "Singleton.h"
#include "Support.h"
#include "SupportCache.h"
#include "SvgModel.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace graph
{

namespace
{

float distanceFrom(const cwmesh::Ray& ray, const cwmesh::Vector3& p)
{
    return (p - ray.origin).length();
}

// Slab test, so that picks skip models the ray misses without touching their meshes. The
// box is widened a little so that hits on its faces are never lost to rounding.
bool rayHitsBox(const cwmesh::Ray& ray, const cwmesh::AABB& box)
{
    constexpr float margin = 0.01f;
    float tNear = -FLOAT_MAX;
    float tFar = FLOAT_MAX;
    const float origin[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
    const float dir[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
    const float lo[3] = {box.min.x - margin, box.min.y - margin, box.min.z - margin};
    const float hi[3] = {box.max.x + margin, box.max.y + margin, box.max.z + margin};
    for (int i = 0; i < 3; ++i)
    {
        // Rejects an inverted box, such as one that encloses nothing. Written as a negation so
        // that NaN bounds are rejected too.
        if (!(lo[i] <= hi[i]))
            return false;
        // A ray parallel to this pair of planes never crosses them, so it either lies between them
        // all the way or misses. Handling it here avoids dividing by zero.
        if (dir[i] == 0.0f)
        {
            if (origin[i] < lo[i] || origin[i] > hi[i])
                return false;
            continue;
        }
        // Distances at which the ray crosses the two planes. For a box from 0 to 10, widened to
        // -0.01 and 10.01, an origin at -5 and direction 1 give 4.99 and 15.01.
        float t1 = (lo[i] - origin[i]) / dir[i];
        float t2 = (hi[i] - origin[i]) / dir[i];
        // A ray running towards lower values meets the upper plane first, so the two are put in
        // order.
        if (t1 > t2)
            std::swap(t1, t2);
        tNear = std::max(tNear, t1);
        tFar = std::min(tFar, t2);
        // No overlap of the three intervals means a miss, and a negative tFar means that the box
        // lies behind the origin. A negative tNear alone is fine: the ray then starts inside the
        // box.
        if (tNear > tFar || tFar < 0.0f)
            return false;
    }
    return true;
}

// The candidate's hit, measured from the pick's own ray origin, wins when it is nearer.
bool takeNearer(PickInfo& result, PickInfo& hit, const cwmesh::Ray& ray)
{
    hit.distance = distanceFrom(ray, hit.point);
    // At equal distance the earlier result stays, so list order decides ties. The result passed in
    // has to start with a distance larger than any possible hit, or nothing could win.
    if (hit.distance >= result.distance)
        return false;
    result = hit;
    return true;
}

// Asks each candidate in list order; the nearest hit, measured from the ray the pick built,
// becomes the result and is named by `name`. One working record serves every candidate.
template <typename List, typename Test, typename Name>
bool nearestHit(PickInfo& result, const List& candidates, const cwmesh::Ray& ray, Test test, Name name)
{
    PickInfo hit;
    bool found = false;
    for (const auto& candidate : candidates)
    {
        // A candidate that was hit but is not nearer leaves found unchanged. When result already
        // holds a hit from an earlier list, the return value therefore tells whether this list
        // improved on it.
        if (test(candidate, hit) && takeNearer(result, hit, ray))
        {
            // Has to run after takeNearer, which overwrites the whole result and would wipe out a
            // name set earlier.
            name(candidate, hit);
            found = true;
        }
    }
    return found;
}

} // namespace

cwmesh::Ray Scene::getSceneRay(const cwmesh::Vector2& p) const
{
    return PublicFunc::getRay(p, getCameraViewMatrix(), m_viewport, m_projection);
}

cwmesh::Matrix4 Scene::levelPickMatrix() const
{
    // Takes coordinates of the top level to camera space by first raising them by the base height;
    // a ray built from this matrix is already in level coordinates.
    return getCameraViewMatrix() * translationMatrix({0.0f, 0.0f, topBaseHeight()});
}

cwmesh::Ray Scene::levelRay(const cwmesh::Ray& ray) const
{
    // Lowers the ray instead of raising the models: with a base height of 30, an origin at z = 100
    // becomes 70, and a point at 5 in the level matches 35 in the scene.
    return PublicFunc::transformRay(ray, translationMatrix({0.0f, 0.0f, -topBaseHeight()}));
}

bool Scene::pointPick(PickInfo& info, const cwmesh::Vector2& p)
{
    // Besides having nothing to pick, calling back() on an empty vector would be undefined
    // behaviour.
    if (m_scaffolds.empty())
        return false;
    PickInfo result;
    const cwmesh::Ray ray = getSceneRay(p);
    const cwmesh::Ray lifted = levelRay(ray);
    bool found = nearestHit(
        result, m_scaffolds.back().models, ray,
        [&](const ModelPtr& m, PickInfo& hit) { return rayHitsBox(lifted, m->aabb()) && m->pointPick(hit, lifted); },
        [&](const ModelPtr& m, const PickInfo&) { result.model = m; });
    if (m_cutPlane)
    {
        // Cleared first, so that the flag reflects this pick only and goes out when a model is in
        // front or the ray misses.
        m_cutPlane->setPicked(false);
        PickInfo disc;
        if (m_cutPlane->pointPick(disc, ray) && disc.distance < result.distance)
        {
            m_cutPlane->setPicked(true);
            // Replaces the whole record, including the model named before, so the hit no longer
            // points at a model behind the plane.
            result = disc;
            found = true;
        }
    }
    // The caller's record is written only for a hit. The manager relies on this when it compares
    // its distance after a miss.
    if (found)
        info = result;
    return found;
}

bool Scene::pointPickSupport(PickInfo& info, const cwmesh::Vector2& p)
{
    if (m_scaffolds.empty())
        return false;
    PickInfo result;
    const cwmesh::Ray ray = getSceneRay(p);
    const cwmesh::Ray lifted = levelRay(ray);
    const bool onModels = nearestHit(
        result, m_scaffolds.back().models, ray,
        [&](const ModelPtr& m, PickInfo& hit) {
            // The wider allAABB is used here, since supports can reach beyond the model's own box;
            // models without supports are skipped before any ray test.
            return !m->supports().empty() && rayHitsBox(lifted, m->allAABB()) && m->pointPickSupport(hit, lifted);
        },
        [&](const ModelPtr& m, const PickInfo&) { result.model = m; });
    // Supports on no model stand in the scene's own coordinates.
    bool self = false;
    // Continues with the same result, so a loose support has to beat the nearest attached one and
    // then replaces its model name as well.
    const bool loose = nearestHit(
        result, Singleton<SupportCache>::instance()->unattachedSupports(), ray,
        [&](const std::shared_ptr<Support>& s, PickInfo& hit) { return s->pointPick(hit, self, ray); },
        [&](const std::shared_ptr<Support>& s, const PickInfo&) {
            // self is written by the test just made for this same support, so it is read here
            // before the next candidate changes it. When it is false, the record keeps what that
            // test stored.
            if (self)
                result.support = s;
        });
    if (onModels || loose)
        info = result;
    return onModels || loose;
}

bool Scene::pointPickScaffoldSupport(PickInfo& info, const cwmesh::Vector2& p)
{
    if (m_scaffolds.empty())
        return false;
    PickInfo result;
    // Columns are met with a ray already in level coordinates, so hit points and ray origin share
    // one system and need no lowering.
    const cwmesh::Ray ray = PublicFunc::getRay(p, levelPickMatrix(), m_viewport, m_projection);
    const bool found = nearestHit(
        result, m_scaffolds.back().columns, ray,
        [&](const std::shared_ptr<ScaffoldSupport>& c, PickInfo& hit) { return c->pointPick(hit, ray); },
        [&](const std::shared_ptr<ScaffoldSupport>& c, const PickInfo&) { result.object = c; });
    if (found)
        info = result;
    return found;
}

bool Scene::pointPickPrimeTower(PickInfo& info, const cwmesh::Vector2& p)
{
    if (!m_primeTower)
        return false;
    // The tower writes straight into the caller's record, so the distance is reset first and,
    // unlike in the other picks, changes even on a miss.
    info.distance = FLOAT_MAX;
    const cwmesh::Ray ray = PublicFunc::getRay(p, levelPickMatrix(), m_viewport, m_projection);
    if (!m_primeTower->pointPick(info, ray))
        return false;
    info.distance = distanceFrom(ray, info.point);
    return true;
}

bool Scene::pointPickFrame(ViewMode& view, const cwmesh::Vector2& p)
{
    if (!m_baseFrame)
        return false;
    // Indexed by the picked face, so the order has to follow FramePicked; the first entry only
    // fills the place of FP_NONE and is never returned.
    static const ViewMode faceViews[] = {VM_HOME, VM_FRONT, VM_BACK, VM_LEFT, VM_RIGHT, VM_TOP, VM_BOTTOM};
    const cwmesh::Ray ray =
        PublicFunc::getRay(p, getCameraMatrix() * getViewMatrix(), m_viewport, m_projection);
    BaseFrame::FramePicked face = BaseFrame::FP_NONE;
    // The range check guards the table lookup below, and on any failure view keeps the caller's
    // value.
    if (!m_baseFrame->pointPick(face, ray) || face <= BaseFrame::FP_NONE || face > BaseFrame::FP_BOTTOM)
        return false;
    view = faceViews[face];
    return true;
}

bool Scene::rectanglePick(std::vector<PickInfo>& out, const cwmesh::Vector2& a, const cwmesh::Vector2& b)
{
    if (m_scaffolds.empty())
        return false;
    out.clear();
    const cwmesh::Matrix4 m = levelPickMatrix();
    for (const ModelPtr& model : m_scaffolds.back().models)
    {
        if (model->rectanglePick(a, b, m, m_projection, m_viewport))
        {
            PickInfo info;
            info.model = model;
            out.push_back(info);
        }
    }
    return !out.empty();
}

bool Scene::rectanglePickSupport(std::vector<PickInfo>& out, const cwmesh::Vector2& a, const cwmesh::Vector2& b)
{
    if (m_scaffolds.empty())
        return false;
    out.clear();
    const cwmesh::Matrix4 m = levelPickMatrix();
    std::vector<PickInfo> list;
    for (const ModelPtr& model : m_scaffolds.back().models)
    {
        // One list is reused for all models, so it is emptied before each to keep earlier entries
        // from being added twice.
        list.clear();
        if (!model->rectanglePickSupport(list, a, b, m, m_projection, m_viewport))
            continue;
        // The entries get their owner here, which lets the caller turn a caught support into a
        // pick of its model.
        for (PickInfo& info : list)
            info.model = model;
        out.insert(out.end(), list.begin(), list.end());
    }
    // Loose supports are tested without the base height, because they do not stand in level
    // coordinates.
    const cwmesh::Matrix4 sceneMatrix = getCameraViewMatrix();
    for (const auto& support : Singleton<SupportCache>::instance()->unattachedSupports())
    {
        list.clear();
        bool self = false;
        if (!support->rectanglePick(list, self, a, b, sceneMatrix, m_projection, m_viewport))
            continue;
        // When the support itself was caught, one entry naming it replaces the list; otherwise the
        // entries it supplied are taken over unchanged.
        if (self)
        {
            PickInfo info;
            info.support = support;
            out.push_back(info);
        }
        else
        {
            out.insert(out.end(), list.begin(), list.end());
        }
    }
    return !out.empty();
}

// --- build-volume tests

bool Scene::isPointInFrame(const cwmesh::Vector2& p) const
{
    // Without a frame there is no limit, so any point counts as inside.
    if (!m_baseFrame)
        return true;
    const float hw = usableHalfWidth();
    const float hd = m_baseFrame->depth() / 2.0f;
    // Allows 0.0025 beyond each edge for rounding: with a half width of 100, x = 100.002 is inside
    // and 100.01 is outside.
    return !(p.x + hw < -0.0025f || p.x - hw > 0.0025f || p.y + hd < -0.0025f || p.y - hd > 0.0025f);
}

bool Scene::isModelInFrame(const std::vector<std::shared_ptr<MeshModel>>& models) const
{
    // With no models there is no box to test, so the frame's own out-of-frame state decides, and
    // having no frame counts as inside.
    if (models.empty())
        return !(m_baseFrame && m_baseFrame->isOutofFrame());
    return isAABBInFrame(PublicFunc::getModelAABB(models));
}

bool Scene::isGcodeInFrame(GcodeModel* model) const
{
    return model && isAABBInFrame(model->aabb());
}

bool Scene::isGcodeInFrame(SvgModel* model) const
{
    return model && isAABBInFrame(model->aabb());
}

bool Scene::isModelOnPlatform(const ModelPtrs& models) const
{
    // The lowest point has to be within 0.005 of zero in either direction, so sinking in fails
    // just like floating: 0.003 passes, 0.02 and -0.02 do not. An empty list passes.
    for (const ModelPtr& model : models)
        if (std::fabs(model->allAABB().min.z) > 0.005f)
            return false;
    return true;
}

} // namespace graph

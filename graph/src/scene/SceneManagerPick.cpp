/*
 * Turns mouse positions and rectangles into changes of the hover object and of the picked models
 * or supports. The render mode chooses which kind of object may be picked; the scene then finds
 * the nearest candidate, and this code decides whether something else hides it. A hover replaces
 * the hover object, while a click adds to the selection under the current pick mode. Bulk picks
 * switch the shared pick mode to PM_ADD for their duration and then put it back. After model picks
 * the rotate circle is brought in line with the selection before the update type is read from the
 * scene.
 */
#include "SceneManagerImpl.h"
#include "SceneAccess.h"

#include "BaseFrame.h"
#include "MeshModel.h"
#include "Model.h"
#include "ModelManipulation.h"
#include "PickContainer.h"
#include "PickInfo.h"
#include "PrimeTower.h"
#include "PublicFunc.h"
#include "Scene.h"
#include "Singleton.h"
#include "Support.h"

#include <algorithm>

namespace graph
{

namespace
{

cwmesh::Vector2 point(int x, int y)
{
    return {static_cast<float>(x), static_cast<float>(y)};
}

// Runs fn with the selection's pick mode set to add, restoring the previous one after.
template <typename Fn>
auto withAddMode(Fn fn)
{
    // The pick mode is shared state of the selection, so it is saved here and put back after fn
    // has run. The result is held in a variable meanwhile, which is why fn has to return a value.
    const PickMode before = picks()->getPickMode();
    picks()->setPickMode(PM_ADD);
    auto result = fn();
    picks()->setPickMode(before);
    return result;
}

} // namespace

bool SceneManagerImpl::pointPick(UpdateType& update, int x, int y, bool hover)
{
    update = UT_NONE;
    switch (scene()->renderMode())
    {
    case RM_MODEL_EDIT:
        return pointPickModelMode(update, x, y, hover);
    case RM_SUPPORT_EDIT:
        return pointPickSupportMode(update, x, y, hover);
    case RM_SCAFFOLD_EDIT:
        return pointPickScaffoldMode(update, x, y, hover);
    case RM_PRIME_TOWER_EDIT:
        return pointPickPrimeTowerMode(update, x, y, hover);
    default:
        return true;
    }
}

// Picks by the model rules whatever the render mode is, unlike pointPick, which chooses the rules
// from that mode.
bool SceneManagerImpl::pointPickModel(UpdateType& update, int x, int y, bool hover)
{
    update = UT_NONE;
    return pointPickModelMode(update, x, y, hover);
}

bool SceneManagerImpl::pointPickModelMode(UpdateType& update, int x, int y, bool hover)
{
    update = UT_NONE;
    Scene* s = scene();
    if (ModelManipulation* gizmo = s->m_manipulation)
    {
        // The gizmo is asked before the scene because its circle takes priority: a click on an
        // axis returns at once and leaves the selection alone, so a model behind the circle is not
        // picked by the same click. A hover goes on to the models.
        const int axis = gizmo->pickRotateAxis(point(x, y));
        update = gizmo->needRereaderRotateCircle() ? UT_ROTATE_RING : UT_NONE;
        if (axis != 0 && !hover)
            return true;
    }
    PickInfo info;
    bool hit = s->pointPick(info, point(x, y));
    // A hit without a model can be the cut plane. Supports are tried then as well, and a support
    // wins only when it is strictly nearer. For a support that stands on a model, the record names
    // that model, so clicking the support picks its model.
    if (!hit || !info.model)
    {
        PickInfo second;
        if (s->pointPickSupport(second, point(x, y)) && second.distance < info.distance)
        {
            info = second;
            hit = true;
        }
    }
    // A hit on the cut plane counts as a hit for the caller but names nothing that could be
    // hovered or added.
    const bool named = hit && (info.model || info.support);
    // A hover over nothing stores null, which removes the previous highlight. A click on nothing
    // leaves the selection as it is.
    if (hover)
        picks()->setHoverObject(named ? info.model : nullptr);
    else if (named)
        picks()->addModel(info.model);
    updateManipulation();
    // Overrides the circle's update only when the scene has something to report; otherwise
    // UT_ROTATE_RING from above would be lost.
    if (s->updateType() != UT_NONE)
        update = s->updateType();
    return hit;
}

bool SceneManagerImpl::pointPickSupportMode(UpdateType& update, int x, int y, bool hover)
{
    update = UT_NONE;
    Scene* s = scene();
    // Outside support editing nothing is picked, and the answer only tells whether any supports
    // are currently selected.
    if (s->renderMode() != RM_SUPPORT_EDIT)
        return !picks()->getSupports().empty();
    PickInfo info;
    bool hit = s->pointPickSupport(info, point(x, y));
    if (hit)
    {
        // A model in front hides the support. The comparison is strict, so at equal distance, as
        // where a support touches the surface, the support still wins.
        PickInfo model;
        if (s->pointPick(model, point(x, y)) && model.distance < info.distance)
            hit = false;
    }
    if (hover)
        picks()->setHoverObject(hit ? info.support : nullptr);
    else if (hit)
        picks()->addSupport(info.support);
    // Reported for a miss too, since the hover object may just have been cleared and its highlight
    // has to go.
    update = UT_SUPPORT;
    return hit;
}

// Tells whether something lies in front of a hit at the given distance. The model pick also covers
// the cut plane, so that can hide a column or the tower as well. Supports are only tested when no
// nearer model was found.
bool SceneManagerImpl::modelOrSupportNearer(int x, int y, float distance)
{
    PickInfo other;
    if (scene()->pointPick(other, point(x, y)) && other.distance < distance)
        return true;
    PickInfo support;
    return scene()->pointPickSupport(support, point(x, y)) && support.distance < distance;
}

bool SceneManagerImpl::pointPickScaffoldMode(UpdateType& update, int x, int y, bool hover)
{
    update = UT_NONE;
    Scene* s = scene();
    PickInfo info;
    bool hit = s->pointPickScaffoldSupport(info, point(x, y));
    if (hit && modelOrSupportNearer(x, y, info.distance))
    {
        // Resetting the record as well as the flag matters: the code below looks at info and not
        // at hit, so a hidden column would otherwise still be hovered.
        hit = false;
        info = PickInfo();
    }
    if (hover)
    {
        if (info.object)
            picks()->setHoverObject(info.object);
        else
            picks()->setHoverObject(info.model);
    }
    else if (info.model || info.support)
    {
        picks()->addModel(info.model);
    }
    update = s->updateType();
    return hit;
}

bool SceneManagerImpl::pointPickPrimeTowerMode(UpdateType& update, int x, int y, bool hover)
{
    update = UT_NONE;
    Scene* s = scene();
    PickInfo info;
    bool hit = s->pointPickPrimeTower(info, point(x, y));
    if (hit && modelOrSupportNearer(x, y, info.distance))
        hit = false;
    // The tower can only be hovered here. A click, a miss or a hidden tower all store null and so
    // end the highlight.
    picks()->setHoverObject(hit && hover ? s->primeTower() : nullptr);
    update = s->updateType();
    return hit;
}

void SceneManagerImpl::updateManipulation()
{
    ModelManipulation* gizmo = scene()->m_manipulation;
    if (!gizmo)
        return;
    if (picks()->getModels().empty())
        gizmo->hideRotateCircle();
    else
        gizmo->showRotateCircle();
}

// Ends all hover feedback and tells whether any of it was showing, so that the caller knows if a
// redraw is worthwhile. Each state is read before it is cleared, except the circle's, whose
// refresh flag is read after dropRotateAxis.
bool SceneManagerImpl::dropHover()
{
    Scene* s = scene();
    bool shown = picks()->getHoverObject() != nullptr;
    picks()->setHoverObject(nullptr);
    if (ModelManipulation* gizmo = s->m_manipulation)
    {
        gizmo->dropRotateAxis();
        shown = shown || gizmo->needRereaderRotateCircle();
    }
    if (const std::shared_ptr<PrimeTower> ghost = s->previewPrimeTower())
    {
        shown = shown || ghost->isVisible();
        ghost->hide();
    }
    return shown;
}

bool SceneManagerImpl::pointPickFrame(UpdateType& update, int x, int y)
{
    // The view found is discarded; this call serves only the hit result and the scene's update
    // type, and does not turn the camera.
    ViewMode view = VM_HOME;
    const bool hit = scene()->pointPickFrame(view, point(x, y));
    update = scene()->updateType();
    return hit;
}

bool SceneManagerImpl::setViewMode(int x, int y)
{
    Scene* s = scene();
    // The frame comes last: anything pickable under the pixel blocks the view change whatever its
    // distance, so a click meant for a model cannot turn the camera.
    if (s->m_manipulation && s->m_manipulation->pickRotateAxis(point(x, y)) != 0)
        return false;
    PickInfo info;
    if (s->pointPick(info, point(x, y)) || s->pointPickSupport(info, point(x, y)))
        return false;
    ViewMode view = VM_HOME;
    if (!s->pointPickFrame(view, point(x, y)))
        return false;
    setViewMode(view);
    return true;
}

bool SceneManagerImpl::pickAll(UpdateType& update)
{
    update = UT_NONE;
    switch (scene()->renderMode())
    {
    case RM_SUPPORT_EDIT:
        return pickAllSupportMode(update);
    case RM_MODEL_EDIT:
        return pickAllModelMode(update);
    default:
        return false;
    }
}

bool SceneManagerImpl::pickAllModelMode(UpdateType& update)
{
    update = UT_NONE;
    if (scene()->renderMode() != RM_MODEL_EDIT)
        return false;
    const ModelPtrs models = scene()->getModel(true);
    // Models that are already picked are skipped, so only the missing ones are passed to addModel.
    // The lambda returns 0 only because withAddMode stores and returns its result.
    withAddMode([&] {
        for (const ModelPtr& model : models)
            if (!(model->status() & RS_PICKED))
                picks()->addModel(model);
        return 0;
    });
    updateManipulation();
    update = scene()->updateType();
    return !models.empty();
}

bool SceneManagerImpl::pickAllSupportMode(UpdateType& update)
{
    update = UT_NONE;
    if (scene()->renderMode() != RM_SUPPORT_EDIT)
        return false;
    const ModelPtrs models = scene()->getModel(true);
    withAddMode([&] {
        for (const ModelPtr& model : models)
            for (const auto& support : model->allSupports())
                picks()->addSupport(support);
        return 0;
    });
    update = scene()->updateType();
    return !models.empty();
}

bool SceneManagerImpl::pickModels(UpdateType& update, ModelPtrs models)
{
    if (models.empty() || scene()->renderMode() != RM_MODEL_EDIT)
    {
        update = UT_NONE;
        return false;
    }
    // The old selection goes first, so the list replaces it instead of extending it; PM_ADD then
    // lets the models of the list gather.
    clearPickedModels();
    picks()->setPickMode(PM_ADD);
    for (const ModelPtr& model : models)
        picks()->addModel(model);
    update = UT_MODEL;
    return true;
}

bool SceneManagerImpl::rectanglePick(UpdateType& update, int x1, int y1, int x2, int y2)
{
    update = UT_NONE;
    Scene* s = scene();
    const RenderMode mode = s->renderMode();
    return withAddMode([&] {
        std::vector<PickInfo> infos;
        if (mode == RM_SUPPORT_EDIT)
        {
            if (!s->rectanglePickSupport(infos, point(x1, y1), point(x2, y2)))
                return false;
            for (const PickInfo& info : infos)
                picks()->addSupport(info.support);
            update = UT_SUPPORT;
            return true;
        }
        if (mode != RM_MODEL_EDIT)
            return false;
        // Supports are tried only when the rectangle catches no model, and they then stand for the
        // models that carry them.
        const bool found = s->rectanglePick(infos, point(x1, y1), point(x2, y2)) ||
                           s->rectanglePickSupport(infos, point(x1, y1), point(x2, y2));
        if (found)
        {
            ModelPtrs seen;
            for (const PickInfo& info : infos)
            {
                // Several supports of one model each bring their own entry, so three supports of
                // one model would add it three times. Entries without a model, such as loose
                // supports, are passed over.
                if (!info.model || std::find(seen.begin(), seen.end(), info.model) != seen.end())
                    continue;
                seen.push_back(info.model);
                picks()->addModel(info.model);
            }
            update = UT_MODEL;
        }
        updateManipulation();
        return found;
    });
}

bool SceneManagerImpl::clearPickedModels()
{
    // The hover object is dropped as well, so no highlight outlives the selection; the result
    // speaks only of the picked models.
    picks()->setHoverObject(nullptr);
    return picks()->clearModel();
}

bool SceneManagerImpl::clearPickedSupports()
{
    picks()->setHoverObject(nullptr);
    return picks()->clearSupport();
}

bool SceneManagerImpl::clearFramePickedStatus()
{
    BaseFrame* frame = scene()->m_baseFrame;
    return frame && frame->resetPickedFrame();
}

ModelPtrs SceneManagerImpl::getPickedModel()
{
    return picks()->getModels();
}

bool SceneManagerImpl::highlightPickedFacet(float x, float y)
{
    Scene* s = scene();
    if (s->renderMode() != RM_MODEL_EDIT)
        return false;
    PickInfo info;
    const bool hit = s->pointPick(info, {x, y});
    // Runs for a miss too, which hides the facet highlighted by the previous call.
    s->showPickedFacet(hit);
    if (hit)
        s->setPickedFacet(info.triangle, PublicFunc::modelToMeshModel(info.model));
    return hit;
}

} // namespace graph

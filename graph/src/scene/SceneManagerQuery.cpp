/*
 * Answers questions about the loaded models and the previewed print file, and manages that preview
 * and the scaffold preview plate. Counts and boxes are computed afresh from the scene's levels at
 * each call. Loading a G-code preview changes the scene's frame mode and clearing it brings the
 * former mode back, so the two calls belong together. The preview plate stores the height of its
 * upper side, while callers give and receive the height of its underside. The bar placement at the
 * end depends on its arguments alone.
 */
#include "SceneManagerImpl.h"
#include "SceneAccess.h"

#include "BaseFrame.h"
#include "CommandManager.h"
#include "GcodeModel.h"
#include "Model.h"
#include "ModelSliceSort.h"
#include "PickContainer.h"
#include "PublicFunc.h"
#include "ScaffoldInfoUpdateCommand.h"
#include "ScaffoldPlane.h"
#include "Scene.h"
#include "SlcModel.h"
#include "Singleton.h"
#include "SupportCache.h"
#include "SvgModel.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>


namespace graph
{

namespace
{

// Keeps an empty list away from getModelAABB and gives the invalid box instead. Supports are
// included in the box.
cwmesh::AABB modelsBox(const ModelPtrs& models)
{
    return models.empty() ? cwmesh::AABB::invalid : PublicFunc::getModelAABB(models, true);
}

} // namespace

// --- the previewed print file

void SceneManagerImpl::addGcodeModel(const GcodeId& id)
{
    REQUIRE_INITIALIZED();
    Scene* s = scene();
    // An SVG preview leaves the frame mode alone, so it returns before the mode is cached.
    if (id.type == GcodeId::SVG)
    {
        s->addGcodeModel(PublicFunc::getSvgFromGcodeId(id));
        return;
    }
    s->addGcodeModel(PublicFunc::getGcodeFromGcodeId(id));
    // The current mode has to be cached before the file's own mode replaces it; clearGcodeModel
    // reads it back from there.
    s->setCachedFrameMode(s->frameMode());
    s->setFrameMode(id.frameMode);
}

int SceneManagerImpl::getGcodeModelType()
{
    return scene()->m_gcodeModel ? 0 : 1;
}

void SceneManagerImpl::clearGcodeModel()
{
    REQUIRE_INITIALIZED();
    Scene* s = scene();
    // The frame mode is restored only for G-code, since only that branch of addGcodeModel changed
    // it. The test comes before the preview is cleared, because it relies on the model still being
    // there.
    if (s->m_gcodeModel)
        s->setFrameMode(s->cachedFrameMode());
    s->clearGcodeModel();
}

bool SceneManagerImpl::getGcodeCommentValues(GcodeCommentValue& values)
{
    if (!scene()->m_gcodeModel)
        return false;
    values = scene()->m_gcodeModel->commentValue();
    return true;
}

// --- counts and boxes

bool SceneManagerImpl::hasSlcModel()
{
    const ModelPtrs models = scene()->getModel(false);
    // typeid compares the exact dynamic type, so an object of a class derived from SlcModel would
    // not count.
    return std::any_of(models.begin(), models.end(),
                       [](const ModelPtr& m) { return typeid(*m) == typeid(SlcModel); });
}

int SceneManagerImpl::getModelCount(bool topOnly)
{
    return static_cast<int>(scene()->getModel(topOnly).size());
}

int SceneManagerImpl::getSupportCount(bool topOnly)
{
    // Supports that stand on no model are held in the cache and not by a level, so they are
    // counted whatever topOnly says.
    int count = static_cast<int>(Singleton<SupportCache>::instance()->unattachedSupports().size());
    for (const ModelPtr& model : scene()->getModel(topOnly))
        count += model->getAllSupportCount();
    return count;
}

int SceneManagerImpl::getScaffoldCount()
{
    // An empty list of levels still counts as one, so callers never see 0.
    return std::max<int>(1, static_cast<int>(scene()->m_scaffolds.size()));
}

int SceneManagerImpl::getAllModelAABB(float& minX, float& minY, float& minZ, float& maxX, float& maxY, float& maxZ,
                                      bool withSupports, bool topOnly)
{
    const Scene* s = scene();
    cwmesh::AABB box = cwmesh::AABB::invalid;
    // With topOnly the box stays in the coordinates of the top level, without its base height.
    // Otherwise each level's box is raised by that height before merging: a model from 0 to 10 on
    // a level at 30 contributes 30 to 40.
    if (topOnly)
    {
        const ModelPtrs models = s->getModel(true);
        if (!models.empty())
            box = PublicFunc::getModelAABB(models, withSupports);
    }
    else
    {
        for (const ScaffoldInfo& level : s->m_scaffolds)
        {
            // Levels without models are skipped, so they cannot stretch the result with a box that
            // encloses nothing.
            if (level.models.empty())
                continue;
            cwmesh::AABB levelBox = PublicFunc::getModelAABB(level.models, withSupports);
            levelBox.translate({0.0f, 0.0f, level.baseHeight});
            box.merge(levelBox);
        }
    }
    minX = box.min.x;
    minY = box.min.y;
    minZ = box.min.z;
    maxX = box.max.x;
    maxY = box.max.y;
    maxZ = box.max.z;
    return getModelCount(topOnly);
}

// --- build-volume tests

bool SceneManagerImpl::isPointAtCenter(const cwmesh::Vector3& p)
{
    // Tests x and y only, each up to and including 0.5 from the origin: (0.5, -0.3, 80) is at the
    // centre, (0.6, 0, 0) is not.
    return std::fabs(p.x) <= 0.5f && std::fabs(p.y) <= 0.5f;
}

bool SceneManagerImpl::isModelInFrame(bool& atCenter)
{
    return isModelInFrame(atCenter, scene()->getModel(false));
}

bool SceneManagerImpl::isModelInFrame(bool& atCenter, const ModelPtrs& models)
{
    // The box covers the supports too, so they can move its centre and decide whether it fits the
    // frame.
    const cwmesh::AABB box = modelsBox(models);
    atCenter = isPointAtCenter(box.getCenter());
    return scene()->isAABBInFrame(box);
}

bool SceneManagerImpl::isGcodeInFrame(bool& atCenter, const GcodeId& id)
{
    // Set before loading, so a file that cannot be loaded reports true here together with a false
    // result; only the result tells that case apart.
    atCenter = true;
    cwmesh::AABB box;
    if (id.type == GcodeId::SVG)
    {
        const SvgModel* model = PublicFunc::getSvgFromGcodeId(id);
        if (!model)
            return false;
        box = model->aabb();
    }
    else
    {
        const GcodeModel* model = PublicFunc::getGcodeFromGcodeId(id);
        if (!model)
            return false;
        box = model->aabb();
    }
    atCenter = isPointAtCenter(box.getCenter());
    return scene()->isAABBInFrame(box);
}

bool SceneManagerImpl::isGcodeInFrame(bool&)
{
    Scene* s = scene();
    // With no preview of either kind a null SVG pointer is passed on, which the scene answers with
    // false.
    return s->m_gcodeModel ? s->isGcodeInFrame(s->m_gcodeModel) : s->isGcodeInFrame(s->m_svgModel);
}

bool SceneManagerImpl::getGcodeBoxAndRoom(float box[6], float room[6])
{
    const Scene* s = scene();
    // Checked before the arrays are written, since the boxes need both a frame and a drawn model.
    if (!s->baseFrame() || (!s->m_gcodeModel && !s->m_svgModel))
        return false;
    const cwmesh::AABB frame = s->frameRoom();
    const cwmesh::AABB drawn = s->m_gcodeModel ? s->m_gcodeModel->aabb() : s->m_svgModel->aabb();
    const float values[2][6] = {{drawn.min.x, drawn.min.y, drawn.min.z, drawn.max.x, drawn.max.y, drawn.max.z},
                                {frame.min.x, frame.min.y, frame.min.z, frame.max.x, frame.max.y, frame.max.z}};
    std::copy(values[0], values[0] + 6, box);
    std::copy(values[1], values[1] + 6, room);
    return true;
}

bool SceneManagerImpl::isModelOnPlatform()
{
    return scene()->isModelOnPlatform(scene()->getModel(true));
}

bool SceneManagerImpl::isModelOnPlatform(const ModelPtrs& models)
{
    return scene()->isModelOnPlatform(models);
}

// --- thumbnail

bool SceneManagerImpl::getModelImage(QImage& image, int width, int height, bool withSupport, float margin,
                                     bool transparent)
{
    // The margin is the share of the image to leave free and is passed on as the share to fill, so
    // 0.1 becomes 0.9. The image is produced even without models; the result tells whether there
    // was one to show.
    image = scene()->getModelImage(width, height, withSupport, 1.0f - margin, transparent);
    return !scene()->getModel(false).empty();
}

// --- scaffold preview plate

int SceneManagerImpl::updatePreviewScaffoldPlane(const ScaffoldPlaneParam& param)
{
    Scene* s = scene();
    ScaffoldPlaneParam stored = param;
    // The plate keeps its upper height: height 20 with thickness 2 is stored as 22, and the getter
    // subtracts 2 again to return 20.
    stored.height = param.height + param.thickness;
    if (s->m_previewScaffoldPlane)
    {
        const ScaffoldPlaneParam& previous = s->m_previewScaffoldPlane->planeParam();
        // Recovers the previous underside with the previous thickness, so that a change of
        // thickness alone does not count as a move. This has to happen before setPlaneParam
        // replaces the old values.
        const float previousHeight = previous.height - previous.thickness;
        // Only a real change of height on a level that has columns issues a command, so repeated
        // calls with equal values do not fill the command manager.
        if (param.height != previousHeight && !s->m_scaffolds.empty() && !s->m_scaffolds.back().columns.empty())
        {
            Singleton<CommandManager>::instance()->callCommand(
                new ScaffoldInfoUpdateCommand(s->m_scaffolds.back().columns, param.height), true);
        }
    }
    else
    {
        const BaseFrame* frame = s->m_baseFrame;
        // Without a frame the plate starts with zero width and depth.
        s->m_previewScaffoldPlane =
            std::make_shared<ScaffoldPlane>(frame ? frame->width() : 0.0f, frame ? frame->depth() : 0.0f);
    }
    s->m_previewScaffoldPlane->setPlaneParam(stored);
    return 0;
}

int SceneManagerImpl::getPreviewScaffoldPlaneParam(ScaffoldPlaneParam& param)
{
    const auto& plane = scene()->m_previewScaffoldPlane;
    if (!plane)
        return -1;
    param = plane->planeParam();
    param.height -= param.thickness;
    return 0;
}

bool SceneManagerImpl::isCurrentScaffoldReady()
{
    const auto& levels = scene()->m_scaffolds;
    // Having no levels counts as ready; otherwise the last level needs at least one column.
    return levels.empty() || !levels.back().columns.empty();
}

bool SceneManagerImpl::isScaffoldValid()
{
    const auto& levels = scene()->m_scaffolds;
    // The last level may still lack columns, so it is left out. Writing i + 1 < size avoids size -
    // 1, which would wrap around for an empty list.
    for (std::size_t i = 0; i + 1 < levels.size(); ++i)
        if (levels[i].columns.empty())
            return false;
    return true;
}

// --- prime tower and print order

void SceneManagerImpl::showPreviewPrimeTower(bool show)
{
    scene()->showPreviewPrimeTower(show);
    // The hover is dropped for showing and for hiding alike, so no highlight remains from before
    // the switch.
    Singleton<PickContainer>::instance()->setHoverObject(nullptr);
}

bool SceneManagerImpl::isPrimeTowerOutofFrame()
{
    return scene()->isPrimeTowerOutofFrame(nullptr);
}

int SceneManagerImpl::sortModels(ModelPtrs& models, float& space, float spacingX, float spacingY, float heightLimit)
{
    ModelSliceSort sorter(spacingX, spacingY, heightLimit);
    return sorter.sort(models, space);
}

cwmesh::Matrix4 makeTransform(const cwmesh::Vector3& a, const cwmesh::Vector3& b, float width, float depth)
{
    const cwmesh::Vector3 v = b - a;
    const float length = v.length();
    // For coinciding points the direction stays zero instead of being divided by zero, and the
    // length below becomes 0.4.
    const cwmesh::Vector3 d = length > 0.0f ? v / length : v;
    // Lengthens the bar by 0.8 in total. From (0, 0, 10) to (10, 0, 10), l is 10.8 and the
    // translation starts at x = -0.2.
    const float l = (v + d * 0.4f).length() + 0.4f;
    const float e = a.z - 0.2f * d.z;
    // Stops the bar at the platform. With e = 10 and depth 3 it spans 7 to 10, so h is 3 and its
    // middle is 8.5; with e = 2 it spans 0 to 2, so h is only 2.
    const float zLow = std::max(0.0f, e - depth);
    const float h = std::fabs(e - zLow);
    cwmesh::Matrix4 t;
    t.setTrans({a.x - 0.2f * d.x, a.y - 0.2f * d.y, (zLow + e) / 2.0f});
    cwmesh::Matrix3 r;
    r.makeupMatrix(cwmesh::Vector3::unitX, d);
    cwmesh::Matrix4 rotation;
    rotation.setMatrix3(r);
    cwmesh::Matrix4 s;
    s[0][0] = l;
    s[1][1] = width;
    s[2][2] = h;
    // Applies from right to left: scale along the axes, turn x towards b, then move into place.
    // Another order would stretch the bar along the wrong directions.
    return t * rotation * s;
}

} // namespace graph

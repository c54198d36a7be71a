// The scaffold operations of the editor: levels raised on plates and columns. All of
// them act on the top level, except that any level can be copied.
#include "EditManagerImpl.h"
#include "SceneAccess.h"

#include "BaseFrame.h"
#include "CommandManager.h"
#include "Guarded.h"
#include "ScaffoldAddCommand.h"
#include "ScaffoldInfoAddCommand.h"
#include "ScaffoldInfoRemoveCommand.h"
#include "ScaffoldPlane.h"
#include "ScaffoldRemoveCommand.h"
#include "ScaffoldSupport.h"
#include "Scene.h"
#include "Singleton.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace graph
{

namespace
{

// A column may stand this far beyond the plate's edge.
constexpr float columnEdgeTolerance = 0.01f;

void record(Command* command)
{
    Singleton<CommandManager>::instance()->callCommand(command, true);
}

float frameWidth()
{
    const BaseFrame* frame = scene()->m_baseFrame;
    return frame ? frame->width() : 0.0f;
}

float frameDepth()
{
    const BaseFrame* frame = scene()->m_baseFrame;
    return frame ? frame->depth() : 0.0f;
}

bool isEmpty(const ScaffoldInfo& level)
{
    return level.models.empty() && !level.plane && level.columns.empty();
}

// A copy of the level at the index (the top level for any index that names no upper
// level), standing the preview plate's height above it, with copies of its objects.
ScaffoldInfo copyLevel(int index)
{
    const Scene* s = scene();
    const std::vector<ScaffoldInfo>& levels = s->m_scaffolds;
    const bool upper = index > 0 && index < static_cast<int>(levels.size());
    const ScaffoldInfo& source = upper ? levels[static_cast<std::size_t>(index)] : levels.back();
    const ScaffoldPlane& preview = *s->m_previewScaffoldPlane;

    ScaffoldInfo copy;
    copy.baseHeight = source.baseHeight + preview.planeParam().height;
    if (source.plane)
    {
        copy.plane = std::make_shared<ScaffoldPlane>(*source.plane);
    }
    else
    {
        ScaffoldPlaneParam param = preview.planeParam();
        param.height = 0.0f;
        copy.plane = std::make_shared<ScaffoldPlane>(preview);
        copy.plane->setPlaneParam(param);
    }
    for (const ModelPtr& model : source.models)
    {
        ModelPtr duplicate = model->duplicate();
        // A level with a model left out would lose it on the copy without a word.
        if (!duplicate)
            throw std::runtime_error("a model of the level cannot be copied");
        copy.models.push_back(std::move(duplicate));
    }
    for (const auto& column : source.columns)
        copy.columns.push_back(std::make_shared<ScaffoldSupport>(*column));
    return copy;
}

} // namespace

std::int32_t EditManagerImpl::addScaffold(const ScaffoldPlaneParam& param)
{
    return addScaffoldPlane(param);
}

std::int32_t EditManagerImpl::removeScaffold(int index)
{
    const std::vector<ScaffoldInfo>& levels = scene()->m_scaffolds;
    const int count = static_cast<int>(levels.size());
    if (index > 0 && index < count - 1)
    {
        std::printf("unsupport removeScaffold index (%i)\n", index);
        return -1;
    }
    // Only an empty build plate is left as it is: an empty raised level (its plate
    // taken away) still has to go when asked.
    if (count == 0 || (count == 1 && isEmpty(levels.back())))
        return 0;
    record(new ScaffoldRemoveCommand(-1));
    return 0;
}

std::int32_t EditManagerImpl::duplicateScaffold(int index)
{
    const Scene* s = scene();
    if (!s->m_previewScaffoldPlane || s->m_scaffolds.empty())
    {
        std::printf("duplicateScaffold: nothing to duplicate\n");
        return -1;
    }
    return guarded(
        [index] {
            record(new ScaffoldAddCommand(copyLevel(index)));
            return 0;
        },
        "Unknown Error");
}

std::int32_t EditManagerImpl::addScaffoldPlane(const ScaffoldPlaneParam& param)
{
    const Scene* s = scene();
    if (s->m_scaffolds.empty())
    {
        std::printf("addScaffoldPlane; no need to add plane\n");
        return -1;
    }
    ScaffoldInfo level;
    level.baseHeight = s->topScaffoldHeight() + param.height + param.thickness;
    ScaffoldPlaneParam onLevel = param;
    onLevel.height = 0.0f;
    level.plane = std::make_shared<ScaffoldPlane>(frameWidth(), frameDepth());
    level.plane->setPlaneParam(onLevel);
    record(new ScaffoldAddCommand(level));
    return 0;
}

std::int32_t EditManagerImpl::removeScaffoldPlane()
{
    std::shared_ptr<ScaffoldPlane> plane = scene()->scaffoldPlane();
    if (!plane)
    {
        std::printf("removeScaffoldPlane: no plane in top scaffold\n");
        return -1;
    }
    record(new ScaffoldInfoRemoveCommand(plane));
    return 0;
}

std::int32_t EditManagerImpl::updateScaffoldPlane(const ScaffoldPlaneParam& param)
{
    std::shared_ptr<ScaffoldPlane> plane = scene()->scaffoldPlane();
    if (!plane)
    {
        std::printf("no plane in top scaffold\n");
        return -1;
    }
    const ScaffoldPlaneParam previous = plane->planeParam();
    plane->setPlaneParam(param);
    record(new ScaffoldInfoAddCommand(plane, previous));
    return 0;
}

std::int32_t EditManagerImpl::addScaffoldSupport(int x, int y, const ScaffoldSupportParam& param, bool preview)
{
    Scene* s = scene();
    const cwmesh::Vector3 p =
        s->getPointOnXYPlane(cwmesh::Vector2(static_cast<float>(x), static_cast<float>(y)), s->topScaffoldHeight(),
                             false)
            .first;
    const float hw = frameWidth() / 2.0f + columnEdgeTolerance;
    const float hd = frameDepth() / 2.0f + columnEdgeTolerance;
    // Written so that a point that is not a number counts as outside.
    const bool inside = p.x >= -hw && p.x <= hw && p.y >= -hd && p.y <= hd;
    if (!inside)
    {
        if (s->m_previewScaffoldSupport)
            s->m_previewScaffoldSupport->hide();
        return 0;
    }
    if (preview)
    {
        if (!s->m_previewScaffoldSupport)
            s->m_previewScaffoldSupport = std::make_shared<ScaffoldSupport>();
        s->m_previewScaffoldSupport->setSupportParam(param);
        s->m_previewScaffoldSupport->setPosition({p.x, p.y, 0.0f});
        s->m_previewScaffoldSupport->show();
        return 0;
    }
    // Without a level there is nothing to stand on.
    if (s->m_scaffolds.empty())
        return 0;
    auto column = std::make_shared<ScaffoldSupport>();
    column->setSupportParam(param);
    column->setPosition({p.x, p.y, 0.0f});
    record(new ScaffoldInfoAddCommand(column));
    return 0;
}

std::int32_t EditManagerImpl::removeScaffoldSupport(int x, int y)
{
    PickInfo info;
    if (!scene()->pointPickScaffoldSupport(info, cwmesh::Vector2(static_cast<float>(x), static_cast<float>(y))))
        return -1;
    if (auto column = std::dynamic_pointer_cast<ScaffoldSupport>(info.object))
        record(new ScaffoldInfoRemoveCommand(column));
    return 0;
}

std::int32_t EditManagerImpl::clearScaffoldSupport()
{
    const std::vector<std::shared_ptr<ScaffoldSupport>> columns = scene()->scaffordSupports();
    if (!columns.empty())
        record(new ScaffoldInfoRemoveCommand(nullptr, columns));
    return 0;
}

} // namespace graph

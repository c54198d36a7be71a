// The line pipeline: square columns on a station grid under the support areas.
#include "LineSupport.h"
#include "ModelSliceData.h"
#include "Singleton.h"
#include "SupportGeneratorImpl.h"
#include "SupportLayout.h"
#include "SupportMesh.h"

#include <algorithm>
#include <set>

namespace support
{

int SupportGeneratorImpl::generateLineSupport(SupportLists& out, const std::vector<int>& keep,
                                              const ModelInfo& models, const SupportParam& param,
                                              cwmesh::ProgressCallback fn, void* user)
{
    // With no models there is nothing to build: the run counts as done, reports no progress and
    // leaves out as it was.
    if (models.models.empty() && models.slcModels.empty())
        return GenerateDone;
    SupportLists result = startResult(out, models);
    ModelSliceData* const cache = Singleton<ModelSliceData>::instance();
    SupportMesh* const shapes = Singleton<SupportMesh>::instance();

    reach(fn, user, 0);
    cache->sliceModel(models, param, fn, user, 0, 25);
    reach(fn, user, 25);
    SupportLayout::SupportArea area;
    SupportLayout layout;
    layout.setProgressCallback(fn, user, 25, 60);
    layout.makeArea(cache->sliceData(), param, area);
    reach(fn, user, 60);
    // Done before stations are planned, so the planner gets areas of kept models only.
    filterSupportArea(area, keep);
    reach(fn, user, 62);

    LineSupport lines(cache);
    // The planner takes micrometres: a spacing of 3 mm is passed as 3000.
    lines.setStationSpace(mmToMicron(param.stationSpace));
    lines.setBoxLength(mmToMicron(param.postDiameter));
    std::vector<SupportPath> paths;
    lines.generateSupport(paths, area, fn, user, 62, 95);
    reach(fn, user, 95);

    shapes->initialize(param.postDiameter / 2.0f);
    // Has to come before finishResult, while result still holds one list per model and modelIndex
    // is a valid position in it.
    appendLineSupports(*shapes, paths, param, result);
    finishResult(result, out, keep, fn, user);
    return GenerateDone;
}

void SupportGeneratorImpl::appendLineSupports(const SupportMesh& shapes, const std::vector<SupportPath>& paths,
                                              const SupportParam& param, SupportLists& lists)
{
    for (const SupportPath& path : paths)
    {
        // Equal layers are turned away along with rising paths, so createLineSupport gets two
        // points on different layers, the upper one first.
        if (path.modelIndex < 0 || static_cast<std::size_t>(path.modelIndex) >= lists.size() ||
            path.points.size() < 2 || path.points[0].layer <= path.points[1].layer)
            continue;
        // Layer 0 counts as the plate: a path whose last point is on layer 3 is dropped, one
        // ending on layer 0 stays.
        if (param.touchPlatformOnly && path.points.back().layer > 0)
            continue;
        if (SupportStructurePtr line = createLineSupport(shapes, path.points[0], path.points[1], param))
            lists[static_cast<std::size_t>(path.modelIndex)].push_back(std::move(line));
    }
}

void SupportGeneratorImpl::filterSupportArea(SupportLayout::SupportArea& area, const std::vector<int>& keep)
{
    const std::set<int> kept(keep.begin(), keep.end());
    // Outer entries stay even when emptied, so the positions of the layers do not shift.
    for (auto& layer : area)
        layer.erase(std::remove_if(layer.begin(), layer.end(),
                                   [&](const SupportLayout::ModelArea& m) { return kept.count(m.modelIndex) == 0; }),
                    layer.end());
}

SupportStructurePtr SupportGeneratorImpl::createLineSupport(const SupportMesh& shapes, const SupportPoint& a,
                                                            const SupportPoint& b, const SupportParam& param)
{
    if (a.layer == b.layer)
        return nullptr;
    const SupportPoint& top = a.layer > b.layer ? a : b;
    const SupportPoint& bottom = a.layer > b.layer ? b : a;
    const float h = param.layerHeight;
    auto line = std::make_shared<SupportStructure>();
    // With 0.2 mm layers, points on layers 50 and 10 give 10.1 mm and 1.9 mm; a foot on layer 0
    // would come to -0.1 mm and is held at 0.
    line->points = {convertPointToVector3(top, h, h / 2.0f), convertPointToVector3(bottom, h, -h / 2.0f)};
    // Reads the points just stored and takes the first as the upper end, so it has to follow the
    // assignment.
    line->meshes = getLineMeshInfo(shapes, *line);
    return line;
}

} // namespace support

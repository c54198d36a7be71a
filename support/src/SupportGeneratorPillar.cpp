// The pillar pipeline: straight posts with tips along the contact normals.
#include "ModelSliceData.h"
#include "PillarSupport.h"
#include "Singleton.h"
#include "SupportGeneratorImpl.h"
#include "SupportLayout.h"
#include "SupportMesh.h"
#include "SupportNormal.h"

namespace support
{

int SupportGeneratorImpl::generatePillarSupport(SupportLists& out, const std::vector<int>& keep,
                                                const ModelInfo& models, const SupportParam& param,
                                                cwmesh::ProgressCallback fn, void* user)
{
    if (models.models.empty() && models.slcModels.empty())
        return GenerateDone;
    SupportLists result = out;
    result.resize(models.models.size() + models.slcModels.size());
    ModelSliceData* const cache = Singleton<ModelSliceData>::instance();
    SupportMesh* const shapes = Singleton<SupportMesh>::instance();

    reach(fn, user, 0);
    cache->sliceModel(models, param, fn, user, 0, 15);
    reach(fn, user, 15);
    std::vector<cwmesh::AABB> boxes;
    for (const MeshInfo& model : models.models)
        boxes.push_back(model.aabb);
    for (const SlcInfo& model : models.slcModels)
        boxes.push_back(model.aabb);
    std::vector<SupportPath> paths;
    SupportLayout layout;
    layout.setProgressCallback(fn, user, 15, 30);
    layout.makeLayout(cache->sliceData(), param, boxes, paths);
    reach(fn, user, 30);
    filterSupportPath(paths, keep);
    reach(fn, user, 32);
    SupportNormal::generatePathNormal(paths, models, param);
    reach(fn, user, 40);

    std::vector<std::shared_ptr<PathNode>> pillars;
    PillarSupport planner(cache);
    planner.generatePaths(pillars, paths, param, fn, user, 40, 100);
    if (!paths.empty())
    {
        shapes->initialize(param.type, param.postDiameter / 2.0f, param.tipDiameter / 2.0f,
                           param.ballDiameter / 2.0f, param.baseDiameter / 2.0f, param.segments);
        appendPillarSupports(*shapes, pillars, param, result);
    }
    filterStructures(result, keep);
    reach(fn, user, 100);
    out.swap(result);
    return GenerateDone;
}

void SupportGeneratorImpl::appendPillarSupports(const SupportMesh& shapes,
                                                const std::vector<std::shared_ptr<PathNode>>& pillars,
                                                const SupportParam& param, SupportLists& lists)
{
    for (const auto& pillar : pillars)
    {
        if (!pillar || pillar->points.empty() || pillar->modelIndex < 0 ||
            static_cast<std::size_t>(pillar->modelIndex) >= lists.size())
            continue;
        const std::size_t n = pillar->points.size();
        const int foot = pillar->points.back().layer;
        // A contact needs a tip point besides its foot unless the pillar stands on the plate.
        if (foot != 0 && n < (pillar->topContact ? 3u : 2u))
            continue;
        if (param.touchPlatformOnly && n >= 3 && foot > 0)
            continue;
        lists[static_cast<std::size_t>(pillar->modelIndex)].push_back(convertNodeToStructrue(shapes, *pillar, param));
    }
}

} // namespace support

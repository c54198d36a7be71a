// The pillar pipeline: straight posts with tips along the contact normals.
#include "ModelSliceData.h"
#include "PillarSupport.h"
#include "Singleton.h"
#include "SupportGeneratorImpl.h"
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
    std::vector<SupportPath> paths = makeContacts(models, param, keep, fn, user, 15, 30);
    // The paths hold only kept models by now; the normals have to be set before the planner
    // receives the paths.
    SupportNormal::generatePathNormal(paths, models, param);
    reach(fn, user, 40);

    SupportLists result = startResult(out, models);
    std::vector<std::shared_ptr<PathNode>> pillars;
    PillarSupport planner(Singleton<ModelSliceData>::instance());
    planner.generatePaths(pillars, paths, param, fn, user, 40, 100);
    // Without contacts the shape cache is left as it is, but finishResult still runs, so out gets
    // one list per keep entry.
    if (!paths.empty())
    {
        SupportMesh* const shapes = Singleton<SupportMesh>::instance();
        initCircularShapes(*shapes, param);
        appendPillarSupports(*shapes, pillars, param, result);
    }
    finishResult(result, out, keep, fn, user);
    return GenerateDone;
}

void SupportGeneratorImpl::appendPillarSupports(const SupportMesh& shapes,
                                                const std::vector<std::shared_ptr<PathNode>>& pillars,
                                                const SupportParam& param, SupportLists& lists)
{
    for (const auto& pillar : pillars)
    {
        // Ruling out empty nodes here is what lets back() be called below.
        if (!pillar || pillar->points.empty() || pillar->modelIndex < 0 ||
            static_cast<std::size_t>(pillar->modelIndex) >= lists.size())
            continue;
        const std::size_t n = pillar->points.size();
        // A foot on layer 5 needs three points with a top contact and two without; on layer 0 even
        // a single point passes.
        const int foot = pillar->points.back().layer;
        // A contact needs a tip point besides its foot unless the pillar stands on the plate.
        if (foot != 0 && n < (pillar->topContact ? 3u : 2u))
            continue;
        // A two-point node off the plate that got this far has no top contact; it is kept even
        // with touchPlatformOnly set.
        if (param.touchPlatformOnly && n >= 3 && foot > 0)
            continue;
        // Indexes by model, so this has to run before finishResult reorders the lists by keep.
        lists[static_cast<std::size_t>(pillar->modelIndex)].push_back(convertNodeToStructrue(shapes, *pillar, param));
    }
}

} // namespace support

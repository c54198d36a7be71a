// The tree pipeline and the conversion of planned trees into supports.
#include "ModelSliceData.h"
#include "PathPlanning.h"
#include "Singleton.h"
#include "SupportGeneratorImpl.h"
#include "SupportMesh.h"

namespace support
{

// Turns contact paths into planned trees and the trees into support structures, filed in the list
// of the model each root names. Planning yields root nodes; each root is walked through its left
// and right children, and every node converted becomes one structure hung under its parent. The
// shared shapes are set up from the parameters before any conversion, because the meshes are made
// with them. With no models and no sliced models the run ends early and leaves the output as it
// was.
int SupportGeneratorImpl::generateTreeSupport(SupportLists& out, const std::vector<int>& keep,
                                              const ModelInfo& models, const SupportParam& param,
                                              cwmesh::ProgressCallback fn, void* user)
{
    if (models.models.empty() && models.slcModels.empty())
        return GenerateDone;
    const std::vector<SupportPath> paths = makeContacts(models, param, keep, fn, user, 10, 20);
    PathPlanning planner(Singleton<ModelSliceData>::instance());
    planner.setSupportParam(param);
    PathPlanning::NodeList roots;
    planner.generatePaths(paths, roots, fn, user, 22, 95);
    reach(fn, user, 95);

    SupportLists result = startResult(out, models);
    SupportMesh* const shapes = Singleton<SupportMesh>::instance();
    initCircularShapes(*shapes, param);
    generateTreeSupportStructure(*shapes, roots, param, result);
    finishResult(result, out, keep, fn, user);
    return GenerateDone;
}

void SupportGeneratorImpl::generateTreeSupportStructure(const SupportMesh& shapes,
                                                        const std::vector<std::shared_ptr<PathNode>>& roots,
                                                        const SupportParam& param, SupportLists& lists)
{
    for (const auto& root : roots)
    {
        if (!root)
            continue;
        // A tree that ends above the plate would stand on the model.
        if (param.touchPlatformOnly && root->points.size() >= 3 && root->points.back().layer > 0)
            continue;
        // The index is used directly as a position in the lists, so a root naming no list is
        // dropped. The sign is tested before the cast, which would turn -1 into a huge number.
        if (root->modelIndex < 0 || static_cast<std::size_t>(root->modelIndex) >= lists.size())
            continue;
        // Only the root structure is stored; its descendants are reached through its children.
        if (SupportStructurePtr structure = createTreeSupportStructure(shapes, *root, nullptr, param))
            lists[static_cast<std::size_t>(root->modelIndex)].push_back(std::move(structure));
    }
}

SupportStructurePtr SupportGeneratorImpl::createTreeSupportStructure(const SupportMesh& shapes, const PathNode& node,
                                                                     const SupportStructurePtr& parent,
                                                                     const SupportParam& param)
{
    // A structure needs two points to span a length. A shorter node ends the walk here, so its
    // children are not converted either.
    if (node.points.size() < 2)
        return nullptr;
    SupportStructurePtr structure = convertNodeToStructrue(shapes, node, param);
    if (parent)
        parent->children.push_back(structure);
    // Each child attaches itself to the structure passed as its parent, so the returned pointer
    // can be ignored.
    for (const auto& child : {node.leftChild, node.rightChild})
        if (child)
            createTreeSupportStructure(shapes, *child, structure, param);
    return structure;
}

SupportStructurePtr SupportGeneratorImpl::convertNodeToStructrue(const SupportMesh& shapes, const SupportPath& node,
                                                                 const SupportParam& param)
{
    auto structure = std::make_shared<SupportStructure>();
    structure->previewError = 0;
    structure->topContact = node.topContact ? 1 : 0;
    structure->bottomContact = node.bottomContact ? 1 : 0;
    const float h = param.layerHeight;
    const std::size_t n = node.points.size();
    structure->points.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const SupportPoint& p = node.points[i];
        // Only contact ends are shifted, by half a layer: with a layer height of 0.2 the top gets
        // 0.1 and the bottom -0.1. A bottom end on layer 0 keeps 0.
        float offset = 0.0f;
        if (i == 0 && node.topContact)
            offset = h / 2.0f;
        else if (i + 1 == n && node.bottomContact && p.layer > 0)
            offset = -h / 2.0f;
        structure->points.push_back(convertPointToVector3(p, h, offset));
    }
    // Needs the finished points, so it follows the loop.
    structure->meshes = getTreeMeshInfo(shapes, *structure, param, cwmesh::Vector3::negativeUnitZ);
    return structure;
}

} // namespace support

#pragma once

#include "MeshIO.h"
#include "ModelInfo.h"
#include "PathNode.h"
#include "SingleLineResult.h"
#include "SupportData.h"
#include "SupportLayout.h"
#include "SupportParam.h"
#include "SupportPath.h"
#include "SupportPoint.h"
#include "SupportStructure.h"
#include "base/AABB.h"
#include "base/Matrix4.h"
#include "base/Vector3.h"

#include <clipper.hpp>

#include <cstdint>
#include <memory>
#include <utility>
#include <atomic>
#include <vector>

namespace support
{

class SupportMesh;

// Supports of the kept models, one list per keep-list entry; for trees only the roots.
using SupportLists = std::vector<std::vector<SupportStructurePtr>>;
using DisplayParts = std::vector<std::pair<std::shared_ptr<cwmesh::Mesh>, cwmesh::Matrix4>>;

// Answers of generateSupport.
enum GenerateResult : int
{
    GenerateDone = 0,
    // The record check failed, or a keep index is out of range or repeated.
    GenerateRefused = 4,
    // The caller's stop flag was found set at a progress point; out untouched.
    GenerateStopped = 5,
};

// The work behind SupportGenerator: the pipelines, the conversion of planned paths into
// supports with display parts, and the conversions between the engine's units
// (micrometres across, layer indices up) and millimetres, which every stage uses and no
// other formulas. Holds no data; what outlives a call lives in the slice and shape caches.
class SupportGeneratorImpl
{
public:
    // Called at every progress point of a run, whether or not a progress callback is given,
    // with the percent about to be reported; tests throw from it to see a run fail midway.
    using FailureHook = void (*)(int percent);
    static void setFailureHook(FailureHook hook);

    // Fills out only when the run completes: a refused request or a failure leaves it as
    // it was. Models are numbered mesh models first; keep lists indices of that numbering.
    // `stop`, when given, is looked at on the calling thread at every progress point.
    int generateSupport(SupportLists& out, const std::vector<int>& keep, const ModelInfo& models,
                        const SupportParam& param, cwmesh::ProgressCallback fn, void* user,
                        const std::atomic<bool>* stop = nullptr);
    int generateTreeSupport(SupportLists& out, const std::vector<int>& keep, const ModelInfo& models,
                            const SupportParam& param, cwmesh::ProgressCallback fn, void* user);

    int generateLineSupport(SupportLists& out, const std::vector<int>& keep, const ModelInfo& models,
                            const SupportParam& param, cwmesh::ProgressCallback fn, void* user);
    // One column per station path from its first two points into its model's list;
    // paths of no model, not falling, or (touchPlatformOnly) ending above the plate give none.
    static void appendLineSupports(const SupportMesh& shapes, const std::vector<SupportPath>& paths,
                                   const SupportParam& param, SupportLists& lists);
    // Drops, on every layer, the areas of models not kept.
    static void filterSupportArea(SupportLayout::SupportArea& area, const std::vector<int>& keep);
    // A column between two points, the top reaching half a layer up and the foot half a
    // layer down (not below the plate); none when both lie on one layer.
    static SupportStructurePtr createLineSupport(const SupportMesh& shapes, const SupportPoint& a,
                                                 const SupportPoint& b, const SupportParam& param);

    int generatePillarSupport(SupportLists& out, const std::vector<int>& keep, const ModelInfo& models,
                              const SupportParam& param, cwmesh::ProgressCallback fn, void* user);
    // One support per pillar or cross-link node into its model's list; pillars too short
    // for their contact, or (touchPlatformOnly) standing on the model, give none.
    static void appendPillarSupports(const SupportMesh& shapes, const std::vector<std::shared_ptr<PathNode>>& pillars,
                                     const SupportParam& param, SupportLists& lists);

    static void filterSupportPath(std::vector<SupportPath>& paths, const std::vector<int>& keep);
    // Every keep index must lie within lists.
    static void filterStructures(SupportLists& lists, const std::vector<int>& keep);
    static void generateTreeSupportStructure(const SupportMesh& shapes,
                                             const std::vector<std::shared_ptr<PathNode>>& roots,
                                             const SupportParam& param, SupportLists& lists);
    // An empty pointer for a node of fewer than two points, whose branches are then left out.
    static SupportStructurePtr createTreeSupportStructure(const SupportMesh& shapes, const PathNode& node,
                                                          const SupportStructurePtr& parent,
                                                          const SupportParam& param);
    // Ends that touch something reach half a layer into it; nothing goes below the plate.
    static SupportStructurePtr convertNodeToStructrue(const SupportMesh& shapes, const SupportPath& node,
                                                      const SupportParam& param);

    // Single supports at picked points (see SupportGenerator); empty when refused.
    SupportStructurePtr generateSingleTreeSupport(const ModelInfo& models, const cwmesh::Vector3& a,
                                                  const cwmesh::Vector3& b, bool topContact, bool bottomContact,
                                                  const SupportParam& param);
    SingleLineResult generateSingleLineSupport(const ModelInfo& models, const cwmesh::AABB& box,
                                               const cwmesh::Vector3& point, bool downward, float height,
                                               const SupportParam& param);
    SupportStructurePtr generateSinglePillarSupport_2(const ModelInfo& models, const cwmesh::Vector3& a,
                                                      const cwmesh::Vector3& normalA, const cwmesh::Vector3& b,
                                                      const cwmesh::Vector3& normalB, bool topContact,
                                                      bool bottomContact, const SupportParam& param);
    SupportStructurePtr generateSinglePillarSupport_1(const ModelInfo& models, const cwmesh::Vector3& point,
                                                      const cwmesh::Vector3& normal, const SupportParam& param);

    // Display parts of a tree or pillar support; none for fewer than two points or when the
    // cache lacks a shape.
    static DisplayParts getTreeMeshInfo(const SupportMesh& shapes, const SupportData& data,
                                        const SupportParam& param, const cwmesh::Vector3& direction);
    // The one cuboid of a line support from its first two points; none for fewer points.
    static DisplayParts getLineMeshInfo(const SupportMesh& shapes, const SupportData& data);
    // Display parts of a stored support; values the record check refuses fall back to
    // their defaults, so whatever a file held still displays.
    static DisplayParts getSupportMesh(const SupportData& data, const SupportParam& param);
    // Places a unit shape on the segment from upper to lower: sheared, not rotated, so the
    // cross-section stays horizontal; flip turns the shape's top end down onto lower.
    static cwmesh::Matrix4 makeTransformMatrix(const cwmesh::Vector3& upper, const cwmesh::Vector3& lower,
                                               bool flip);

    static void clearCachedData();

    // Millimetres to micrometres: value x 1000 + 0.5, truncated toward zero.
    static ClipperLib::cInt mmToMicron(float mm);

    // (x / 1000, y / 1000, layerToMM(layer, layerHeight, offset)).
    static cwmesh::Vector3 convertPointToVector3(const SupportPoint& p, float layerHeight, float offset);
    // x and y by mmToMicron, layer = trunc(z / layerHeight).
    static SupportPoint convertVector3ToPoint(const cwmesh::Vector3& v, float layerHeight);
    // max(0, layer x layerHeight + offset): never below the build plate.
    static float layerToMM(std::int32_t layer, float layerHeight, float offset);
    // Position of segment a-b at a layer; exactly a or b at their own layers (and a when
    // both lie on one layer), otherwise interpolated in float and truncated.
    static ClipperLib::IntPoint calcInterpolationPoint(const SupportPoint& a, const SupportPoint& b,
                                                       std::int32_t layer);

private:
    // Reports a progress point: the stop flag of the run first, then the failure hook, then
    // the callback when given.
    static void reach(cwmesh::ProgressCallback fn, void* user, int percent);
    static bool acceptKeepList(const std::vector<int>& keep, const ModelInfo& models);
    // The stages the tree and pillar pipelines share: slicing up to sliceEnd, the contacts up
    // to layoutEnd, those of the kept models reported at layoutEnd + 2.
    static std::vector<SupportPath> makeContacts(const ModelInfo& models, const SupportParam& param,
                                                 const std::vector<int>& keep, cwmesh::ProgressCallback fn,
                                                 void* user, int sliceEnd, int layoutEnd);
    static void initCircularShapes(SupportMesh& shapes, const SupportParam& param);
    // A single tree or pillar support through points in millimetres, with its display parts.
    static SupportStructurePtr makeSingleSupport(std::vector<cwmesh::Vector3> points, bool topContact,
                                                 bool bottomContact, const SupportParam& param,
                                                 const cwmesh::Vector3& direction);
    // The caller's lists with one per model of the description, built aside so that a
    // failure leaves the caller's as they were.
    static SupportLists startResult(const SupportLists& out, const ModelInfo& models);
    // Keeps the kept models' lists, reports the end and hands the result over.
    static void finishResult(SupportLists& result, SupportLists& out, const std::vector<int>& keep,
                             cwmesh::ProgressCallback fn, void* user);
};

} // namespace support

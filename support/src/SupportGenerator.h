#pragma once

#include "MeshIO.h"
#include "ModelInfo.h"
#include "SingleLineResult.h"
#include "SupportData.h"
#include "SupportGeneratorImpl.h"
#include "SupportParam.h"

#include <vector>

namespace support
{

// The one entry into support generation. Holds nothing: each call runs on a fresh
// SupportGeneratorImpl, and what outlives it lives in the slice and shape caches.
class SupportGenerator
{
public:
    // Supports for the kept models of the description (indices: mesh models first, then
    // contour models, ascending, no repeats), one list per keep entry. Answers
    // GenerateDone or GenerateRefused (unusable record or keep list; out untouched). Exceptions of a stage pass on, out untouched.
    // A set `stop` flag ends the run at its next progress point with GenerateStopped, out
    // untouched; it may be set from another thread.
    int generateSupport(SupportLists& out, const std::vector<int>& keep, const ModelInfo& models,
                        const SupportParam& param, cwmesh::ProgressCallback fn, void* user,
                        const std::atomic<bool>* stop = nullptr);

    // One support between picked points, or under one, with its display parts; an empty
    // pointer (an empty structure for the line) when it cannot be built there, when the
    // record check refuses the settings, or for a point or normal that is not finite or a
    // zero normal. The models are sliced through the slice cache first.
    //
    // A tree from a to b (meant as top and bottom); topContact: the top touches a model;
    // bottomContact: the bottom gets an end element (false where it stands on a support).
    SupportStructurePtr generateSingleTreeSupport(const ModelInfo& models, const cwmesh::Vector3& a,
                                                  const cwmesh::Vector3& b, bool topContact, bool bottomContact,
                                                  const SupportParam& param);
    // A vertical line from a picked point down to what lies below (downward: the surface
    // faces down or sideways) or up to what lies above; box holds the models with their
    // supports, height is where a line meeting nothing above ends.
    SingleLineResult generateSingleLineSupport(const ModelInfo& models, const cwmesh::AABB& box,
                                               const cwmesh::Vector3& point, bool downward, float height,
                                               const SupportParam& param);
    // A straight pillar between two picked points, each with its surface normal.
    SupportStructurePtr generateSinglePillarSupport_2(const ModelInfo& models, const cwmesh::Vector3& a,
                                                      const cwmesh::Vector3& normalA, const cwmesh::Vector3& b,
                                                      const cwmesh::Vector3& normalB, bool topContact,
                                                      bool bottomContact, const SupportParam& param);
    // A pillar planned below one contact point with its surface normal.
    SupportStructurePtr generateSinglePillarSupport_1(const ModelInfo& models, const cwmesh::Vector3& point,
                                                      const cwmesh::Vector3& normal, const SupportParam& param);
    // Display parts of a stored support.
    DisplayParts getSupportMeshInfo(const SupportData& data, const SupportParam& param);
    // Empties the slice cache and releases the unit shapes.
    void clearCachedData();
};

} // namespace support

#pragma once

#include "MeshIO.h"
#include "ModelInfo.h"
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
    int generateSupport(SupportLists& out, const std::vector<int>& keep, const ModelInfo& models,
                        const SupportParam& param, cwmesh::ProgressCallback fn, void* user);
    // Display parts of a stored support.
    DisplayParts getSupportMeshInfo(const SupportData& data, const SupportParam& param);
    // Empties the slice cache and releases the unit shapes.
    void clearCachedData();
};

} // namespace support

#pragma once

#include "MeshInfo.h"
#include "SlcInfo.h"

#include <vector>

namespace support
{

// Everything the engine is asked to support. Models are numbered in one list: the mesh
// models first, then the contour models.
struct ModelInfo
{
    std::vector<MeshInfo> models;
    std::vector<SlcInfo> slcModels;
    // Union of the boxes of every model handed over, also of kinds in neither list.
    cwmesh::AABB aabb;
};

} // namespace support

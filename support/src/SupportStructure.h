#pragma once

#include "SupportData.h"
#include "base/Matrix4.h"
#include "base/Mesh.h"

#include <memory>
#include <utility>
#include <vector>

namespace support
{

// One generated support with its display parts (shared unit shapes placed by matrices)
// and, in a tree, the branches hanging from it. Always held in a shared pointer.
struct SupportStructure : SupportData
{
    std::vector<std::pair<std::shared_ptr<cwmesh::Mesh>, cwmesh::Matrix4>> meshes;
    std::vector<std::shared_ptr<SupportStructure>> children;
};

using SupportStructurePtr = std::shared_ptr<SupportStructure>;

} // namespace support

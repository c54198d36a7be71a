#pragma once

#include "ModelInfo.h"
#include "SupportParam.h"
#include "SupportPath.h"
#include "base/Mesh.h"
#include "base/Vector3.h"

#include <vector>

namespace support
{

// The model's surface at each support contact: the contact moves onto the surface a
// vertical ray finds near it, and takes that surface's normal in world space.
class SupportNormal
{
public:
    // Paths of contour models, or whose ray finds nothing, keep their point and normal.
    static int generatePathNormal(std::vector<SupportPath>& paths, const ModelInfo& models,
                                  const SupportParam& param);
    // An upward ray from band below the point, against the triangles within band of its
    // height (world vertices); the hit with the smallest signed distance wins. normal is
    // the triangle's face normal in model space.
    static bool pointPick(const cwmesh::Vector3& point, const cwmesh::Mesh& mesh,
                          const std::vector<cwmesh::Vector3>& world, float band, cwmesh::Vector3& hit,
                          cwmesh::Vector3& normal);
};

} // namespace support

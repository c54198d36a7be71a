#pragma once

#include "base/AABB.h"
#include "base/Matrix4.h"
#include "base/Mesh.h"

#include <memory>
#include <utility>

namespace support
{

// A mesh model to support: model-space mesh, its placement and its world box.
struct MeshInfo
{
    std::shared_ptr<cwmesh::Mesh> mesh;
    cwmesh::Matrix4 matrix;
    cwmesh::AABB aabb;

    // The placed instance the layer slicer takes.
    std::pair<std::shared_ptr<cwmesh::Mesh>, cwmesh::Matrix4> instance() const { return {mesh, matrix}; }
};

} // namespace support

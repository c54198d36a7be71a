#pragma once

#include "base/Mesh.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace cwmesh::test
{

// Every directed edge has its opposite exactly as often: the mesh is closed and
// consistently oriented.
inline bool isClosed(const Mesh& mesh)
{
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
    for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
    {
        for (int k = 0; k < 3; ++k)
            ++edges[{mesh.indices[i + k], mesh.indices[i + (k + 1) % 3]}];
    }
    for (const auto& [edge, count] : edges)
    {
        const auto opposite = edges.find({edge.second, edge.first});
        if (opposite == edges.end() || opposite->second != count)
            return false;
    }
    return true;
}

// Builds a mesh from corner lists and gives it normals and a box.
inline std::shared_ptr<Mesh> makeMesh(std::vector<Vector3> vertices, std::vector<std::uint32_t> indices)
{
    auto mesh = std::make_shared<Mesh>();
    mesh->vertices = std::move(vertices);
    mesh->indices = std::move(indices);
    mesh->generateNormal();
    mesh->updateBoundingBox();
    return mesh;
}

} // namespace cwmesh::test

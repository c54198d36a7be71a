#pragma once

#include "FuzzTarget.h"

#include "MeshLoader.h"

namespace cwfuzz
{

// Loads the input through the mesh front end under the given file name. A mesh that loads
// must be one the rest of the program can use: whole triangles, a normal each, indices
// within the vertex list.
inline int loadMeshAs(const std::uint8_t* data, std::size_t size, const char* name)
{
    const auto mesh = cwmesh::MeshLoader::loadMesh(writeInput(data, size, name), nullptr, nullptr);
    if (!mesh)
        return 0;
    if (mesh->indices.size() % 3 != 0 || mesh->normals.size() != mesh->indices.size() / 3)
        __builtin_trap();
    for (std::uint32_t i : mesh->indices)
        if (i >= mesh->vertices.size())
            __builtin_trap();
    return 0;
}

} // namespace cwfuzz

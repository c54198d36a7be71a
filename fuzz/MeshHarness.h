#pragma once

#include "FuzzTarget.h"

#include "MeshLoader.h"

namespace cwfuzz
{

// A mesh a reader hands over must be one the rest of the program can use: whole triangles,
// a normal each, indices within the vertex list.
inline void checkMesh(const cwmesh::Mesh& mesh)
{
    if (mesh.indices.size() % 3 != 0 || mesh.normals.size() != mesh.indices.size() / 3)
        __builtin_trap();
    for (std::uint32_t i : mesh.indices)
        if (i >= mesh.vertices.size())
            __builtin_trap();
}

// Loads the input through the mesh front end under the given file name.
inline int loadMeshAs(const std::uint8_t* data, std::size_t size, const char* name)
{
    const auto mesh = cwmesh::MeshLoader::loadMesh(writeInput(data, size, name), nullptr, nullptr);
    if (mesh)
        checkMesh(*mesh);
    return 0;
}

} // namespace cwfuzz

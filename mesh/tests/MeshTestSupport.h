#pragma once

#include "base/Mesh.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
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

// ctest runs each test as its own process, in parallel: keep their files apart.
inline std::string tempPath(const std::string& name)
{
    return ::testing::TempDir() + "cwmesh_" + std::to_string(getpid()) + "_" + name;
}

inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <typename T> void appendRaw(std::string& bytes, const T& value)
{
    bytes.append(reinterpret_cast<const char*>(&value), sizeof(value));
}

// Collects every progress report.
struct ProgressLog
{
    std::vector<int> values;
    static void record(int percent, void* user) { static_cast<ProgressLog*>(user)->values.push_back(percent); }
};

} // namespace cwmesh::test

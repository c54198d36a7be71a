#pragma once

#include "ModelInfo.h"
#include "Simple3DObject.h"
#include "SlcInfo.h"
#include "TriMesh.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

// Meshes, placements and contour models for the slicer and cache tests.

inline cwmesh::Matrix4 placement(float dx, float dy, float dz, float zScale = 1.0f)
{
    cwmesh::Matrix4 m;
    m[0][3] = dx;
    m[1][3] = dy;
    m[2][2] = zScale;
    m[2][3] = dz;
    return m;
}

inline std::shared_ptr<cwmesh::Mesh> meshOf(std::vector<cwmesh::Vector3> vertices, std::vector<std::uint32_t> indices)
{
    auto mesh = std::make_shared<cwmesh::Mesh>();
    mesh->vertices = std::move(vertices);
    mesh->indices = std::move(indices);
    mesh->normals.resize(mesh->indices.size() / 3);
    mesh->updateBoundingBox();
    return mesh;
}

// A cube on the plate from the origin up; in positive coordinates millimetres become
// micrometres without the truncation toward zero that negative ones see.
inline std::shared_ptr<cwmesh::Mesh> cube(float size = 10.0f)
{
    auto mesh = cwmesh::Simple3DObject::makeCube(size);
    for (cwmesh::Vector3& v : mesh->vertices)
        v += cwmesh::Vector3(size / 2.0f, size / 2.0f, 0.0f);
    mesh->updateBoundingBox();
    return mesh;
}

// The 10 mm cube without the given facets.
inline std::shared_ptr<cwmesh::Mesh> cubeWithout(std::vector<int> dropped, float size = 10.0f)
{
    auto cube = ::cube(size);
    std::sort(dropped.rbegin(), dropped.rend());
    for (const int f : dropped)
        cube->indices.erase(cube->indices.begin() + 3 * f, cube->indices.begin() + 3 * f + 3);
    return cube;
}

// Two meshes joined into one without welding: the shells overlap.
inline std::shared_ptr<cwmesh::Mesh> joined(const cwmesh::Mesh& a, const cwmesh::Mesh& b, const cwmesh::Vector3& shift)
{
    std::vector<cwmesh::Vector3> v = a.vertices;
    std::vector<std::uint32_t> idx = a.indices;
    const auto base = static_cast<std::uint32_t>(v.size());
    for (const cwmesh::Vector3& p : b.vertices)
        v.push_back(p + shift);
    for (const std::uint32_t i : b.indices)
        idx.push_back(base + i);
    return meshOf(std::move(v), std::move(idx));
}

inline std::vector<support::TriMesh> triMeshes(const std::vector<std::pair<std::shared_ptr<cwmesh::Mesh>, cwmesh::Matrix4>>& placed)
{
    std::vector<support::TriMesh> out;
    for (std::size_t i = 0; i < placed.size(); ++i)
        out.emplace_back(placed[i], static_cast<int>(i));
    return out;
}

// A closed square contour of the given side from the origin, in millimetres.
inline std::vector<cwmesh::Vector2> squareContour(float side)
{
    return {{0, 0}, {side, 0}, {side, side}, {0, side}, {0, 0}};
}

// Contour layers of squares with the given sides.
inline std::shared_ptr<cwmesh::slc_data_t> contourModel(float minZ, float thickness, const std::vector<float>& sides)
{
    auto slc = std::make_shared<cwmesh::slc_data_t>();
    slc->minZ = minZ;
    slc->layerThickness = thickness;
    for (const float s : sides)
        slc->layers.push_back({squareContour(s)});
    return slc;
}

inline support::SlcInfo slcInfo(std::shared_ptr<cwmesh::slc_data_t> slc, const cwmesh::Matrix4& m = cwmesh::Matrix4())
{
    support::SlcInfo info;
    info.slc = std::move(slc);
    info.matrix = m;
    return info;
}

inline support::MeshInfo meshInfo(std::shared_ptr<cwmesh::Mesh> mesh, const cwmesh::Matrix4& m = cwmesh::Matrix4())
{
    support::MeshInfo info;
    info.mesh = std::move(mesh);
    info.matrix = m;
    return info;
}

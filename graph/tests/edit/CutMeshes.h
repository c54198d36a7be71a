/*
 * Builds small triangle meshes whose shape and volume can be worked out by hand, and checks meshes
 * for volume and closedness. The box and the U shape both come from one prism builder that winds
 * its faces outward, and meshes can be appended to form several shells. The checks depend on that
 * winding: volume takes its sign from it, and closedness pairs each edge with its reverse.
 */
#pragma once

#include "base/Mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace graph::test
{

struct Point2
{
    float x, y;
};

// A closed prism over a counter-clockwise outline, its caps given as triangles of the outline's
// corner numbers (counter-clockwise seen from above).
inline cwmesh::Mesh prism(const std::vector<Point2>& outline, const std::vector<std::uint32_t>& capTris,
                          float z0, float z1)
{
    cwmesh::Mesh mesh;
    // Corner i of the outline becomes vertex i at z0 and i + n at z1. Faces point outward only if
    // z0 is below z1.
    const auto n = static_cast<std::uint32_t>(outline.size());
    for (float z : {z0, z1})
        for (const Point2& p : outline)
            mesh.vertices.emplace_back(p.x, p.y, z);
    for (std::size_t k = 0; k < capTris.size(); k += 3)
    {
        mesh.indices.insert(mesh.indices.end(), {capTris[k] + n, capTris[k + 1] + n, capTris[k + 2] + n});
        // Swapping the last two corners turns the bottom cap to face down.
        mesh.indices.insert(mesh.indices.end(), {capTris[k], capTris[k + 2], capTris[k + 1]});
    }
    for (std::uint32_t i = 0; i < n; ++i)
    {
        // Wraps the last wall to corner 0: with n = 4 and i = 3 the triangles are 3, 0, 4 and 3,
        // 4, 7.
        const std::uint32_t j = (i + 1) % n;
        mesh.indices.insert(mesh.indices.end(), {i, j, j + n, i, j + n, i + n});
    }
    return mesh;
}

inline cwmesh::Mesh box(const cwmesh::Vector3& lo, const cwmesh::Vector3& hi, bool inward = false)
{
    cwmesh::Mesh mesh =
        prism({{lo.x, lo.y}, {hi.x, lo.y}, {hi.x, hi.y}, {lo.x, hi.y}}, {0, 1, 2, 0, 2, 3}, lo.z, hi.z);
    // Reversed winding makes the volume negative, so an inward box appended inside a larger one
    // counts as a cavity.
    if (inward)
        for (std::size_t k = 0; k < mesh.indices.size(); k += 3)
            std::swap(mesh.indices[k + 1], mesh.indices[k + 2]);
    return mesh;
}

// 30 x 20 with a 10 x 10 notch from the top edge: a plane across the legs meets it twice.
inline cwmesh::Mesh uPrism()
{
    // Six triangles cover the cap's area of 500, leaving out the notch, so the volume is 5000.
    return prism({{0, 0}, {30, 0}, {30, 20}, {20, 20}, {20, 10}, {10, 10}, {10, 20}, {0, 20}},
                 {0, 1, 4, 1, 2, 4, 2, 3, 4, 0, 4, 5, 0, 5, 6, 0, 6, 7}, 0, 10);
}

inline void append(cwmesh::Mesh& to, const cwmesh::Mesh& from)
{
    // Taken before the insert, as it is the offset for the added indices. The two meshes must be
    // distinct objects.
    const auto base = static_cast<std::uint32_t>(to.vertices.size());
    to.vertices.insert(to.vertices.end(), from.vertices.begin(), from.vertices.end());
    for (std::uint32_t i : from.indices)
        to.indices.push_back(i + base);
}

// Sums signed tetrahedra from the origin to each triangle; for a closed mesh the origin's position
// cancels out. A box with sides of 10 gives 1000, or -1000 when inward.
inline double signedVolume(const cwmesh::Mesh& mesh)
{
    double sum = 0.0;
    for (std::size_t k = 0; k + 2 < mesh.indices.size(); k += 3)
    {
        const cwmesh::Vector3& a = mesh.vertices[mesh.indices[k]];
        const cwmesh::Vector3& b = mesh.vertices[mesh.indices[k + 1]];
        const cwmesh::Vector3& c = mesh.vertices[mesh.indices[k + 2]];
        sum += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) -
                double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
                double(a.z) * (double(b.x) * c.y - double(b.y) * c.x));
    }
    return sum / 6.0;
}

// Closed: every directed edge occurs once and its reverse once.
inline ::testing::AssertionResult isClosed(const cwmesh::Mesh& mesh)
{
    // Compares vertex numbers, not positions, so coincident but separate vertices leave an edge
    // open. A mesh without triangles passes.
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
    for (std::size_t k = 0; k + 2 < mesh.indices.size(); k += 3)
        for (int e = 0; e < 3; ++e)
            ++edges[{mesh.indices[k + e], mesh.indices[k + (e + 1) % 3]}];
    for (const auto& [edge, count] : edges)
    {
        const auto reverse = edges.find({edge.second, edge.first});
        if (count != 1 || reverse == edges.end() || reverse->second != 1)
            return ::testing::AssertionFailure()
                   << "edge " << edge.first << "->" << edge.second << " occurs " << count
                   << " times, its reverse " << (reverse == edges.end() ? 0 : reverse->second);
    }
    return ::testing::AssertionSuccess();
}

} // namespace graph::test

#pragma once

#include "base/Mesh.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace graph::test
{

// The mesh the model loader makes of a relief builder's lists.
inline std::shared_ptr<cwmesh::Mesh> reliefMesh(const std::vector<float>& vertices,
                                                const std::vector<std::uint32_t>& indices)
{
    auto mesh = std::make_shared<cwmesh::Mesh>();
    for (std::size_t i = 0; i + 2 < vertices.size(); i += 3)
        mesh->vertices.emplace_back(vertices[i], vertices[i + 1], vertices[i + 2]);
    mesh->indices = indices;
    mesh->generateNormal();
    mesh->updateBoundingBox();
    return mesh;
}

inline QImage filledImage(int width, int height, const QColor& color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A picture whose left half is black and right half white.
inline QImage halvesImage(int width, int height)
{
    QImage image = filledImage(width, height, Qt::black);
    for (int y = 0; y < height; ++y)
        for (int x = width / 2; x < width; ++x)
            image.setPixel(x, y, qRgb(255, 255, 255));
    return image;
}

// A solid that encloses its volume: every edge, taken by the positions of its ends so that
// seams of separate vertices count as joined, runs once in each direction; every triangle
// has an area and a normal; the volume is positive, so the triangles face outward; it
// stands on z = 0.
inline void expectClosedSolid(const cwmesh::Mesh& mesh)
{
    ASSERT_FALSE(mesh.indices.empty());
    ASSERT_EQ(mesh.indices.size() % 3, 0u);
    EXPECT_EQ(mesh.normals.size(), mesh.triangleCount()) << "one normal per triangle";
    using Key = std::tuple<long, long, long>;
    const auto key = [&](std::uint32_t i)
    {
        const cwmesh::Vector3& p = mesh.vertices.at(i);
        return Key(std::lround(p.x * 1e4), std::lround(p.y * 1e4), std::lround(p.z * 1e4));
    };
    for (const cwmesh::Vector3& p : mesh.vertices)
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    std::map<std::pair<Key, Key>, int> edges;
    double volume = 0.0;
    for (std::size_t t = 0; t < mesh.triangleCount(); ++t)
    {
        const std::uint32_t* c = &mesh.indices[3 * t];
        for (int e = 0; e < 3; ++e)
            ++edges[{key(c[e]), key(c[(e + 1) % 3])}];
        const cwmesh::Vector3 a = mesh.vertices[c[0]];
        const cwmesh::Vector3 b = mesh.vertices[c[1]];
        const cwmesh::Vector3 d = mesh.vertices[c[2]];
        const cwmesh::Vector3 n = (b - a).crossProduct(d - a);
        EXPECT_GT(n.length(), 0.0f) << "triangle " << t << " has no area";
        EXPECT_NEAR(mesh.normals[t].length(), 1.0f, 1e-3f) << "triangle " << t;
        volume += a.dotProduct(b.crossProduct(d)) / 6.0;
    }
    int unmatched = 0;
    for (const auto& [edge, uses] : edges)
    {
        const auto reverse = edges.find({edge.second, edge.first});
        if (uses != 1 || reverse == edges.end() || reverse->second != 1)
            ++unmatched;
    }
    EXPECT_EQ(unmatched, 0) << "edges not matched once by their reverse";
    EXPECT_GT(volume, 0.0) << "triangles face inward";
    EXPECT_NEAR(mesh.aabb.min.z, 0.0f, 1e-4f);
}

} // namespace graph::test

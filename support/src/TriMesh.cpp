#include "TriMesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace support
{

namespace
{

// value x 1000 + 0.5 truncated, when the result fits a 32-bit integer.
bool toMicron(float value, std::int32_t& out)
{
    const float um = value * 1000.0f + 0.5f;
    if (!(um > -2147483648.0f && um < 2147483648.0f))
        return false;
    out = static_cast<std::int32_t>(um);
    return true;
}

} // namespace

TriMesh::TriMesh(const std::pair<std::shared_ptr<cwmesh::Mesh>, cwmesh::Matrix4>& model, int meshId) : id(meshId)
{
    if (!convertVertices(model))
    {
        vertices.clear();
        facets.clear();
        return;
    }
    generateAABB();
    generateAdjacents();
}

bool TriMesh::convertVertices(const std::pair<std::shared_ptr<cwmesh::Mesh>, cwmesh::Matrix4>& model)
{
    if (!model.first)
        return false;
    const cwmesh::Mesh& mesh = *model.first;
    const cwmesh::Matrix4& m = model.second;
    vertices.resize(mesh.vertices.size());
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i)
    {
        const cwmesh::Vector3& v = mesh.vertices[i];
        const float w = 1.0f / (m[3][0] * v.x + m[3][1] * v.y + m[3][2] * v.z + m[3][3]);
        const auto row = [&](int r) { return (m[r][0] * v.x + m[r][1] * v.y + m[r][2] * v.z + m[r][3]) * w; };
        if (!toMicron(row(0), vertices[i].x) || !toMicron(row(1), vertices[i].y) || !toMicron(row(2), vertices[i].z))
            return false;
    }
    const std::size_t count = mesh.indices.size() / 3;
    facets.resize(count);
    const auto vertexCount = static_cast<std::uint32_t>(std::min<std::size_t>(vertices.size(), INT32_MAX));
    for (std::size_t f = 0; f < count; ++f)
        for (int k = 0; k < 3; ++k)
        {
            const std::uint32_t index = mesh.indices[3 * f + k];
            if (index >= vertexCount)
                return false;
            facets[f].vertex[k] = static_cast<std::int32_t>(index);
        }
    return true;
}

void TriMesh::generateAABB()
{
    aabb = Box();
    for (const Point3i& p : vertices)
    {
        aabb.minX = std::min(aabb.minX, p.x);
        aabb.minY = std::min(aabb.minY, p.y);
        aabb.minZ = std::min(aabb.minZ, p.z);
        aabb.maxX = std::max(aabb.maxX, p.x);
        aabb.maxY = std::max(aabb.maxY, p.y);
        aabb.maxZ = std::max(aabb.maxZ, p.z);
    }
}

void TriMesh::makeAdjacent(int a, int b)
{
    const auto link = [this](int to, int other) {
        std::int32_t* slots = facets[to].adjacent;
        if (slots[0] == TriFacet::noFacet)
            slots[0] = other;
        else if (slots[1] == TriFacet::noFacet)
            slots[1] = other;
        else
            slots[2] = other;
    };
    link(a, b);
    link(b, a);
}

// Facets are visited in order and each directed edge waits for a facet that runs it the
// other way; the earliest waiting facet is paired first, so on an edge shared by more than
// two facets they pair in the order they are met, and flipped neighbours stay unlinked.
// The waiting edges are found through the facets of each vertex rather than a hash of
// edges, which keeps the memory at a few bytes per facet.
void TriMesh::generateAdjacents()
{
    const std::size_t nv = vertices.size();
    const std::size_t nf = facets.size();
    std::vector<std::uint32_t> first(nv + 1, 0);
    for (const TriFacet& f : facets)
        for (int k = 0; k < 3; ++k)
            ++first[f.vertex[k] + 1];
    for (std::size_t v = 0; v < nv; ++v)
        first[v + 1] += first[v];
    // The facets around each vertex, in facet order.
    std::vector<std::int32_t> around(first[nv]);
    {
        std::vector<std::uint32_t> fill(first.begin(), first.end() - 1);
        for (std::size_t f = 0; f < nf; ++f)
            for (int k = 0; k < 3; ++k)
                around[fill[facets[f].vertex[k]]++] = static_cast<std::int32_t>(f);
    }

    // Edge k of a facet runs from vertex (k + 2) % 3 to vertex k: C->A, A->B, B->C.
    const auto edgeFrom = [this](int f, int k) { return facets[f].vertex[(k + 2) % 3]; };
    const auto edgeTo = [this](int f, int k) { return facets[f].vertex[k]; };
    std::vector<std::uint8_t> waiting(nf, 0);
    for (std::size_t fi = 0; fi < nf; ++fi)
    {
        const int f = static_cast<int>(fi);
        for (int k = 0; k < 3; ++k)
        {
            const std::int32_t from = edgeFrom(f, k);
            const std::int32_t to = edgeTo(f, k);
            const std::int32_t shorter =
                first[from + 1] - first[from] <= first[to + 1] - first[to] ? from : to;
            int match = -1;
            int matchEdge = -1;
            for (std::uint32_t e = first[shorter]; e < first[shorter + 1] && match < 0; ++e)
            {
                const int g = around[e];
                if (g > f)
                    break;
                for (int j = 0; j < 3; ++j)
                    if ((waiting[g] >> j & 1) && edgeFrom(g, j) == to && edgeTo(g, j) == from)
                    {
                        match = g;
                        matchEdge = j;
                        break;
                    }
            }
            if (match < 0)
            {
                waiting[f] |= static_cast<std::uint8_t>(1 << k);
                continue;
            }
            waiting[match] &= static_cast<std::uint8_t>(~(1 << matchEdge));
            makeAdjacent(f, match);
        }
    }
}

} // namespace support

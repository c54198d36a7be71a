#pragma once

#include "base/AABB.h"
#include "base/Ray.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace cwmesh
{
class Mesh;
}

namespace graph
{

// Bounding-volume hierarchy over a mesh's triangle boxes: a ray pick then tests only the
// triangles whose boxes the ray passes, instead of every triangle of the mesh on every
// mouse move. Immutable once built; forMesh() keeps one per mesh, shared by every holder
// of that mesh, and rebuilds it when the mesh's geometry changed.
class TriangleBvh
{
public:
    // Triangles whose indices leave the vertex array, or that have no face normal, cannot
    // be tested safely and are left out.
    explicit TriangleBvh(const cwmesh::Mesh& mesh);

    // Appends every triangle the exact ray-triangle test could report as hit (and some
    // more), in no particular order. Boxes are widened by a margin that covers the
    // rounding of both tests, so no hit is ever lost.
    void candidates(const cwmesh::Ray& ray, std::vector<std::uint32_t>& out) const;

    // The mesh still has the geometry this was built from, as far as a cheap check of its
    // arrays, box and a few sampled values can tell. Edits in place that keep all of those
    // need invalidate().
    bool matches(const cwmesh::Mesh& mesh) const;

    std::size_t triangleCount() const { return m_order.size() + m_unbounded.size(); }
    std::size_t memoryBytes() const;

    // The mesh's current index, built now when it has none or its geometry changed.
    static std::shared_ptr<const TriangleBvh> forMesh(const std::shared_ptr<cwmesh::Mesh>& mesh);
    // Drops the mesh's index; for code that edits vertices or indices in place. Safe from
    // any thread.
    static void invalidate(const cwmesh::Mesh* mesh);

private:
    struct Node
    {
        float lo[3];
        float hi[3];
        // A leaf: m_order[first, first + count). Inside: count 0, the left child follows
        // the node and first is the right child.
        std::uint32_t first;
        std::uint32_t count;
    };

    struct Fingerprint
    {
        static constexpr std::size_t samples = 8;

        const void* vertices = nullptr;
        std::size_t vertexCount = 0;
        const void* indices = nullptr;
        std::size_t indexCount = 0;
        const void* normals = nullptr;
        std::size_t normalCount = 0;
        cwmesh::AABB box;
        std::array<cwmesh::Vector3, samples> vertexSamples{};
        std::array<std::uint32_t, samples> indexSamples{};

        explicit Fingerprint(const cwmesh::Mesh& mesh);
        bool operator==(const Fingerprint& other) const;
    };

    struct Bounds;

    static std::size_t nodeCount(std::size_t count);
    template <typename Visit>
    void forEachTriangle(const cwmesh::Mesh& mesh, Visit visit);
    void sortAlongCurve(const cwmesh::Mesh& mesh, const Bounds& extent, std::size_t count);
    std::uint32_t build(const cwmesh::Mesh& mesh, std::size_t begin, std::size_t end);
    bool passes(const Node& node, const cwmesh::Ray& ray, const float inverse[3], float margin) const;
    float margin(const cwmesh::Ray& ray) const;

    Fingerprint m_fingerprint;
    std::vector<Node> m_nodes;
    std::vector<std::uint32_t> m_order;
    // Triangles with a non-finite corner: no box holds them, so every ray tests them.
    std::vector<std::uint32_t> m_unbounded;
};

} // namespace graph

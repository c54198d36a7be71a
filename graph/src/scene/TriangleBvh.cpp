#include "TriangleBvh.h"

#include "base/Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace graph
{

namespace
{

// Few enough that a leaf costs about as much as one more level of boxes; the nodes then
// take about 8 bytes per triangle.
constexpr std::size_t leafSize = 8;

// Widening of the boxes, relative to the largest coordinate of the ray origin and the
// mesh. The ray-triangle test accepts points that lie off the triangle by a few float
// roundings of those magnitudes; this is some hundred times that.
constexpr float marginScale = 4e-5f;

bool isFinite(const cwmesh::Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Ten bits moved two apart, ready to interleave with the other two axes.
std::uint32_t spreadBits(std::uint32_t v)
{
    v = (v * 0x00010001u) & 0xFF0000FFu;
    v = (v * 0x00000101u) & 0x0F00F00Fu;
    v = (v * 0x00000011u) & 0xC30C30C3u;
    v = (v * 0x00000005u) & 0x49249249u;
    return v;
}

// One index per mesh, shared by all its holders. The map holds the mesh weakly: a mesh
// freed without its destroy callback (no display lists yet) is pruned on the next build,
// and a new mesh at a freed address is told apart by its control block.
struct Registry
{
    struct Entry
    {
        std::weak_ptr<const cwmesh::Mesh> owner;
        std::shared_ptr<const TriangleBvh> index;
    };

    std::mutex lock;
    std::unordered_map<const cwmesh::Mesh*, Entry> entries;
};

// Never destroyed: meshes may be released by static destructors after it would be.
Registry& registry()
{
    static Registry* const instance = new Registry;
    return *instance;
}

bool sameOwner(const std::weak_ptr<const cwmesh::Mesh>& a, const std::shared_ptr<cwmesh::Mesh>& b)
{
    return !a.owner_before(b) && !b.owner_before(a);
}

} // namespace

// Kept here rather than AABB::merge so that the build's inner loops are inlined.
struct TriangleBvh::Bounds
{
    float lo[3] = {INFINITY, INFINITY, INFINITY};
    float hi[3] = {-INFINITY, -INFINITY, -INFINITY};

    void add(const cwmesh::Vector3& p)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            lo[axis] = std::min(lo[axis], p[axis]);
            hi[axis] = std::max(hi[axis], p[axis]);
        }
    }
};

TriangleBvh::Fingerprint::Fingerprint(const cwmesh::Mesh& mesh)
    : vertices(mesh.vertices.data()), vertexCount(mesh.vertices.size()), indices(mesh.indices.data()),
      indexCount(mesh.indices.size()), normals(mesh.normals.data()), normalCount(mesh.normals.size()), box(mesh.aabb)
{
    for (std::size_t k = 0; k < samples; ++k)
    {
        if (vertexCount != 0)
            vertexSamples[k] = mesh.vertices[k * (vertexCount - 1) / (samples - 1)];
        if (indexCount != 0)
            indexSamples[k] = mesh.indices[k * (indexCount - 1) / (samples - 1)];
    }
}

bool TriangleBvh::Fingerprint::operator==(const Fingerprint& other) const
{
    // Bitwise for the values, so that a NaN coordinate does not force a rebuild on every pick.
    return vertices == other.vertices && vertexCount == other.vertexCount && indices == other.indices &&
           indexCount == other.indexCount && normals == other.normals && normalCount == other.normalCount &&
           std::memcmp(&box, &other.box, sizeof(box)) == 0 &&
           std::memcmp(vertexSamples.data(), other.vertexSamples.data(), sizeof(vertexSamples)) == 0 &&
           indexSamples == other.indexSamples;
}

TriangleBvh::TriangleBvh(const cwmesh::Mesh& mesh) : m_fingerprint(mesh)
{
    Bounds extent;
    std::size_t bounded = 0;
    forEachTriangle(mesh, [&](std::uint32_t, const cwmesh::Vector3& centre) {
        extent.add(centre);
        ++bounded;
    });
    if (bounded == 0)
        return;
    sortAlongCurve(mesh, extent, bounded);
    m_nodes.reserve(nodeCount(m_order.size()));
    build(mesh, 0, m_order.size());
}

// Calls visit(index, centre) for each triangle with finite corners and files the ones
// without; triangles that cannot be tested safely are skipped.
template <typename Visit>
void TriangleBvh::forEachTriangle(const cwmesh::Mesh& mesh, Visit visit)
{
    m_unbounded.clear();
    const std::size_t count = std::min(mesh.triangleCount(), mesh.normals.size());
    const std::size_t vertexCount = mesh.vertices.size();
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::uint32_t* corner = &mesh.indices[3 * i];
        if (corner[0] >= vertexCount || corner[1] >= vertexCount || corner[2] >= vertexCount)
            continue;
        const cwmesh::Vector3& a = mesh.vertices[corner[0]];
        const cwmesh::Vector3& b = mesh.vertices[corner[1]];
        const cwmesh::Vector3& c = mesh.vertices[corner[2]];
        if (isFinite(a) && isFinite(b) && isFinite(c))
            visit(static_cast<std::uint32_t>(i), (a + b + c) * (1.0f / 3.0f));
        else
            m_unbounded.push_back(static_cast<std::uint32_t>(i));
    }
}

// Tree nodes for count triangles, so that the node array is allocated once, exactly.
std::size_t TriangleBvh::nodeCount(std::size_t count)
{
    return count <= leafSize ? 1 : 1 + nodeCount(count / 2) + nodeCount(count - count / 2);
}

// Sorting the triangles along a space-filling curve through their centres makes every
// run of them spatially compact, so halving runs gives a balanced tree of tight boxes.
// A radix sort of 30-bit curve positions keeps the build linear. The grid has the same
// cell size on every axis: a flat mesh must be split across, never through its thickness.
void TriangleBvh::sortAlongCurve(const cwmesh::Mesh& mesh, const Bounds& extent, std::size_t count)
{
    constexpr int bits = 10;
    constexpr std::uint32_t cells = 1u << bits;
    const float size = std::max({extent.hi[0] - extent.lo[0], extent.hi[1] - extent.lo[1],
                                 extent.hi[2] - extent.lo[2]});
    const float scale = size > 0.0f ? (cells - 1) / size : 0.0f;
    // Uninitialised on purpose: both buffers are written in full before they are read.
    std::unique_ptr<std::uint64_t[]> keys(new std::uint64_t[count]);
    std::unique_ptr<std::uint64_t[]> sorted(new std::uint64_t[count]);
    std::size_t k = 0;
    forEachTriangle(mesh, [&](std::uint32_t triangle, const cwmesh::Vector3& centre) {
        std::uint32_t code = 0;
        for (int axis = 0; axis < 3; ++axis)
        {
            // Clamped before the conversion: near the float limits the extent overflows and the
            // cell can come out infinite or NaN, which no integer holds.
            const float cell = std::min((centre[axis] - extent.lo[axis]) * scale, float(cells - 1));
            code |= spreadBits(cell > 0.0f ? static_cast<std::uint32_t>(cell) : 0u) << (2 - axis);
        }
        keys[k++] = std::uint64_t(code) << 32 | triangle;
    });

    // Least significant digit first; each pass is stable, so equal positions keep index order.
    std::vector<std::size_t> start(cells + 1);
    for (int shift = 32; shift < 32 + 3 * bits; shift += bits)
    {
        std::fill(start.begin(), start.end(), 0);
        for (std::size_t n = 0; n < count; ++n)
            ++start[(keys[n] >> shift & (cells - 1)) + 1];
        for (std::uint32_t digit = 0; digit < cells; ++digit)
            start[digit + 1] += start[digit];
        for (std::size_t n = 0; n < count; ++n)
            sorted[start[keys[n] >> shift & (cells - 1)]++] = keys[n];
        keys.swap(sorted);
    }
    sorted.reset();
    m_order.resize(count);
    for (std::size_t n = 0; n < count; ++n)
        m_order[n] = static_cast<std::uint32_t>(keys[n]);
}

// Halving the sorted run: the depth stays near log2(n / leafSize) whatever the mesh.
std::uint32_t TriangleBvh::build(const cwmesh::Mesh& mesh, std::size_t begin, std::size_t end)
{
    const auto index = static_cast<std::uint32_t>(m_nodes.size());
    m_nodes.emplace_back();
    if (end - begin <= leafSize)
    {
        Bounds box;
        for (std::size_t k = begin; k < end; ++k)
            for (int corner = 0; corner < 3; ++corner)
                box.add(mesh.vertices[mesh.indices[3 * std::size_t(m_order[k]) + corner]]);
        Node& leaf = m_nodes[index];
        std::copy(box.lo, box.lo + 3, leaf.lo);
        std::copy(box.hi, box.hi + 3, leaf.hi);
        leaf.first = static_cast<std::uint32_t>(begin);
        leaf.count = static_cast<std::uint32_t>(end - begin);
        return index;
    }
    const std::size_t middle = begin + (end - begin) / 2;
    const std::uint32_t left = build(mesh, begin, middle);
    const std::uint32_t right = build(mesh, middle, end);
    Node& node = m_nodes[index];
    for (int k = 0; k < 3; ++k)
    {
        node.lo[k] = std::min(m_nodes[left].lo[k], m_nodes[right].lo[k]);
        node.hi[k] = std::max(m_nodes[left].hi[k], m_nodes[right].hi[k]);
    }
    node.first = right;
    node.count = 0;
    return index;
}

float TriangleBvh::margin(const cwmesh::Ray& ray) const
{
    float scale = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
        scale = std::max({scale, std::fabs(ray.origin[axis]), std::fabs(m_nodes[0].lo[axis]),
                          std::fabs(m_nodes[0].hi[axis])});
    return scale * marginScale;
}

// Slab test of the widened box against the part of the ray in front of its origin.
bool TriangleBvh::passes(const Node& node, const cwmesh::Ray& ray, const float inverse[3], float margin) const
{
    float tNear = 0.0f;
    float tFar = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis)
    {
        const float lo = node.lo[axis] - margin;
        const float hi = node.hi[axis] + margin;
        const float origin = ray.origin[axis];
        if (ray.direction[axis] == 0.0f)
        {
            if (origin < lo || origin > hi)
                return false;
            continue;
        }
        float t0 = (lo - origin) * inverse[axis];
        float t1 = (hi - origin) * inverse[axis];
        if (t0 > t1)
            std::swap(t0, t1);
        tNear = std::max(tNear, t0);
        tFar = std::min(tFar, t1);
        if (tNear > tFar)
            return false;
    }
    return true;
}

void TriangleBvh::candidates(const cwmesh::Ray& ray, std::vector<std::uint32_t>& out) const
{
    out.insert(out.end(), m_unbounded.begin(), m_unbounded.end());
    if (m_nodes.empty())
        return;
    const float widen = margin(ray);
    float inverse[3];
    bool reliable = std::isfinite(widen);
    for (int axis = 0; axis < 3; ++axis)
    {
        inverse[axis] = 1.0f / ray.direction[axis];
        reliable = reliable && (ray.direction[axis] == 0.0f || std::isfinite(inverse[axis]));
    }
    if (!reliable)
    {
        // A non-finite ray, or one too short to invert: the exact test decides for every
        // triangle.
        out.insert(out.end(), m_order.begin(), m_order.end());
        return;
    }

    // Balanced splits keep the depth below 32 for any 32-bit triangle count.
    std::uint32_t stack[64];
    std::size_t top = 0;
    stack[top++] = 0;
    while (top != 0)
    {
        const std::uint32_t index = stack[--top];
        const Node& node = m_nodes[index];
        if (!passes(node, ray, inverse, widen))
            continue;
        if (node.count != 0)
        {
            out.insert(out.end(), m_order.begin() + node.first, m_order.begin() + node.first + node.count);
            continue;
        }
        stack[top++] = node.first;
        stack[top++] = index + 1;
    }
}

bool TriangleBvh::matches(const cwmesh::Mesh& mesh) const
{
    return m_fingerprint == Fingerprint(mesh);
}

std::size_t TriangleBvh::memoryBytes() const
{
    return sizeof(*this) + m_nodes.capacity() * sizeof(Node) +
           (m_order.capacity() + m_unbounded.capacity()) * sizeof(std::uint32_t);
}

std::shared_ptr<const TriangleBvh> TriangleBvh::forMesh(const std::shared_ptr<cwmesh::Mesh>& mesh)
{
    Registry& shared = registry();
    {
        std::lock_guard<std::mutex> guard(shared.lock);
        const auto found = shared.entries.find(mesh.get());
        if (found != shared.entries.end() && sameOwner(found->second.owner, mesh) &&
            found->second.index->matches(*mesh))
            return found->second.index;
    }
    // Built outside the lock so that a mesh released on another thread meanwhile does
    // not wait for it.
    auto index = std::make_shared<const TriangleBvh>(*mesh);
    std::lock_guard<std::mutex> guard(shared.lock);
    for (auto it = shared.entries.begin(); it != shared.entries.end();)
        it = it->second.owner.expired() ? shared.entries.erase(it) : std::next(it);
    shared.entries[mesh.get()] = {mesh, index};
    return index;
}

void TriangleBvh::invalidate(const cwmesh::Mesh* mesh)
{
    Registry& shared = registry();
    std::lock_guard<std::mutex> guard(shared.lock);
    shared.entries.erase(mesh);
}

} // namespace graph

#pragma once

#include "Point3i.h"
#include "TriFacet.h"
#include "base/Matrix4.h"
#include "base/Mesh.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace support
{

// A placed mesh in integer world coordinates (micrometres) with the neighbours of every
// facet, ready to be cut into layers. A mesh that cannot be converted (no mesh, indices
// past its vertices, or a vertex that is not finite or does not fit 32-bit micrometres)
// becomes an empty TriMesh: it keeps its place in the numbering and gives no outlines.
class TriMesh
{
public:
    struct Box
    {
        std::int32_t minX = std::numeric_limits<std::int32_t>::max();
        std::int32_t minY = std::numeric_limits<std::int32_t>::max();
        std::int32_t minZ = std::numeric_limits<std::int32_t>::max();
        std::int32_t maxX = std::numeric_limits<std::int32_t>::min();
        std::int32_t maxY = std::numeric_limits<std::int32_t>::min();
        std::int32_t maxZ = std::numeric_limits<std::int32_t>::min();
    };

    TriMesh(const std::pair<std::shared_ptr<cwmesh::Mesh>, cwmesh::Matrix4>& model, int id);

    bool isEmpty() const { return facets.empty(); }
    void generateAABB();
    // Links two facets both ways: each takes the other in its first free slot of the first
    // two, else in the third.
    void makeAdjacent(int a, int b);

    std::int32_t id = 0;
    Box aabb;
    std::vector<Point3i> vertices;
    std::vector<TriFacet> facets;

private:
    bool convertVertices(const std::pair<std::shared_ptr<cwmesh::Mesh>, cwmesh::Matrix4>& model);
    void generateAdjacents();
};

} // namespace support

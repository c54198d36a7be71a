#pragma once

#include "CutRecords.h"
#include "base/Mesh.h"

#include <cstdint>
#include <memory_resource>
#include <vector>

namespace graph
{

// First stage of a plane cut: sorts every triangle to the side of the plane it lies on, splits
// the triangles that cross it, welds equal positions into one vertex per side and records one
// section segment per crossed triangle. A corner exactly on the plane counts as above.
class PlaneSplit
{
public:
    PlaneSplit();

    // `above` and `below` are filled from scratch; the normal need not be of unit length.
    void splitMesh(const cwmesh::Mesh& mesh, const cwmesh::Vector3& point, const cwmesh::Vector3& normal,
                   cwmesh::Mesh& above, cwmesh::Mesh& below, cut_info_t& info);

private:
    void getProjections(const cwmesh::Mesh& mesh, const cwmesh::Vector3& point,
                        const cwmesh::Vector3& normal);
    void intersectFaces(const cwmesh::Mesh& mesh);
    void reserveSides(const cwmesh::Mesh& mesh);
    void intersectFace(const cwmesh::Vector3& p, const cwmesh::Vector3& q, const cwmesh::Vector3& r, float dp,
                       float dq, float dr, int face);
    void addFace(std::vector<std::uint32_t>& indices, CutVertexMap& vertices, const cwmesh::Vector3& a,
                 const cwmesh::Vector3& b, const cwmesh::Vector3& c);
    void addFace(std::vector<std::uint32_t>& indices, CutVertexMap& vertices, const cwmesh::Vector3& a,
                 const cwmesh::Vector3& b, const cwmesh::Vector3& c, std::int32_t& bIndex,
                 std::int32_t& cIndex);
    std::int32_t vertexIndex(CutVertexMap& vertices, const cwmesh::Vector3& p);
    void getVertexs(const CutVertexMap& vertices, cwmesh::Mesh& out);
    void clear();

    // Declared before the maps it feeds, so that it outlives them.
    std::pmr::monotonic_buffer_resource m_pool;
    std::vector<float> m_projs;
    std::vector<std::uint32_t> m_aboveIdxs;
    std::vector<std::uint32_t> m_belowIdxs;
    CutVertexMap m_aboveVexs;
    CutVertexMap m_belowVexs;
    cut_info_t* m_info = nullptr;
    // The side's vertex of each source vertex once it has been welded, -1 before.
    const std::vector<cwmesh::Vector3>* m_source = nullptr;
    std::vector<std::int32_t> m_aboveFromSource;
    std::vector<std::int32_t> m_belowFromSource;
};

} // namespace graph

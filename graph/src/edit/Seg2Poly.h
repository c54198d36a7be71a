#pragma once

#include "CutRecords.h"
#include "base/Mesh.h"

#include <array>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

namespace graph
{

// Second stage of a plane cut: links the segments of the split into closed section polygons,
// joins chains that an open or badly wound mesh leaves open, and lays a 2D frame on the plane.
class Seg2Poly
{
public:
    // `mesh` is the cut's source (for triangle neighbours), `above` the split's above half (for
    // positions). Without segments nothing happens.
    void genPolys(const cwmesh::Mesh& mesh, const cwmesh::Mesh& above, const cwmesh::Vector3& normal,
                  const cut_info_t& info, cut_poly_data_t& data);

private:
    using Path = std::vector<std::int32_t>;
    // +j is path j walked forward, -j the same path reversed.
    using Chain = std::deque<std::int32_t>;

    void findAdjacents(const cwmesh::Mesh& mesh,
                       const std::unordered_map<std::int32_t, std::int32_t>& faceSegs);
    void markAdjacent(int a, int b);
    void linkPolys(const std::vector<cut_seg_t>& segs, std::vector<Path>& paths,
                   std::vector<cut_poly_t>& polys);
    void linkUnclosedPaths(const cwmesh::Mesh& above, const std::vector<cut_seg_t>& segs,
                           std::vector<Path>& paths, std::vector<cut_poly_t>& polys);
    void joinPass(int pass, const cwmesh::Mesh& above, const std::vector<cut_seg_t>& segs,
                  std::vector<Path>& paths, std::vector<cut_poly_t>& polys);
    bool makePoly(const std::vector<cut_seg_t>& segs, const Path& path, std::vector<cut_poly_t>& polys);
    bool makePoly(const std::vector<cut_seg_t>& segs, const Chain& chain, std::vector<Path>& paths,
                  std::vector<cut_poly_t>& polys);
    bool getAxis(const cwmesh::Mesh& above, const cwmesh::Vector3& normal, cut_poly_data_t& data);
    void genPoint2(const cwmesh::Mesh& above, const cwmesh::Vector3& normal, cut_poly_data_t& data);
    static double getCoord(const cwmesh::Vector3& p, const cwmesh::Vector3& origin,
                           const cwmesh::Vector3& axis);

    // Per segment, the segments of the triangles found to be its triangle's neighbours, in the
    // order the matches were found; -1 marks an empty slot.
    std::vector<std::array<std::int32_t, 3>> m_adjacents;
};

} // namespace graph

#pragma once

#include "CutRecords.h"
#include "GluPoly2Tri.h"
#include "base/Mesh.h"

#include <cstdint>
#include <vector>

namespace graph
{

// Last stage of a plane cut: triangulates every part of the section and adds the cap to both
// halves, facing out of each. The tessellator keeps its results in statics: one at a time.
class Poly2Tri
{
public:
    Poly2Tri();

    void genTris(const cut_poly_data_t& data, const std::vector<std::vector<int>>& parts, cwmesh::Mesh& above,
                 cwmesh::Mesh& below);

private:
    void triangulate(const std::vector<cut_poly_t>& polys, const std::vector<int>& part, cwmesh::Mesh& above,
                     cwmesh::Mesh& below);
    void procNewVexs(cwmesh::Mesh& above, cwmesh::Mesh& below, std::vector<double>& newVexs);
    void flipSlivers(const cwmesh::Mesh& above);
    void insertIndexs(cwmesh::Mesh& above, cwmesh::Mesh& below);

    // Above and below vertex of every contour point, then of every vertex added for the part.
    std::vector<std::int32_t> m_aboveIdxs;
    std::vector<std::int32_t> m_belowIdxs;
    std::vector<std::int32_t> m_tris;
    cwmesh::GluPoly2Tri m_tri;
    std::vector<std::int32_t> m_contourEnds;
    std::vector<double> m_coords;
};

} // namespace graph

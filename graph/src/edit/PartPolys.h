#pragma once

#include "CutRecords.h"
#include "Geometry2d.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace graph
{

// Third stage of a plane cut: nests the section polygons into parts, each an outline followed by
// the holes directly inside it. Islands inside a hole become parts of their own, listed before
// the part that encloses them.
class PartPolys
{
public:
    // Appends to `parts`.
    void genParts(const std::vector<cut_poly_t>& polys, std::vector<std::vector<int>>& parts);

private:
    void sortByArea(const std::vector<cut_poly_t>& polys);
    void getAabbs(const std::vector<cut_poly_t>& polys);
    void genPolyTree(const std::vector<cut_poly_t>& polys);
    bool isParent(const std::vector<cut_poly_t>& polys, int parent, int child);
    void tree2parts(int polygon, std::vector<std::vector<int>>& parts);
    void tree2parts(std::vector<std::vector<int>>& parts);
    void clear();

    std::vector<std::pair<std::int32_t, double>> m_polys;
    std::vector<std::array<double, 4>> m_aabbs;
    std::vector<std::int32_t> m_parents;
    std::vector<std::vector<std::int32_t>> m_children;
    // Each polygon as a correctly oriented ring for the containment test.
    std::vector<geometry2d::Polygon> m_shapes;
};

} // namespace graph

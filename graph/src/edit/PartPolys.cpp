/*
 * Works out which section polygon lies directly inside which, then groups them into parts.
 * Polygons are sorted by area, boxed, and linked to the smallest polygon that covers them; the
 * resulting tree is then walked from its roots. The stages share the member arrays and must run in
 * that order. Only the sorted list is ordered by area; the other arrays are addressed by the
 * polygon's index in the input.
 */
#include "PartPolys.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace graph
{

namespace
{
// Shoelace over the closed list, so no wrap-around term.
double polyArea(const cut_poly_t& poly)
{
    // The closed list repeats its first point, so a triangle has four entries and anything shorter
    // encloses nothing.
    if (poly.points.size() < 4)
        return 0.0;
    double sum = 0.0;
    for (std::size_t k = 0; k + 1 < poly.points.size(); ++k)
        sum += poly.points[k + 1].first * poly.points[k].second -
               poly.points[k].first * poly.points[k + 1].second;
    return std::fabs(sum) / 2.0;
}

geometry2d::Polygon toShape(const cut_poly_t& poly)
{
    geometry2d::Polygon shape;
    for (const auto& p : poly.points)
        shape.outer().emplace_back(p.first, p.second);
    // Outlines and holes wind opposite ways; the containment test wants one orientation.
    geometry2d::bg::correct(shape);
    return shape;
}
} // namespace

void PartPolys::genParts(const std::vector<cut_poly_t>& polys, std::vector<std::vector<int>>& parts)
{
    sortByArea(polys);
    getAabbs(polys);
    genPolyTree(polys);
    tree2parts(parts);
    clear();
}

void PartPolys::sortByArea(const std::vector<cut_poly_t>& polys)
{
    m_polys.clear();
    m_polys.reserve(polys.size());
    for (std::size_t i = 0; i < polys.size(); ++i)
        m_polys.emplace_back(static_cast<std::int32_t>(i), polyArea(polys[i]));
    // Ascending order is what lets the parent search look only at later entries, which also rules
    // out cycles, even between polygons of equal area.
    std::sort(m_polys.begin(), m_polys.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });
}

void PartPolys::getAabbs(const std::vector<cut_poly_t>& polys)
{
    m_aabbs.clear();
    m_aabbs.reserve(polys.size());
    for (const cut_poly_t& poly : polys)
    {
        // The box starts inside out so that the first point sets all four sides: min x, min y, max
        // x, max y.
        std::array<double, 4> box = {DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX};
        for (const auto& p : poly.points)
        {
            box[0] = std::min(box[0], p.first);
            box[1] = std::min(box[1], p.second);
            box[2] = std::max(box[2], p.first);
            box[3] = std::max(box[3], p.second);
        }
        m_aabbs.push_back(box);
    }
}

void PartPolys::genPolyTree(const std::vector<cut_poly_t>& polys)
{
    // A parent of -1 marks an outermost polygon, the start of a walk.
    m_parents.assign(polys.size(), -1);
    m_children.assign(polys.size(), {});
    m_shapes.clear();
    m_shapes.reserve(polys.size());
    for (const cut_poly_t& poly : polys)
        m_shapes.push_back(toShape(poly));
    // Larger polygons come later, so the first cover found is the smallest one.
    for (std::size_t f = 0; f < m_polys.size(); ++f)
    {
        // With nested squares of area 1, 4 and 9, the search for the smallest stops at 4, and 4
        // gets 9 as its parent.
        for (std::size_t i = f + 1; i < m_polys.size(); ++i)
        {
            if (isParent(polys, m_polys[i].first, m_polys[f].first))
            {
                m_parents[static_cast<std::size_t>(m_polys[f].first)] = m_polys[i].first;
                break;
            }
        }
    }
    for (std::size_t p = 0; p < polys.size(); ++p)
    {
        if (m_parents[p] >= 0)
            m_children[static_cast<std::size_t>(m_parents[p])].push_back(static_cast<std::int32_t>(p));
    }
}

bool PartPolys::isParent(const std::vector<cut_poly_t>&, int parent, int child)
{
    const auto& pb = m_aabbs[static_cast<std::size_t>(parent)];
    const auto& cb = m_aabbs[static_cast<std::size_t>(child)];
    // The cheap box comparison rejects most unrelated pairs before the exact test; equal sides
    // pass, as touching is allowed.
    if (!(cb[0] >= pb[0] && pb[2] >= cb[2] && cb[1] >= pb[1] && pb[3] >= cb[3]))
        return false;
    try
    {
        // Covered-by: no point of the child outside the parent; touching the boundary is allowed.
        return geometry2d::bg::covered_by(m_shapes[static_cast<std::size_t>(child)],
                                          m_shapes[static_cast<std::size_t>(parent)]);
    }
    catch (const geometry2d::bg::exception&)
    {
        // A ring the library cannot relate (a degenerate sliver) encloses nothing.
        return false;
    }
}

// Levels alternate between outline and hole, so the recursion skips one level at a time. If 0
// contains 1 and 1 contains 2, the call for 0 appends {2} first and then {0, 1}.
void PartPolys::tree2parts(int polygon, std::vector<std::vector<int>>& parts)
{
    std::vector<int> part{polygon};
    for (const std::int32_t hole : m_children[static_cast<std::size_t>(polygon)])
    {
        part.push_back(hole);
        for (const std::int32_t island : m_children[static_cast<std::size_t>(hole)])
            tree2parts(island, parts);
    }
    parts.push_back(std::move(part));
}

void PartPolys::tree2parts(std::vector<std::vector<int>>& parts)
{
    for (std::size_t p = 0; p < m_parents.size(); ++p)
    {
        // Only roots start a walk; nested polygons are reached through their parents, so none is
        // listed twice.
        if (m_parents[p] < 0)
            tree2parts(static_cast<int>(p), parts);
    }
}

void PartPolys::clear()
{
    m_polys.clear();
    m_aabbs.clear();
    m_parents.clear();
    m_children.clear();
    m_shapes.clear();
}

} // namespace graph

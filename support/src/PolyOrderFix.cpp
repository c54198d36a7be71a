/*
 * Gives each contour the winding its nesting depth calls for, reversing points in place. Contours
 * are sorted by absolute area, linked to their smallest enclosing contour, then walked from the
 * outermost inwards. The steps share index-aligned member arrays, so they must run in the order
 * fixPointOrder sets, and the sort must not be repeated once boxes and parents exist.
 */
#include "PolyOrderFix.h"

#include "BoostGeo.h"
#include "Polygon.h"

#include <algorithm>
#include <cmath>

namespace support
{

void PolyOrderFix::fixPointOrder(ClipperLib::Paths& contours)
{
    sortByArea(contours);
    getAabbs();
    genPolyTree();
    fixOrder();
    clear();
}

void PolyOrderFix::sortByArea(ClipperLib::Paths& contours)
{
    m_polys.clear();
    m_polys.reserve(contours.size());
    // Holds pointers into the caller's vector, which must not be resized during the run. Sorting
    // moves the pointers, so the contours keep their places.
    for (ClipperLib::Path& c : contours)
        m_polys.emplace_back(&c, ClipperLib::Area(c));
    std::sort(m_polys.begin(), m_polys.end(),
              [](const auto& a, const auto& b) { return std::fabs(a.second) < std::fabs(b.second); });
}

void PolyOrderFix::getAabbs()
{
    m_aabbs.clear();
    m_aabbs.reserve(m_polys.size());
    for (const auto& p : m_polys)
        m_aabbs.push_back(Polygon::aabb(*p.first));
}

void PolyOrderFix::genPolyTree()
{
    const int n = static_cast<int>(m_polys.size());
    m_parents.assign(n, -1);
    m_children.assign(n, {});
    // The sort puts the smallest enclosing contour first, so the first hit is the parent.
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (m_aabbs[j].contains(m_aabbs[i]) && BoostGeo::isCoveredByRing(*m_polys[i].first, *m_polys[j].first))
            {
                m_parents[i] = j;
                break;
            }
    for (int i = 0; i < n; ++i)
        if (m_parents[i] >= 0)
            m_children[m_parents[i]].push_back(i);
}

void PolyOrderFix::fixOrder()
{
    for (int i = 0; i < static_cast<int>(m_polys.size()); ++i)
        if (m_parents[i] < 0)
            fixOrder(i);
}

// Outer contour at index, holes below it, then the islands in those holes again as outer.
void PolyOrderFix::fixOrder(int index)
{
    const auto orient = [this](int i, bool outer) {
        if (outer ? m_polys[i].second < 0.0 : m_polys[i].second > 0.0)
            std::reverse(m_polys[i].first->begin(), m_polys[i].first->end());
    };
    // Nested squares of area 4, 36 and 100 get parents 1, 2 and -1: the largest becomes outer, the
    // middle one a hole and the smallest outer again. A parent's index is always higher than its
    // child's, so the recursion ends.
    orient(index, true);
    for (int hole : m_children[index])
    {
        orient(hole, false);
        for (int island : m_children[hole])
            fixOrder(island);
    }
}

void PolyOrderFix::clear()
{
    m_polys.clear();
    m_aabbs.clear();
    m_parents.clear();
    m_children.clear();
}

} // namespace support

#pragma once

#include "AABB2i.h"

#include <clipper.hpp>

#include <utility>
#include <vector>

namespace support
{

// Orients the contours of one sliced layer by their nesting: contours at even depth
// become outer contours (positive area), those at odd depth holes. Working storage
// lives only during a run, so one object serves any number of layers in turn.
class PolyOrderFix
{
public:
    void fixPointOrder(ClipperLib::Paths& contours);

private:
    void sortByArea(ClipperLib::Paths& contours);
    void getAabbs();
    void genPolyTree();
    void fixOrder();
    void fixOrder(int index);
    void clear();

    // Contour and its signed area, by ascending absolute area.
    std::vector<std::pair<ClipperLib::Path*, double>> m_polys;
    std::vector<AABB2i> m_aabbs;
    // Smallest enclosing contour, -1 for none.
    std::vector<int> m_parents;
    std::vector<std::vector<int>> m_children;
};

} // namespace support

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cwmesh
{

// Counts where the edges of closed contours cross one another (touching and overlapping edges
// do not count). The tessellator makes a vertex and a sweep event of every crossing, so a
// tangled contour of n points can cost it n squared; this count lets callers refuse such
// input. Exact for small contour sets; for larger ones it is estimated from a fixed sample
// of edge pairs, which costs a few passes over the edges whatever their layout, and is
// close enough to tell a few stray crossings from a tangle.
class ContourCrossings
{
public:
    // Contours as in GluPoly2Tri: x, y, z per vertex (z ignored), each contour ending at its
    // entry of `contourEnds`. Stops early once the count exceeds `limit`.
    static std::size_t count(const double* coordinates, std::uint32_t vertexCount,
                             const std::vector<std::int32_t>& contourEnds, std::size_t limit);
};

} // namespace cwmesh

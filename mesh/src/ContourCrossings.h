#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cwmesh
{

// Counts where the edges of closed contours cross one another (touching and overlapping edges
// do not count), stopping at a limit. The tessellator makes a vertex and a sweep event of every
// crossing, so a tangled contour of n points can cost it n squared; this check lets callers
// refuse such input at the price of a few passes over the edges.
class ContourCrossings
{
public:
    // Contours as in GluPoly2Tri: x, y, z per vertex (z ignored), each contour ending at its
    // entry of `contourEnds`. Returns the number of crossings found, or more than `limit` when
    // there are more than that (or so many edges bunch together that counting would cost more
    // than tessellating a clean contour set of this size).
    static std::size_t count(const double* coordinates, std::uint32_t vertexCount,
                             const std::vector<std::int32_t>& contourEnds, std::size_t limit);
};

} // namespace cwmesh

#pragma once

#include <cstdint>
#include <limits>

namespace support
{

// A triangle of a TriMesh: vertex indices in winding order, and the facets that share an
// edge with it in the order they were found (slot k is not tied to edge k).
struct TriFacet
{
    static constexpr std::int32_t noFacet = std::numeric_limits<std::int32_t>::max();

    std::int32_t vertex[3] = {0, 0, 0};
    std::int32_t adjacent[3] = {noFacet, noFacet, noFacet};
};

} // namespace support

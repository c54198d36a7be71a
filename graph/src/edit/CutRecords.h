#pragma once

#include "base/Vector3.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <unordered_map>
#include <utility>
#include <vector>

namespace graph
{

// One segment of a section: the two crossing points of one source triangle, as indices
// into the above and the below half. It runs from start to end along an above-half edge.
struct cut_seg_t
{
    std::int32_t face = 0;
    std::int32_t aboveStart = 0;
    std::int32_t aboveEnd = 0;
    std::int32_t belowStart = 0;
    std::int32_t belowEnd = 0;
};

// The segments of one cut in source triangle order, and where each triangle's segment is.
struct cut_info_t
{
    std::unordered_map<std::int32_t, std::int32_t> faceSegs;
    std::vector<cut_seg_t> segs;
};

// One closed section polygon; the three lists run in step and repeat their first corner at the end.
struct cut_poly_t
{
    std::vector<std::int32_t> aboveIdxs;
    std::vector<std::int32_t> belowIdxs;
    std::vector<std::pair<double, double>> points;
};

// The section of one cut with the 2D frame its polygons' points are given in.
struct cut_poly_data_t
{
    cwmesh::Vector3 origin;
    cwmesh::Vector3 xAxis;
    cwmesh::Vector3 yAxis;
    std::vector<cut_poly_t> polys;
};

// Bit pattern of a coordinate for hashing. -0.0 and +0.0 compare equal, so they must hash equal
// too, or one position welds into two vertices.
inline std::int32_t floatHashBits(float f)
{
    if (f == 0.0f)
        f = 0.0f;
    std::int32_t bits = 0;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

// Hash of an exact position: the three bit patterns summed with 32-bit wrap-around.
struct vec3_hash_t
{
    std::size_t operator()(const cwmesh::Vector3& v) const
    {
        const std::uint32_t sum = static_cast<std::uint32_t>(floatHashBits(v.x)) +
                                  static_cast<std::uint32_t>(floatHashBits(v.y)) +
                                  static_cast<std::uint32_t>(floatHashBits(v.z));
        return static_cast<std::size_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(sum)));
    }
};

// Vertex index by exact position (no tolerance: equal floats are one vertex). Its nodes come from
// a pool: a million-triangle cut makes a million of them and frees them all at once.
using CutVertexMap = std::pmr::unordered_map<cwmesh::Vector3, std::int32_t, vec3_hash_t>;

} // namespace graph

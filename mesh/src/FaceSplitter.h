#pragma once

#include "GluPoly2Tri.h"
#include "base/Vector3.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace cwmesh
{

// Splits a face of any number of corners, given as indices into a vertex list, into triangles
// over those same corners that cover the whole face in its own winding, concave faces included.
// Faces from modelling programs are often slightly bent: the face's plane is the one of its
// Newell normal. A face seen whole from its first corner becomes the fan from there, so a convex
// quad (a, b, c, d) gives (a, b, c), (a, c, d); other faces go through the tessellator.
class FaceSplitter
{
public:
    FaceSplitter();
    ~FaceSplitter();

    // Every corner must name one of `vertices`. A face whose corners lie on one line, or that
    // encloses no area, adds nothing; one that crosses itself becomes the fan from its first corner.
    void split(const std::vector<Vector3>& vertices, const std::uint32_t* corners, std::size_t count,
               std::vector<std::uint32_t>& triangles);
    // (c0, c1, c2), (c0, c2, c3), ...: what a face becomes where its shape cannot be known.
    static void appendFan(const std::uint32_t* corners, std::size_t count, std::vector<std::uint32_t>& triangles);

    // A corner's position in double precision, less the first corner's.
    struct Point
    {
        double x, y, z;
    };

private:
    static bool firstDiagonalInside(const std::vector<Vector3>& vertices, const std::uint32_t* corners);
    bool loadCorners(const std::vector<Vector3>& vertices, const std::uint32_t* corners, std::size_t count);
    bool encloses();
    bool fanFits(std::size_t first) const;
    void appendFanFrom(std::size_t first, std::vector<std::uint32_t>& triangles) const;
    void projectOntoPlane();
    bool tessellate(std::vector<std::uint32_t>& triangles);
    void resolveAdded();
    double planeArea(const std::int32_t* t) const;
    void flipSlivers();
    static std::uint64_t edgeKey(std::int32_t from, std::int32_t to);
    void indexEdges();
    void indexEdgesOf(std::size_t t);
    void leadWithLongestEdge(std::int32_t* t) const;

    std::unique_ptr<GluPoly2Tri> m_tessellator; // made at the first face that needs it
    std::vector<std::uint32_t> m_corners;       // the face without corners repeated in a row
    std::vector<Point> m_points;                // their positions, less the first one's
    double m_extent = 0.0; // the farthest corner's distance from the first
    Point m_normal{0.0, 0.0, 0.0};
    std::vector<double> m_plane; // x, y, 0 of each corner on the face's plane
    std::vector<std::int32_t> m_ends;
    std::vector<p2t_vex_info_t> m_added;
    std::vector<std::int32_t> m_resolved; // the corner each added vertex stands on, or -1
    std::vector<std::int32_t> m_found; // the tessellator's triangles, then in corner numbers
    std::unordered_map<std::uint64_t, std::size_t> m_edgeOwners; // directed edge: its triangle's first index
};

} // namespace cwmesh

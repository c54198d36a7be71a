#pragma once

#include "AABB2i.h"

#include <clipper.hpp>

#include <cstddef>
#include <vector>

namespace support
{

// Operations on integer polygons in micrometres. A polygon set tells outer contours
// (positive area) from holes (negative area) by orientation; a part is one outer contour
// followed by the holes directly inside it. Outputs may alias inputs. Boolean and offset
// results replace the output; split appends to it.
class Polygon
{
public:
    // Even-odd fill on both operands.
    static void difference(const ClipperLib::Paths& subject, const ClipperLib::Paths& clip, ClipperLib::Paths& out);
    static void intersect(const ClipperLib::Paths& subject, const ClipperLib::Paths& clip, ClipperLib::Paths& out);
    // Non-zero fill; the one-operand form merges overlaps and resolves self-intersections.
    static void union_(const ClipperLib::Paths& subject, const ClipperLib::Paths& clip, ClipperLib::Paths& out);
    static void union_(const ClipperLib::Paths& polys, ClipperLib::Paths& out);

    // Miter joins (limit 2.0, arc tolerance 0.25); a positive delta grows outer contours.
    static void offset(const ClipperLib::Paths& polys, int delta, ClipperLib::Paths& out);
    // Two passes, e.g. shrink then grow to remove parts thinner than twice the shrink.
    static void offset(const ClipperLib::Paths& polys, int delta1, int delta2, ClipperLib::Paths& out);
    // A band of half-width delta along the ring, its closing edge included.
    static void offset(const ClipperLib::Path& ring, int delta, ClipperLib::Paths& out);

    // Islands inside a hole become parts of their own, listed before the enclosing part.
    static void split(const ClipperLib::Paths& polys, std::vector<ClipperLib::Paths>& parts);
    static void splitPolyTree(const ClipperLib::PolyNode* node, std::vector<ClipperLib::Paths>& parts);

    // Inside or on the ring.
    static bool isPointInPolygon(const ClipperLib::Path& ring, const ClipperLib::IntPoint& p);
    // The outer boundary counts as inside, a hole's boundary as outside.
    static bool isPointInPart(const ClipperLib::Paths& part, const ClipperLib::IntPoint& p);
    static bool isPointInPolygons(const ClipperLib::Paths& polys, const ClipperLib::IntPoint& p);
    // Twice the signed area of a, b, c; positive for a left turn.
    static double signedArea2(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b,
                              const ClipperLib::IntPoint& c);

    // Drops points whose deviation from the last kept point, summed over a run, stays below
    // tolerance, and points closer than minLength to it. Rings of fewer than three points
    // are left as they are.
    static void optimizePolygon(ClipperLib::Path& ring, int tolerance, int minLength);
    static void removeInvalidPoint(ClipperLib::Path& ring, const std::vector<bool>& removed, int tolerance);
    static void optimizePolygons(ClipperLib::Paths& polys, int tolerance, int minLength);
    static void removeInvalidPath(ClipperLib::Paths& polys, std::size_t minPoints);
    // Keeps paths whose absolute area reaches minArea (square micrometres).
    static void removeTinyPolygon(ClipperLib::Paths& polys, int minArea);

    static AABB2i aabb(const ClipperLib::Path& path);
    static AABB2i aabb(const ClipperLib::Paths& polys);
    static double length(const ClipperLib::Path& path, bool closed);
    // Forward and cyclic from `from` to `to`; equal indices give the whole perimeter.
    static double length(const ClipperLib::Path& ring, std::size_t from, std::size_t to);

    // Debug dump as an SVG line drawing; the file name is formatted printf-style. Throws
    // std::runtime_error when the file cannot be written.
    static void saveSvg(const ClipperLib::Paths& polys, bool closed, float scale, const char* nameFormat, ...)
        __attribute__((format(printf, 4, 5)));
};

} // namespace support

/*
 * Grows an integer bounding box from points or other boxes and answers containment queries, with
 * the empty box as the neutral start for merging.
 */
#pragma once

#include <clipper.hpp>

#include <algorithm>
#include <limits>

namespace support
{

// Integer box in micrometres. A new box is empty (minima above maxima), so merging the
// first point gives that point's box.
struct AABB2i
{
    // Test isEmpty() before taking a width or height: maxX - minX overflows on these starting
    // values.
    ClipperLib::cInt minX = std::numeric_limits<ClipperLib::cInt>::max();
    ClipperLib::cInt minY = std::numeric_limits<ClipperLib::cInt>::max();
    ClipperLib::cInt maxX = std::numeric_limits<ClipperLib::cInt>::min();
    ClipperLib::cInt maxY = std::numeric_limits<ClipperLib::cInt>::min();

    bool isEmpty() const { return minX > maxX || minY > maxY; }

    void merge(const ClipperLib::IntPoint& p)
    {
        minX = std::min(minX, p.X);
        minY = std::min(minY, p.Y);
        maxX = std::max(maxX, p.X);
        maxY = std::max(maxY, p.Y);
    }

    void merge(const AABB2i& b)
    {
        // A newly constructed b changes nothing here, since its extremes lose each comparison.
        minX = std::min(minX, b.minX);
        minY = std::min(minY, b.minY);
        maxX = std::max(maxX, b.maxX);
        maxY = std::max(maxY, b.maxY);
    }

    // Bounds count as inside.
    bool contains(const ClipperLib::IntPoint& p) const
    {
        return p.X >= minX && p.X <= maxX && p.Y >= minY && p.Y <= maxY;
    }

    bool contains(const AABB2i& b) const
    {
        // A newly constructed b passes against any box, even an empty one, whereas an empty box
        // contains no point.
        return b.minX >= minX && b.minY >= minY && b.maxX <= maxX && b.maxY <= maxY;
    }

    bool operator==(const AABB2i& b) const
    {
        return minX == b.minX && minY == b.minY && maxX == b.maxX && maxY == b.maxY;
    }
    bool operator!=(const AABB2i& b) const { return !(*this == b); }
};

} // namespace support

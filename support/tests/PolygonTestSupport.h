/*
 * Builds square rings and sums signed areas for the polygon tests.
 */
#pragma once

#include <clipper.hpp>

#include <algorithm>

// Axis-aligned square rings for the polygon tests.
inline ClipperLib::Path square(ClipperLib::cInt x0, ClipperLib::cInt y0, ClipperLib::cInt side, bool ccw = true)
{
    ClipperLib::Path p{{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
    if (!ccw)
        std::reverse(p.begin(), p.end());
    return p;
}

// Holes wind clockwise and count negative, so the sum is the net material area.
inline double totalArea(const ClipperLib::Paths& polys)
{
    double a = 0.0;
    for (const ClipperLib::Path& p : polys)
        a += ClipperLib::Area(p);
    return a;
}

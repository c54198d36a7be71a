#pragma once

#include "Polygon.h"
#include "SliceData.h"
#include "SupportLayout.h"

#include <clipper.hpp>

#include <cmath>
#include <vector>

// Hand-made layers for the support layout tests, in micrometres.

inline ClipperLib::Path rect(ClipperLib::cInt x0, ClipperLib::cInt y0, ClipperLib::cInt x1,
                             ClipperLib::cInt y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

inline support::ModelData entry(std::int32_t modelIndex, ClipperLib::Paths polygons)
{
    support::ModelData m;
    m.modelIndex = modelIndex;
    m.polygons = std::move(polygons);
    return m;
}

// Layers of one model each, bottom first.
inline support::SliceData oneModel(const std::vector<ClipperLib::Paths>& layers)
{
    support::SliceData s;
    for (const ClipperLib::Paths& p : layers)
        s.layers.push_back(support::LayerData{{entry(0, p)}});
    return s;
}

// The union of a set, so that touching rectangles become one part.
inline ClipperLib::Paths merged(const ClipperLib::Paths& polys)
{
    ClipperLib::Paths out;
    support::Polygon::union_(polys, out);
    return out;
}

inline double absArea(const ClipperLib::Paths& polys)
{
    double a = 0.0;
    for (const ClipperLib::Path& p : polys)
        a += ClipperLib::Area(p);
    return std::fabs(a);
}

inline std::size_t pointCount(const std::vector<support::SupportPath>& paths)
{
    std::size_t n = 0;
    for (const support::SupportPath& p : paths)
        n += p.points.size();
    return n;
}

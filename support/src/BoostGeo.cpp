/*
 * Hands clipper paths to Boost.Geometry for line clipping and ring containment, and returns
 * clipped pieces as clipper paths. Both libraries work on the same IntPoint type, so coordinates
 * need no conversion. The ring test normalises winding first, while line clipping takes each part
 * as it is wound.
 */
#include "BoostGeo.h"

#include <boost/geometry/algorithms/correct.hpp>
#include <boost/geometry/algorithms/covered_by.hpp>
#include <boost/geometry/algorithms/intersection.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <boost/geometry/geometries/ring.hpp>

namespace bg = boost::geometry;

namespace support
{

namespace
{

// Counter-clockwise and open, as the clipper returns them.
using BgRing = bg::model::ring<ClipperLib::IntPoint, false, false>;
using BgPolygon = bg::model::polygon<ClipperLib::IntPoint, false, false>;

BgRing toRing(const ClipperLib::Path& path)
{
    BgRing ring(path.begin(), path.end());
    // Reverses a clockwise ring, because covered_by relies on the declared winding.
    bg::correct(ring);
    return ring;
}

BgPolygon toPolygon(const ClipperLib::Paths& part)
{
    // Nothing is corrected here: the outer contour must arrive counter-clockwise and holes
    // clockwise. The part must not be empty, which the caller checks.
    BgPolygon poly;
    poly.outer().assign(part.front().begin(), part.front().end());
    for (std::size_t i = 1; i < part.size(); ++i)
        poly.inners().emplace_back(part[i].begin(), part[i].end());
    return poly;
}

} // namespace

void BoostGeo::intersectLinestrPolys(const ClipperLib::Path& line, const std::vector<ClipperLib::Paths>& parts,
                                     ClipperLib::Paths& out)
{
    const BgLinestring ls(line.begin(), line.end());
    for (const ClipperLib::Paths& part : parts)
    {
        if (part.empty())
            continue;
        BgMultiLinestring pieces;
        // Parts are clipped separately, so a stretch inside two overlapping parts is appended
        // twice.
        bg::intersection(ls, toPolygon(part), pieces);
        pathsAppendBgMultiLinestr(out, pieces);
    }
}

bool BoostGeo::isCoveredByRing(const ClipperLib::Path& inner, const ClipperLib::Path& outer)
{
    return bg::covered_by(toRing(inner), toRing(outer));
}

std::vector<std::reference_wrapper<const ClipperLib::Path>> paths2MultiLinestr(const ClipperLib::Paths& paths)
{
    // The wrappers refer into paths, which must outlive the result.
    return {paths.begin(), paths.end()};
}

void pathsAppendBgMultiLinestr(ClipperLib::Paths& out, BgMultiLinestring& lines)
{
    out.reserve(out.size() + lines.size());
    for (BgLinestring& l : lines)
        out.emplace_back(std::make_move_iterator(l.begin()), std::make_move_iterator(l.end()));
}

} // namespace support

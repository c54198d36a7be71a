#pragma once

#include <clipper.hpp>

#include <boost/geometry/core/cs.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/multi_linestring.hpp>
#include <boost/geometry/geometries/register/point.hpp>

#include <functional>
#include <vector>

BOOST_GEOMETRY_REGISTER_POINT_2D(ClipperLib::IntPoint, ClipperLib::cInt, boost::geometry::cs::cartesian, X, Y)

namespace support
{

using BgLinestring = boost::geometry::model::linestring<ClipperLib::IntPoint>;
using BgMultiLinestring = boost::geometry::model::multi_linestring<BgLinestring>;

// Polygon relations the integer clipper does not offer.
class BoostGeo
{
public:
    // Appends the pieces of the open polyline that lie in the parts (outer contour first,
    // then its holes), part by part.
    static void intersectLinestrPolys(const ClipperLib::Path& line, const std::vector<ClipperLib::Paths>& parts,
                                      ClipperLib::Paths& out);
    // No point of inner outside outer; touching the boundary is allowed. Either ring may
    // run either way round.
    static bool isCoveredByRing(const ClipperLib::Path& inner, const ClipperLib::Path& outer);
};

// A view of a path set as polylines, without copying.
std::vector<std::reference_wrapper<const ClipperLib::Path>> paths2MultiLinestr(const ClipperLib::Paths& paths);
// Moves the polylines to the end of out.
void pathsAppendBgMultiLinestr(ClipperLib::Paths& out, BgMultiLinestring& lines);

} // namespace support

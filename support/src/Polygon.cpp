/*
 * Wraps the Clipper library for boolean operations, offsets and nesting, and adds point tests,
 * ring simplification, measuring and an SVG dump. All functions are static and keep no state, so
 * data passes through arguments alone. Point tests on a whole set go through split, which sorts
 * contours into parts, and then test part by part. Simplification marks points first and compacts
 * the ring afterwards, so indices stay valid during the walk.
 */
#include "Polygon.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <locale>
#include <stdexcept>
#include <string>

namespace support
{

namespace
{

// The result is built in a local and swapped in at the end, which is what lets out be the same
// object as an operand. Both operands are added as closed paths.
void clip(const ClipperLib::Paths& subject, const ClipperLib::Paths& clipPaths, ClipperLib::ClipType type,
          ClipperLib::PolyFillType fill, ClipperLib::Paths& out)
{
    ClipperLib::Clipper c;
    c.AddPaths(subject, ClipperLib::ptSubject, true);
    c.AddPaths(clipPaths, ClipperLib::ptClip, true);
    ClipperLib::Paths result;
    c.Execute(type, result, fill, fill);
    out.swap(result);
}

void offsetPass(const ClipperLib::Paths& polys, ClipperLib::EndType end, int delta, ClipperLib::Paths& out)
{
    ClipperLib::ClipperOffset o(2.0, 0.25);
    o.AddPaths(polys, ClipperLib::jtMiter, end);
    ClipperLib::Paths result;
    o.Execute(result, static_cast<double>(delta));
    out.swap(result);
}

// Differences and squares are computed in integers, so rounding can enter only at the final
// conversion.
double squaredDistance(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b)
{
    const ClipperLib::cInt dx = a.X - b.X;
    const ClipperLib::cInt dy = a.Y - b.Y;
    return static_cast<double>(dx * dx + dy * dy);
}

double segmentLength(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b)
{
    return std::sqrt(squaredDistance(a, b));
}

} // namespace

void Polygon::difference(const ClipperLib::Paths& subject, const ClipperLib::Paths& clipPaths, ClipperLib::Paths& out)
{
    clip(subject, clipPaths, ClipperLib::ctDifference, ClipperLib::pftEvenOdd, out);
}

void Polygon::intersect(const ClipperLib::Paths& subject, const ClipperLib::Paths& clipPaths, ClipperLib::Paths& out)
{
    clip(subject, clipPaths, ClipperLib::ctIntersection, ClipperLib::pftEvenOdd, out);
}

void Polygon::union_(const ClipperLib::Paths& subject, const ClipperLib::Paths& clipPaths, ClipperLib::Paths& out)
{
    clip(subject, clipPaths, ClipperLib::ctUnion, ClipperLib::pftNonZero, out);
}

void Polygon::union_(const ClipperLib::Paths& polys, ClipperLib::Paths& out)
{
    clip(polys, {}, ClipperLib::ctUnion, ClipperLib::pftNonZero, out);
}

void Polygon::offset(const ClipperLib::Paths& polys, int delta, ClipperLib::Paths& out)
{
    offsetPass(polys, ClipperLib::etClosedPolygon, delta, out);
}

void Polygon::offset(const ClipperLib::Paths& polys, int delta1, int delta2, ClipperLib::Paths& out)
{
    offsetPass(polys, ClipperLib::etClosedPolygon, delta1, out);
    // The second pass reads the first one's result from out and overwrites it. With -100 and then
    // 100, a strip 150 wide vanishes in the first pass and cannot grow back.
    offsetPass(out, ClipperLib::etClosedPolygon, delta2, out);
}

void Polygon::offset(const ClipperLib::Path& ring, int delta, ClipperLib::Paths& out)
{
    offsetPass(ClipperLib::Paths{ring}, ClipperLib::etClosedLine, delta, out);
}

void Polygon::split(const ClipperLib::Paths& polys, std::vector<ClipperLib::Paths>& parts)
{
    ClipperLib::Clipper c;
    c.AddPaths(polys, ClipperLib::ptSubject, true);
    ClipperLib::PolyTree tree;
    c.Execute(ClipperLib::ctUnion, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    splitPolyTree(&tree, parts);
}

// Tree levels alternate between outer contours and holes, so a hole's children are islands and
// start parts of their own. For A with hole B and island C inside B, the recursion appends C
// first, then A with B. Contours are copied, so the parts outlive the tree.
void Polygon::splitPolyTree(const ClipperLib::PolyNode* node, std::vector<ClipperLib::Paths>& parts)
{
    for (const ClipperLib::PolyNode* outer : node->Childs)
    {
        ClipperLib::Paths part{outer->Contour};
        for (const ClipperLib::PolyNode* hole : outer->Childs)
        {
            part.push_back(hole->Contour);
            splitPolyTree(hole, parts);
        }
        parts.push_back(std::move(part));
    }
}

bool Polygon::isPointInPolygon(const ClipperLib::Path& ring, const ClipperLib::IntPoint& p)
{
    // Clipper returns 0 for outside, 1 for inside and -1 for on the boundary, hence the test
    // against zero.
    return ClipperLib::PointInPolygon(p, ring) != 0;
}

bool Polygon::isPointInPart(const ClipperLib::Paths& part, const ClipperLib::IntPoint& p)
{
    if (part.empty() || !isPointInPolygon(part.front(), p))
        return false;
    for (std::size_t i = 1; i < part.size(); ++i)
        if (isPointInPolygon(part[i], p))
            return false;
    return true;
}

// Each call splits the whole set again; for many points against one set, call split once and use
// isPointInPart. A point on an island is rejected by the enclosing part, whose hole contains it,
// and accepted by the island's own part.
bool Polygon::isPointInPolygons(const ClipperLib::Paths& polys, const ClipperLib::IntPoint& p)
{
    std::vector<ClipperLib::Paths> parts;
    split(polys, parts);
    for (const ClipperLib::Paths& part : parts)
        if (isPointInPart(part, p))
            return true;
    return false;
}

// Coordinates are converted before multiplying, so large products cannot overflow an integer. For
// (0,0), (10,0), (10,5) the result is 5 * 10 - 10 * 0 = 50.
double Polygon::signedArea2(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b, const ClipperLib::IntPoint& c)
{
    return static_cast<double>(c.Y - a.Y) * static_cast<double>(b.X - a.X) -
           static_cast<double>(c.X - a.X) * static_cast<double>(b.Y - a.Y);
}

void Polygon::optimizePolygon(ClipperLib::Path& ring, int tolerance, int minLength)
{
    const std::size_t n = ring.size();
    // With fewer than three points there is no look-ahead point distinct from the others.
    if (n < 3)
        return;
    std::vector<bool> removed(n, false);
    const double tol2 = static_cast<double>(tolerance * tolerance);
    const double min2 = static_cast<double>(minLength * minLength);
    // The walk starts with the last point as prev, so the corner at index 0 is judged across the
    // closing edge.
    std::size_t prev = n - 1;
    std::size_t cur = 0;
    std::size_t next = 1;
    bool changed = false;

    // Moves the look-ahead to the next point still kept; false once it meets prev.
    const auto advanceNext = [&](std::size_t stop) {
        do
        {
            next = (next + 1) % n;
            if (next == stop)
                return false;
        } while (removed[next]);
        return true;
    };
    // Drops cur; false when the walk is over.
    const auto dropCur = [&]() {
        removed[cur] = true;
        changed = true;
        return ++cur < n && advanceNext(prev);
    };

    bool walking = true;
    while (walking)
    {
        // Nearly collinear runs: the deviations from prev add up.
        double area = std::fabs(signedArea2(ring[prev], ring[cur], ring[next]));
        // The sum of doubled triangle areas is compared with the squared tolerance. For tolerance
        // 10 the limit is 100: from (0,0), the point (40,1) before (80,0) gives 80 and is dropped,
        // while (50,1) before (100,0) gives 100 and stays. Summing stops a gentle curve from being
        // flattened by many small steps.
        while (walking && area < tol2)
        {
            walking = dropCur();
            if (walking)
                area += std::fabs(signedArea2(ring[prev], ring[cur], ring[next]));
        }
        // Also drops cur when it is too close to prev, or when it is the end of a spike whose next
        // point comes back to within tolerance of prev.
        while (walking && (squaredDistance(ring[prev], ring[cur]) < min2 || squaredDistance(ring[prev], ring[next]) < tol2))
            walking = dropCur();
        if (!walking)
            break;
        // Here cur is kept. The look-ahead moves first, still checked against the old prev, and
        // then prev and cur step up.
        walking = advanceNext(prev);
        prev = cur;
        walking = walking && ++cur < n;
    }
    if (changed)
        removeInvalidPoint(ring, removed, tolerance);
}

void Polygon::removeInvalidPoint(ClipperLib::Path& ring, const std::vector<bool>& removed, int tolerance)
{
    ClipperLib::Path kept;
    kept.reserve(ring.size());
    for (std::size_t i = 0; i < ring.size(); ++i)
        if (i >= removed.size() || !removed[i])
            kept.push_back(ring[i]);
    // When at most two points survive, the first two points of the original ring decide: closer
    // together than tolerance, the ring is emptied; otherwise the short remainder stays.
    // optimizePolygons then removes either one through its minimum of three points.
    if (kept.size() <= 2 && ring.size() >= 2)
    {
        const ClipperLib::cInt dx = ring[0].X - ring[1].X;
        const ClipperLib::cInt dy = ring[0].Y - ring[1].Y;
        const auto d2 = static_cast<std::uint64_t>(dx * dx + dy * dy);
        const auto t2 = static_cast<std::uint64_t>(static_cast<std::int64_t>(tolerance) * tolerance);
        if (d2 < t2)
            kept.clear();
    }
    ring.swap(kept);
}

void Polygon::optimizePolygons(ClipperLib::Paths& polys, int tolerance, int minLength)
{
    for (ClipperLib::Path& ring : polys)
        optimizePolygon(ring, tolerance, minLength);
    removeInvalidPath(polys, 3);
}

void Polygon::removeInvalidPath(ClipperLib::Paths& polys, std::size_t minPoints)
{
    polys.erase(std::remove_if(polys.begin(), polys.end(),
                               [minPoints](const ClipperLib::Path& p) { return p.size() < minPoints; }),
                polys.end());
}

// The absolute area makes holes subject to the same limit as outer contours. A hole encloses less
// than the contour around it, so dropping an outer contour drops its holes too.
void Polygon::removeTinyPolygon(ClipperLib::Paths& polys, int minArea)
{
    polys.erase(std::remove_if(polys.begin(), polys.end(),
                               [minArea](const ClipperLib::Path& p) {
                                   return std::fabs(ClipperLib::Area(p)) < static_cast<double>(minArea);
                               }),
                polys.end());
}

AABB2i Polygon::aabb(const ClipperLib::Path& path)
{
    AABB2i box;
    for (const ClipperLib::IntPoint& p : path)
        box.merge(p);
    return box;
}

AABB2i Polygon::aabb(const ClipperLib::Paths& polys)
{
    AABB2i box;
    for (const ClipperLib::Path& path : polys)
        box.merge(aabb(path));
    return box;
}

// The sum is kept in single precision, about seven significant digits, although the result is a
// double. A closed path of two points counts its edge twice, out and back.
double Polygon::length(const ClipperLib::Path& path, bool closed)
{
    float sum = 0.0f;
    for (std::size_t i = 1; i < path.size(); ++i)
        sum += static_cast<float>(segmentLength(path[i - 1], path[i]));
    if (closed && !path.empty())
        sum += static_cast<float>(segmentLength(path.back(), path.front()));
    return sum;
}

// In a ring of four points, from 3 to 1 adds the edges 3-0 and 0-1. The loop tests after stepping,
// so equal indices go all the way round. An index out of range gives 0, which also keeps an empty
// ring away from the modulo.
double Polygon::length(const ClipperLib::Path& ring, std::size_t from, std::size_t to)
{
    const std::size_t n = ring.size();
    if (from >= n || to >= n)
        return 0.0;
    float sum = 0.0f;
    std::size_t i = from;
    do
    {
        const std::size_t j = (i + 1) % n;
        sum += static_cast<float>(segmentLength(ring[i], ring[j]));
        i = j;
    } while (i != to);
    return sum;
}

void Polygon::saveSvg(const ClipperLib::Paths& polys, bool closed, float scale, const char* nameFormat, ...)
{
    va_list args;
    va_start(args, nameFormat);
    // Formatting consumes the argument list, so the sizing pass works on a copy and the real pass
    // on the original. The size excludes the terminator, hence the + 1 below.
    va_list sizing;
    va_copy(sizing, args);
    const int size = std::vsnprintf(nullptr, 0, nameFormat, sizing);
    va_end(sizing);
    std::string name(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    if (size > 0)
        std::vsnprintf(&name[0], name.size() + 1, nameFormat, args);
    va_end(args);

    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("save svg failed!");
    // The classic locale keeps a point as decimal separator, whatever the global locale is.
    out.imbue(std::locale::classic());
    // The canvas shows -50000 to 50000 micrometres on both axes, with the origin in the middle. At
    // scale 0.01 it is 1000 wide, and x = 10000 is drawn at 600. SVG's y axis points down, so the
    // drawing appears mirrored vertically against a y-up view.
    const double side = 100000.0 * scale;
    const auto coord = [scale](ClipperLib::cInt v) { return (static_cast<double>(v) + 50000.0) * scale; };
    const auto line = [&](const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b) {
        out << "<line x1=\"" << coord(a.X) << "\" y1=\"" << coord(a.Y) << "\" x2=\"" << coord(b.X) << "\" y2=\""
            << coord(b.Y) << "\" stroke=\"black\"/>\n";
    };
    out << "<?xml version=\"1.0\" standalone=\"no\"?>\n"
        << "<svg width=\"" << side << "\" height=\"" << side
        << "\" version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\">\n";
    for (const ClipperLib::Path& path : polys)
    {
        if (closed && path.size() > 1)
            line(path.back(), path.front());
        for (std::size_t i = 1; i < path.size(); ++i)
            line(path[i - 1], path[i]);
    }
    out << "</svg>\n";
    // Closing flushes what is still buffered, so a late write error reaches the stream state
    // before it is tested.
    out.close();
    // A full disk must not pass for a written dump.
    if (!out)
        throw std::runtime_error("save svg failed!");
}

} // namespace support

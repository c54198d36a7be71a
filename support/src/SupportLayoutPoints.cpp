// The point half of SupportLayout: the support areas become one-point paths.
#include "SupportLayout.h"

#include "BoostGeo.h"
#include "LayerWorkers.h"
#include "MedialAxis.h"
#include "Polygon.h"

#include <algorithm>
#include <cmath>

namespace support
{

namespace
{

// A straight run measures 180 degrees at a vertex, so a vertex counts as a corner once the line
// turns by more than 10 degrees.
constexpr double kCornerDegrees = 170.0;
constexpr double kPi = 3.1415927410125732;

std::int64_t squaredDistance(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b)
{
    const std::int64_t dx = a.X - b.X;
    const std::int64_t dy = a.Y - b.Y;
    return dx * dx + dy * dy;
}

double distance(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b)
{
    return std::sqrt(static_cast<double>(squaredDistance(a, b)));
}

// The angle at cur between the edges to prev and next; a zero-length edge makes no corner.
bool isCorner(const ClipperLib::IntPoint& prev, const ClipperLib::IntPoint& cur,
              const ClipperLib::IntPoint& next)
{
    const double ax = static_cast<double>(prev.X - cur.X);
    const double ay = static_cast<double>(prev.Y - cur.Y);
    const double bx = static_cast<double>(next.X - cur.X);
    const double by = static_cast<double>(next.Y - cur.Y);
    const double lengths = std::sqrt(ax * ax + ay * ay) * std::sqrt(bx * bx + by * by);
    if (!(lengths > 0.0))
        return false;
    // Rounding can push the quotient just past 1 or -1, where acos gives not-a-number.
    const double cosine = std::max(-1.0, std::min(1.0, (ax * bx + ay * by) / lengths));
    return std::acos(cosine) * 180.0 / kPi < kCornerDegrees;
}

// Layer 0 is a placeholder: the per-layer makeSupportPoint fills in the layer, model index and
// normal afterwards.
void emit(const ClipperLib::IntPoint& p, std::vector<SupportPath>& out)
{
    SupportPath path;
    path.points.push_back(SupportPoint{p.X, p.Y, 0});
    out.push_back(std::move(path));
}

// The point at fraction t from a to b, each coordinate truncated toward zero.
ClipperLib::IntPoint along(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b, double t)
{
    return {static_cast<ClipperLib::cInt>(static_cast<double>(a.X) + static_cast<double>(b.X - a.X) * t),
            static_cast<ClipperLib::cInt>(static_cast<double>(a.Y) + static_cast<double>(b.Y - a.Y) * t)};
}

bool overlaps(const AABB2i& a, const AABB2i& b)
{
    return a.minX < b.maxX && b.minX < a.maxX && a.minY < b.maxY && b.minY < a.maxY;
}

// An empty line gives -1, which the path methods reject in their range check, so it adds no
// points.
int lastIndex(const ClipperLib::Path& line)
{
    return static_cast<int>(line.size()) - 1;
}

// Truncation of a float quotient that may be out of range or not a number.
int countOf(float value)
{
    // The negated test also catches not-a-number. Other values lose their fraction, so 2.9 gives
    // 2, and the cap keeps the cast within int.
    if (!(value > 0.0f))
        return 0;
    return value >= 1e9f ? 1000000000 : static_cast<int>(value);
}

} // namespace

// Works from layer 1 upward; layer 0 gets no points. The order matters: the points kept on a layer
// go to updateSupportedArea, which cuts the areas they hold out of the layers above before those
// layers are laid out.
void SupportLayout::makeSupportPoint(SupportArea& area, std::vector<SupportPath>& out)
{
    const std::size_t n = area.size();
    if (n < 2)
        return;
    for (std::size_t i = 1; i < n; ++i)
    {
        int layerCount = 0;
        for (ModelArea& modelArea : area[i])
            for (PartArea& part : modelArea.parts)
            {
                if (part.area.empty())
                    continue;
                const int k = makeSupportPoint(part.area, part.info, out);
                // The part's points are the last k entries of out. The layout methods must return
                // exactly the number they appended, or this loop and the thinning below would
                // touch points of another part or layer.
                for (std::size_t p = out.size() - static_cast<std::size_t>(k); p < out.size(); ++p)
                {
                    out[p].points.front().layer = static_cast<std::int32_t>(i);
                    out[p].modelIndex = modelArea.modelIndex;
                    out[p].normal[0] = 0.0f;
                    out[p].normal[1] = 0.0f;
                    out[p].normal[2] = -1.0f;
                }
                layerCount += k;
            }
        // Thinning spans all models and parts of the layer, so a point of one part can drop out
        // beside a point of another. It may shorten out, so the returned count must be used from
        // here on.
        const int kept = removeOvercloseTailPoints(out, layerCount, m_postWidth);
        updateSupportedArea(area, static_cast<int>(i), out, kept);
        report(m_pointStart, m_progressEnd, static_cast<long long>(i), static_cast<long long>(n) - 1);
    }
}

// Peels the area from its outline inward. Each pass takes a ring from core, sets points along it,
// hands the strip that the ring's band leaves uncovered to a thin-area method, and shrinks the
// ring by m_ringSpace to get the next core. An area too thin for a first ring is treated as thin
// altogether. Returns the number of paths appended.
int SupportLayout::makeSupportPoint(const ClipperLib::Paths& area, PartInfo& info,
                                    std::vector<SupportPath>& out)
{
    ClipperLib::Paths core;
    Polygon::offset(area, -(m_tipInset ? m_tipRadius : m_halfRingSpace), core);
    if (core.empty())
        return makeOuterThinAreaSupportPoint(area, info, out, false);
    const int grow = m_tipInset ? m_halfRingSpace : m_halfRingSpace + m_tipRadius;
    int total = 0;
    while (true)
    {
        ClipperLib::Paths ring;
        Polygon::offset(core, -m_halfRingSpace, m_halfRingSpace, ring);
        if (ring.empty())
            break;
        ClipperLib::Paths band;
        Polygon::offset(ring, grow, band);
        ClipperLib::Paths strip;
        // The first ring follows the outline, so its corners get points and its strip is measured
        // against the whole area. Later passes space points evenly and measure against core.
        if (total == 0)
        {
            Polygon::difference(area, band, strip);
            total = makeOuterPolygonsSupportPoint(ring, out);
            total += makeOuterThinAreaSupportPoint(strip, info, out, false);
        }
        else
        {
            Polygon::difference(core, band, strip);
            for (const ClipperLib::Path& r : ring)
                total += makePolygonSupportPoint(r, out);
            total += makeInnerThinAreaSupportPoint(strip, out);
        }
        Polygon::offset(ring, -m_ringSpace, core);
        // With no room for another ring, the smaller inset keeps a middle for the thin-area call
        // after the loop.
        if (core.empty())
        {
            Polygon::offset(ring, -m_halfRingSpace, core);
            break;
        }
    }
    if (core.empty())
        return total;
    // A nonzero total means rings already serve the outline and just the middle is left. Otherwise
    // the original area is used, because core has been inset from the outline.
    if (total != 0)
        return total + makeInnerThinAreaSupportPoint(core, out);
    return makeOuterThinAreaSupportPoint(area, info, out, false);
}

// Sets a point on each corner first, then fills the stretches between neighbouring corners, the
// last one running back to the first corner. A ring without corners is spaced evenly instead.
int SupportLayout::makeOuterPolygonsSupportPoint(const ClipperLib::Paths& rings,
                                                 std::vector<SupportPath>& out)
{
    int count = 0;
    for (const ClipperLib::Path& ring : rings)
    {
        const std::size_t m = ring.size();
        std::vector<std::size_t> corners;
        for (std::size_t cur = 0; cur < m; ++cur)
        {
            const std::size_t prev = (cur + m - 1) % m;
            const std::size_t next = (cur + 1) % m;
            // The arriving edge must be at least a post width long, so a curve made of short edges
            // does not get a point at each bend.
            if (distance(ring[prev], ring[cur]) >= m_postWidth && isCorner(ring[prev], ring[cur], ring[next]))
            {
                emit(ring[cur], out);
                corners.push_back(cur);
            }
        }
        if (corners.empty())
        {
            count += makePolygonSupportPoint(ring, out);
            continue;
        }
        count += static_cast<int>(corners.size());
        for (std::size_t c = 0; c < corners.size(); ++c)
        {
            const std::size_t a = corners[c];
            const std::size_t b = corners[(c + 1) % corners.size()];
            const float length = static_cast<float>(Polygon::length(ring, a, b));
            // The corners already hold points, hence the minus one. With m_halfStation 1000,
            // m_stationSpace 2000 and a stretch of 5000, (1000 + 5000) / 2000 - 1 gives 2 points,
            // 5000 / 3 apart, which leaves the same gap to both corners.
            const int n = countOf((m_halfStation + length) / m_stationSpace - 1.0f);
            if (n > 0)
                count += dumpSupportPoint(ring, static_cast<int>(a), 0.0f, length / (n + 1), n, out);
        }
    }
    return count;
}

int SupportLayout::makePolygonSupportPoint(const ClipperLib::Path& ring, std::vector<SupportPath>& out)
{
    if (ring.empty())
        return 0;
    const float length = static_cast<float>(Polygon::length(ring, true));
    // With m_halfStation 1000 and m_stationSpace 2000, a length of 9000 gives 5 points, 1800
    // apart. The offset of minus one step puts the first on the front vertex and the last one step
    // before it, so the closing gap equals the others. A ring too short for two points still gets
    // one.
    const int n = countOf((m_halfStation + length) / m_stationSpace);
    if (n > 1 && length > 0.0f)
        return dumpSupportPoint(ring, 0, -length / n, length / n, n, out);
    emit(ring.front(), out);
    return 1;
}

// Sets points on the run of line from first to last. Corners inside the run get their own points,
// and gap is the distance the outermost points keep from the run's ends. Indices wrap around, so a
// run may pass the end of the vertex list.
int SupportLayout::makeOuterPathSupportPoint(const ClipperLib::Path& line, int first, int last, int gap,
                                             std::vector<SupportPath>& out)
{
    const int m = static_cast<int>(line.size());
    if (m == 0 || first < 0 || last < 0 || first >= m || last >= m)
        return 0;
    if ((first + 1) % m == last)
        return makePathSupportPoint(line, first, last, static_cast<float>(gap), static_cast<float>(gap), out);
    const std::int64_t width2 = static_cast<std::int64_t>(m_postWidth) * m_postWidth;
    std::vector<int> corners;
    for (int cur = (first + 1) % m; cur != last; cur = (cur + 1) % m)
    {
        const int prev = (cur + m - 1) % m;
        const int next = (cur + 1) % m;
        const bool longEdge = squaredDistance(line[prev], line[cur]) >= width2 ||
                              squaredDistance(line[cur], line[next]) >= width2;
        if (longEdge && isCorner(line[prev], line[cur], line[next]))
        {
            emit(line[cur], out);
            corners.push_back(cur);
        }
    }
    if (corners.empty())
        return makePathSupportPoint(line, first, last, static_cast<float>(gap), static_cast<float>(gap), out);
    int count = static_cast<int>(corners.size());
    // An end within a post width of its corner gets no further points, as the corner's point is
    // near enough. The -1 tells makePathSupportPoint that this end of the stretch already holds a
    // point.
    if (squaredDistance(line[first], line[corners.front()]) > width2)
        count += makePathSupportPoint(line, first, corners.front(), static_cast<float>(gap), -1.0f, out);
    for (std::size_t c = 0; c + 1 < corners.size(); ++c)
    {
        const float length = static_cast<float>(Polygon::length(line, corners[c], corners[c + 1]));
        const int n = countOf((m_halfStation + length) / m_stationSpace - 1.0f);
        if (n > 0)
            count += dumpSupportPoint(line, corners[c], 0.0f, length / (n + 1), n, out);
    }
    if (squaredDistance(line[corners.back()], line[last]) > width2)
        count += makePathSupportPoint(line, corners.back(), last, -1.0f, static_cast<float>(gap), out);
    return count;
}

// A gap of zero or more puts a point that far in from its end; a negative gap means the end
// already holds a point, so spacing starts one step away from it. Each branch turns this into a
// count, step and offset for dumpSupportPoint, whose first point lands at offset plus step.
int SupportLayout::makePathSupportPoint(const ClipperLib::Path& line, int first, int last, float headGap,
                                        float tailGap, std::vector<SupportPath>& out)
{
    const int m = static_cast<int>(line.size());
    if (m == 0 || first < 0 || last < 0 || first >= m || last >= m)
        return 0;
    const float length = static_cast<float>(Polygon::length(line, first, last));
    // Nothing to space points along: the polyline is one spot.
    if (!(length > 0.0f))
    {
        emit(line[first], out);
        return 1;
    }
    const float extent = m_halfStation + length;
    const float space = static_cast<float>(m_stationSpace);
    if (headGap >= 0.0f && tailGap >= 0.0f)
    {
        // Points sit at both gaps, hence the plus one. With m_halfStation 1000, spacing 2000,
        // length 5000 and gaps of 500, (6000 - 1000) / 2000 + 1 truncates to 3 and the step is
        // 4000 / 2, so points land at 500, 2500 and 4500. For a count below 2, one point goes in
        // the middle.
        const int n = countOf((extent - headGap - tailGap) / space + 1.0f);
        if (n > 1)
        {
            const float step = (length - headGap - tailGap) / (n - 1);
            return dumpSupportPoint(line, first, headGap - step, step, n, out);
        }
        return dumpSupportPoint(line, first, -length / 2.0f, length, 1, out);
    }
    if (headGap >= 0.0f)
    {
        // The last point stays one step short of the far end, where a corner point stands. A short
        // stretch may get none.
        const int n = countOf((extent - headGap) / space);
        return n < 1 ? 0
                     : dumpSupportPoint(line, first, headGap - (length - headGap) / n, (length - headGap) / n,
                                        n, out);
    }
    if (tailGap >= 0.0f)
    {
        const int n = countOf((extent - tailGap) / space);
        return n < 1 ? 0 : dumpSupportPoint(line, first, 0.0f, (length - tailGap) / n, n, out);
    }
    const int n = countOf(extent / space - 1.0f);
    return n < 1 ? 0 : dumpSupportPoint(line, first, 0.0f, length / (n + 1), n, out);
}

// Walks the line from vertex start and sets points step apart. pos is the previous point's
// position measured from the start of the current segment, so it goes negative once that point
// lies behind. With step 1000 and offset 0, a segment of 600 gets no point and leaves pos at -600;
// a following segment of 900 gets one at 400.
int SupportLayout::dumpSupportPoint(const ClipperLib::Path& line, int start, float offset, float step,
                                    int count, std::vector<SupportPath>& out)
{
    const std::size_t m = line.size();
    if (count < 1 || m == 0 || start < 0 || static_cast<std::size_t>(start) >= m)
        return 0;
    std::size_t idx = static_cast<std::size_t>(start);
    float pos = offset;
    int emitted = 0;
    // Segments walked since the last point: a whole pass that emits nothing (zero length,
    // or a step that is not a number) ends the walk.
    std::size_t idle = 0;
    while (emitted < count && idle <= m)
    {
        // The index wraps so that a ring is walked across its closing edge. On an open line, the
        // caller's count and step have to end the walk before that.
        const std::size_t k = (idx + 1) % m;
        const double len = distance(line[idx], line[k]);
        bool any = false;
        // The allowance of 10 units lets a point land slightly past the segment's end, so rounding
        // in the float step does not carry a line's last point over to the next segment.
        while (len > 0.0 && emitted < count && len - pos >= static_cast<double>(step) - 10.0)
        {
            pos += step;
            emit(along(line[idx], line[k], pos / len), out);
            ++emitted;
            any = true;
        }
        if (emitted >= count)
            break;
        idle = any ? 0 : idle + 1;
        pos -= static_cast<float>(len);
        idx = k;
    }
    return emitted;
}

// Collects the points in scratch first, so that thinning compares them with one another and not
// with points already in out. With thin unset, fill writes straight to out.
template <typename Fill> int SupportLayout::thinnedInto(std::vector<SupportPath>& out, bool thin, Fill fill)
{
    if (!thin)
        return fill(out);
    std::vector<SupportPath> scratch;
    fill(scratch);
    const int kept = removeOvercloseTailPoints(scratch, static_cast<int>(scratch.size()), m_halfStation);
    out.insert(out.end(), std::make_move_iterator(scratch.end() - kept),
               std::make_move_iterator(scratch.end()));
    return kept;
}

// Without m_tipInset, points follow each piece's medial axis; with it, they follow the contour
// stretches near the part's own outline. fromIsolated marks the call back from
// makeOuterIsolatedPartSupportPoint; without it an isolated part would be sent there again.
int SupportLayout::makeOuterThinAreaSupportPoint(const ClipperLib::Paths& strip, PartInfo& info,
                                                 std::vector<SupportPath>& out, bool fromIsolated)
{
    std::vector<ClipperLib::Paths> parts;
    Polygon::split(strip, parts);
    int count = 0;
    for (const ClipperLib::Paths& part : parts)
    {
        if (!m_tipInset)
        {
            ClipperLib::Paths skeleton;
            MedialAxis().construct(part, m_stationSpace, skeleton);
            count += thinnedInto(out, part.size() >= 3,
                                 [&](std::vector<SupportPath>& into)
                                 { return makeOuterPathsSupportPoint(skeleton, into, m_halfRingSpace); });
            continue;
        }
        if (!fromIsolated && info.isolated)
        {
            count += makeOuterIsolatedPartSupportPoint(part, info, out);
            continue;
        }
        int onOutline = 0;
        for (const ClipperLib::Path& ring : part)
        {
            ClipperLib::Paths sections;
            findLappedSection(ring, info, sections);
            onOutline += makeOuterPathsSupportPoint(sections, out, m_halfStation);
        }
        // A piece that got no points along the outline falls back to its medial axis.
        count += onOutline > 0 ? onOutline : makeInnerThinAreaSupportPoint(part, out);
    }
    return count;
}

int SupportLayout::makeInnerThinAreaSupportPoint(const ClipperLib::Paths& strip,
                                                 std::vector<SupportPath>& out)
{
    ClipperLib::Paths opened;
    Polygon::offset(strip, -m_openingDist, m_openingDist, opened);
    Polygon::optimizePolygons(opened, m_openingDist, 10);
    std::vector<ClipperLib::Paths> parts;
    Polygon::split(opened, parts);
    int count = 0;
    for (const ClipperLib::Paths& part : parts)
    {
        ClipperLib::Paths skeleton;
        MedialAxis().construct(part, m_halfStation, skeleton);
        count += thinnedInto(out, part.size() >= 3,
                             [&](std::vector<SupportPath>& into)
                             { return makeInnerPathsSupportPoint(skeleton, into); });
    }
    return count;
}

// Splits an isolated part in two. What survives stableOffsetRemove goes back to the outline
// method; the rest, cut clear of it by m_halfStation, gets points along its medial axis. If
// nothing survives, the whole part counts as rest.
int SupportLayout::makeOuterIsolatedPartSupportPoint(const ClipperLib::Paths& part, PartInfo& info,
                                                     std::vector<SupportPath>& out)
{
    ClipperLib::Paths wide;
    stableOffsetRemove(part, m_halfPostWidth, wide);
    ClipperLib::Paths rest = part;
    int count = 0;
    if (!wide.empty())
    {
        ClipperLib::Paths grown;
        Polygon::offset(wide, m_halfStation, grown);
        Polygon::difference(part, grown, rest);
        count = makeOuterThinAreaSupportPoint(wide, info, out, true);
    }
    Polygon::optimizePolygons(rest, m_openingDist, 10);
    std::vector<ClipperLib::Paths> pieces;
    Polygon::split(rest, pieces);
    for (const ClipperLib::Paths& piece : pieces)
    {
        ClipperLib::Paths skeleton;
        MedialAxis().construct(piece, m_halfStation, skeleton);
        count += thinnedInto(out, piece.size() >= 3,
                             [&](std::vector<SupportPath>& into)
                             { return makeOuterPathsSupportPoint(skeleton, into, m_tipRadius); });
    }
    return count;
}

void SupportLayout::findLappedSection(const ClipperLib::Path& line, PartInfo& info,
                                      ClipperLib::Paths& sections)
{
    fillOutlineBands(info);
    BoostGeo::intersectLinestrPolys(line, info.outlineBands, sections);
}

// Bands are built once per PartInfo, and a non-empty list is the sign that this is done. Code that
// changes polygons later must clear outlineBands too, or the old bands stay in use.
void SupportLayout::fillOutlineBands(PartInfo& info)
{
    if (!info.outlineBands.empty())
        return;
    for (const ClipperLib::Path& ring : info.polygons)
    {
        ClipperLib::Paths band;
        Polygon::offset(ring, 10, band);
        // The band's outer contour leads, as a part lists it.
        std::stable_sort(band.begin(), band.end(),
                         [](const ClipperLib::Path& a, const ClipperLib::Path& b)
                         { return ClipperLib::Orientation(a) && !ClipperLib::Orientation(b); });
        info.outlineBands.push_back(std::move(band));
    }
}

void SupportLayout::prepareOutlineBands(SupportArea& area)
{
    // Only the points along a part's own outline read the bands.
    if (!m_tipInset)
        return;
    // Each call writes to the parts of its own layer alone, so layers can be handled in any order.
    forEachLayer(
        area.size(),
        [&](std::size_t i)
        {
            for (ModelArea& modelArea : area[i])
                for (PartArea& part : modelArea.parts)
                    if (!part.area.empty())
                        fillOutlineBands(part.info);
        },
        [](std::size_t) {});
}

// Thins the last count entries of out and returns how many stay. The walk starts at the first of
// them, removes the points closer than distance, then moves to the nearest one left. Kept points
// end up at least distance apart. With m_tipInset nothing is removed. The matrix grows with the
// square of count: 1000 points need a million entries.
int SupportLayout::removeOvercloseTailPoints(std::vector<SupportPath>& out, int count, int distance)
{
    if (count <= 0 || m_tipInset)
        return count;
    const std::size_t n = static_cast<std::size_t>(count);
    const std::size_t base = out.size() - n;
    // Diagonal: 0 not yet visited, -1 visited, -2 removed.
    std::vector<std::vector<std::int64_t>> matrix(n, std::vector<std::int64_t>(n, 0));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            if (i != j)
            {
                const SupportPoint& a = out[base + i].points.front();
                const SupportPoint& b = out[base + j].points.front();
                matrix[i][j] = squaredDistance({a.x, a.y}, {b.x, b.y});
            }
    const std::int64_t limit = static_cast<std::int64_t>(distance) * distance;
    std::size_t d = 0;
    do
    {
        // Distances are symmetric, so a visited point cannot be removed later: the point that
        // would do it was already dropped during the earlier visit.
        for (std::size_t i = 0; i < n; ++i)
            if (i != d && matrix[i][i] != -2 && matrix[d][i] < limit)
                matrix[i][i] = -2;
    } while (findClosestPoint(matrix, d));

    // The first point survives every time, so packing starts behind it. Survivors keep their
    // order.
    std::size_t write = base + 1;
    for (std::size_t i = 1; i < n; ++i)
        if (matrix[i][i] != -2)
        {
            if (write != base + i)
                out[write] = std::move(out[base + i]);
            ++write;
        }
    out.resize(write);
    return static_cast<int>(write - base);
}

// Picks the nearest point that is neither visited nor removed, marks it and returns it through
// index. On equal distances the lower position wins; false means none is left and ends the walk.
bool SupportLayout::findClosestPoint(std::vector<std::vector<std::int64_t>>& matrix, std::size_t& index)
{
    const std::size_t d = index;
    bool found = false;
    std::size_t best = 0;
    for (std::size_t i = 0; i < matrix.size(); ++i)
    {
        if (i == d || matrix[i][i] != 0)
            continue;
        if (!found || matrix[i][d] < matrix[best][d])
        {
            best = i;
            found = true;
        }
    }
    if (!found)
        return false;
    matrix[best][best] = -1;
    index = best;
    return true;
}

// Cuts a square around each kept point out of the layers above, so the area that point holds gets
// no new ones for some height. m_halfStation 1000 with m_layerHeight 50 reaches 20 layers up.
// Isolated parts use the smaller square and the reach given by m_halfPostWidth.
void SupportLayout::updateSupportedArea(SupportArea& area, int layer, const std::vector<SupportPath>& paths,
                                        int count)
{
    if (count <= 0 || m_layerHeight <= 0)
        return;
    const int nBig = m_halfStation / m_layerHeight;
    const int nSmall = m_halfPostWidth / m_layerHeight;
    ClipperLib::Paths bigSquares;
    ClipperLib::Paths smallSquares;
    for (std::size_t p = paths.size() - static_cast<std::size_t>(count); p < paths.size(); ++p)
    {
        const SupportPoint& point = paths[p].points.front();
        makeSupportedPolygon(point, static_cast<ClipperLib::cInt>(m_halfStation * 1.5), bigSquares);
        makeSupportedPolygon(point, m_halfPostWidth, smallSquares);
    }
    // All squares of the layer are cut at once and the rest cleaned up once per part: the
    // same areas as square by square, without a clean-up per square.
    ClipperLib::Paths cut;
    for (int i = 1; i <= nBig; ++i)
    {
        const std::size_t above = static_cast<std::size_t>(layer) + static_cast<std::size_t>(i);
        if (above >= area.size())
            break;
        for (ModelArea& modelArea : area[above])
            for (PartArea& part : modelArea.parts)
            {
                if (part.area.empty() || (part.info.isolated && i > nSmall))
                    continue;
                const ClipperLib::Paths& squares = part.info.isolated ? smallSquares : bigSquares;
                const AABB2i box = Polygon::aabb(part.area);
                cut.clear();
                // A square clear of the area cuts nothing, and leaves nothing to clean up.
                for (const ClipperLib::Path& square : squares)
                    if (overlaps(box, Polygon::aabb(square)))
                        cut.push_back(square);
                if (cut.empty())
                    continue;
                if (cut.size() > 1)
                    Polygon::union_(cut, cut);
                // The area is replaced in place: makeSupportPoint reads the reduced one when it
                // gets to that layer, and skips the part if nothing is left.
                Polygon::difference(part.area, cut, part.area);
                stableOffsetRemove(part.area, m_openingDist, part.area);
            }
    }
}

// The corners run counter-clockwise with y upward, which Clipper treats as an outer contour.
void SupportLayout::makeSupportedPolygon(const SupportPoint& p, ClipperLib::cInt halfSide,
                                         ClipperLib::Paths& out)
{
    out.push_back({{p.x - halfSide, p.y - halfSide},
                   {p.x + halfSide, p.y - halfSide},
                   {p.x + halfSide, p.y + halfSide},
                   {p.x - halfSide, p.y + halfSide}});
}

int SupportLayout::makeInnerPolygonsSupportPoint(const ClipperLib::Paths& rings,
                                                 std::vector<SupportPath>& out)
{
    int count = 0;
    for (const ClipperLib::Path& ring : rings)
        count += makePolygonSupportPoint(ring, out);
    return count;
}

int SupportLayout::makeOuterPathsSupportPoint(const ClipperLib::Paths& lines, std::vector<SupportPath>& out,
                                              int gap)
{
    int count = 0;
    for (const ClipperLib::Path& line : lines)
        count += makeOuterPathSupportPoint(line, 0, lastIndex(line), gap, out);
    return count;
}

int SupportLayout::makeInnerPathsSupportPoint(const ClipperLib::Paths& lines, std::vector<SupportPath>& out)
{
    int count = 0;
    // These gaps apply where a line has room for two points or more; a shorter one gets a single
    // point in its middle.
    for (std::size_t j = 0; j < lines.size(); ++j)
        count += makePathSupportPoint(lines[j], 0, lastIndex(lines[j]),
                                      static_cast<float>(j == 0 ? m_tipRadius : m_halfStation),
                                      static_cast<float>(m_tipRadius), out);
    return count;
}

} // namespace support

/*
 * Turns support areas into vertical two-point columns on a regular grid of stations. The areas are
 * first rebuilt as polygon records per layer in m_stations, which the later steps read, so
 * optimizeSupportArea has to run before the grid is walked. At each station the layers are scanned
 * upwards for column tops, then each top is followed down through the slice cache to a foot on the
 * model or the plate. The support areas thus decide where a column begins, and the slice cache
 * where it ends.
 */
#include "LineSupport.h"

#include "ModelSliceData.h"

#include <boost/geometry/algorithms/correct.hpp>
#include <boost/geometry/algorithms/intersects.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include <algorithm>
#include <cstdio>

namespace support
{

namespace
{

const char* const kSource = "src/LineSupport";

namespace bg = boost::geometry;
using BgPoint = bg::model::d2::point_xy<double>;
using BgPolygon = bg::model::polygon<BgPoint, false, false>;
using BgBox = bg::model::box<BgPoint>;

// Clipper does not repeat a ring's first point at its end, which fits BgPolygon: its last template
// argument makes the rings open.
void appendRing(const ClipperLib::Path& path, BgPolygon::ring_type& ring)
{
    ring.reserve(path.size());
    for (const ClipperLib::IntPoint& p : path)
        ring.emplace_back(static_cast<double>(p.X), static_cast<double>(p.Y));
}

// Holds only the top of a column; updateSupportPath appends the foot.
SupportPath stationPath(const ClipperLib::IntPoint& c, int layer, int modelIndex)
{
    SupportPath path;
    path.points.push_back({c.X, c.Y, layer});
    path.normal[2] = -1.0f;
    path.topContact = true;
    path.bottomContact = true;
    path.modelIndex = modelIndex;
    return path;
}

} // namespace

LineSupport::LineSupport(ModelSliceData* sliceData) : m_modelSliceData(sliceData) {}

int LineSupport::generateSupport(std::vector<SupportPath>& paths, const SupportLayout::SupportArea& area,
                                 cwmesh::ProgressCallback fn, void* user, int start, int end)
{
    optimizeSupportArea(area);
    // A tenth of the span is given to preparing the areas: for 0 to 100 the station walk starts at
    // 10, for 20 to 70 at 25.
    const int c = start + (end - start) / 10;
    if (fn)
        fn(c, user);
    generateSupportByStation(paths, fn, user, c, end);
    if (fn)
        fn(end, user);
    return 0;
}

void LineSupport::optimizeSupportArea(const SupportLayout::SupportArea& area)
{
    // Replaces whatever an earlier call left, so index i here is layer i of the area passed in.
    m_stations.assign(area.size(), {});
    for (std::size_t layer = 0; layer < area.size(); ++layer)
    {
        std::vector<ModelPathPolygons>& records = m_stations[layer];
        records.resize(area[layer].size());
        for (std::size_t j = 0; j < records.size(); ++j)
        {
            records[j].modelIndex = area[layer][j].modelIndex;
            optimizePathPolygon(area[layer][j].parts, records[j].polygons);
            records[j].aabb = AABB2i();
            calculateAABB(records[j].polygons, records[j].aabb);
        }
    }
}

void LineSupport::optimizePathPolygon(const std::vector<SupportLayout::PartArea>& parts,
                                      std::vector<PathPolygon>& out)
{
    ClipperLib::Paths joined;
    for (const SupportLayout::PartArea& part : parts)
        joined.insert(joined.end(), part.area.begin(), part.area.end());
    ModelSliceData::updatePathPolygons(joined, out);
}

void LineSupport::calculateAABB(const std::vector<PathPolygon>& polygons, AABB2i& box)
{
    ModelSliceData::updateAABB(polygons, box);
}

// Empty records are skipped so that they cannot stretch the result. If every record is empty the
// box stays empty and generateSupportByStation lays no grid.
void LineSupport::calculateStationAABB(AABB2i& box) const
{
    box = AABB2i();
    for (const auto& layer : m_stations)
        for (const ModelPathPolygons& record : layer)
            if (!record.aabb.isEmpty())
                box.merge(record.aabb);
}

void LineSupport::generateSupportByStation(std::vector<SupportPath>& paths, cwmesh::ProgressCallback fn, void* user,
                                           int start, int end)
{
    AABB2i box;
    calculateStationAABB(box);
    const std::int64_t pitch = m_boxLength + m_stationSpace;
    // A pitch of nothing would never leave a station; a negative width has no square.
    if (box.isEmpty() || pitch <= 0 || m_boxLength < 0)
        return;
    // Gives the number of stations on one axis and the first of them, with half of the leftover
    // before it. For 0 to 10000 and a pitch of 3000 the extent is 13000, the count 4 and the
    // leftover 1000, so the stations are 500, 3500, 6500 and 9500. A box only 100 wide gets one
    // station, at 50.
    const auto firstStation = [pitch](std::int64_t min, std::int64_t max, std::int64_t& count) {
        const std::int64_t extent = max - min + pitch;
        count = extent / pitch;
        return min + (extent - count * pitch) / 2;
    };
    std::int64_t kx = 0, ky = 0;
    const std::int64_t x0 = firstStation(box.minX, box.maxX, kx);
    const std::int64_t y0 = firstStation(box.minY, box.maxY, ky);
    if (y0 > box.maxY || kx <= 0 || ky <= 0)
        return;
    // Spreads a quarter of the span over all stations; the caller reports the end itself. From 10
    // to 100 with 3 x 3 stations a step is 90 / 36 = 2.5, the sum is 22.5 and the last report here
    // is 32.
    const double step = static_cast<double>(end - start) / (4.0 * static_cast<double>(kx) * static_cast<double>(ky));
    double done = 0.0;
    int reported = 0;
    std::vector<SupportPath> station;
    for (std::int64_t y = y0; y <= box.maxY; y += pitch)
        for (std::int64_t x = x0; x <= box.maxX; x += pitch)
        {
            // The buffer is reused, and paths moved out at the previous station are still in it as
            // emptied objects.
            station.clear();
            walkStation({x, y}, station);
            updateSupportPath(station);
            // A path still at one point got no foot: either the model is too close below it, or a
            // higher column already runs down to the plate.
            for (SupportPath& path : station)
                if (path.points.size() > 1)
                    paths.push_back(std::move(path));
            done += step;
            if (fn && static_cast<int>(done) > reported)
            {
                reported = static_cast<int>(done);
                fn(start + reported, user);
            }
        }
}

// Runs of layers where the station's square touches an area without its centre inside get
// one path in their middle; a layer with the centre inside gets its own.
void LineSupport::walkStation(const ClipperLib::IntPoint& c, std::vector<SupportPath>& paths) const
{
    // The open run of touched layers: first and last are its ends, -1 when there is none, and
    // runModel is the model met in its latest layer.
    int first = -1;
    int last = -1;
    int runModel = -1;
    // Inserting at the front while the layers go upwards leaves the highest path first, the order
    // updateSupportPath depends on.
    const auto add = [&](int layer, int model) { paths.insert(paths.begin(), stationPath(c, layer, model)); };
    for (int i = 0; i < static_cast<int>(m_stations.size()); ++i)
    {
        int squareModel = -1;
        // The third argument divides by 4 because it is half a side: a box length of 2000 tests a
        // square 1000 wide, half the width of the column.
        if (!isIntersectLayerPolygon(c, m_boxLength / 4, i, squareModel))
        {
            // An untouched layer closes the run. If layers 4 to 6 were touched and 7 is not, the
            // path starts at (6 + 4) / 2 = 5; for 4 to 7 the division rounds down to 5 as well.
            if (first >= 0)
                add((last + first) / 2, runModel);
            first = last = -1;
            continue;
        }
        int pointModel = -1;
        if (!isPointInLayerPolygon(c, i, pointModel))
        {
            last = i;
            runModel = squareModel;
            if (first < 0)
                first = i;
            continue;
        }
        // A run open below this layer is dropped by the reset and gets no path of its own.
        add(i, pointModel);
        first = last = -1;
    }
}

void LineSupport::updateSupportPath(std::vector<SupportPath>& paths) const
{
    for (SupportPath& path : paths)
    {
        // A copy, since appending to path.points can reallocate them.
        const SupportPoint top = path.points.front();
        int n = top.layer - 1;
        int model = -1;
        while (n >= 0 && !m_modelSliceData->isPointInPolygon({top.x, top.y}, n, false, model))
            --n;
        // The model was met at layer n, which becomes the foot. With the top at 10, a model at 7
        // gives a foot there, while one at 8 leaves a single point. Lower paths are still tried,
        // because this column stopped above or at the model.
        if (n >= 0)
        {
            // A model within two layers below leaves no room for a column.
            if (top.layer - n > 2)
                path.points.push_back({top.x, top.y, n});
            continue;
        }
        path.points.push_back({top.x, top.y, 0});
        // The column to the plate passes through the lower paths' areas already.
        return;
    }
}

// The line argument is the __LINE__ of the calling check, so the message tells which query went
// out of range.
bool LineSupport::stationLayerInRange(int layer, int line) const
{
    const int total = static_cast<int>(m_stations.size());
    if (layer >= 0 && layer < total)
        return true;
    std::printf("[%s] %i line support outofrange: layer (%i), total (%i)\n", kSource, line, layer, total);
    return false;
}

bool LineSupport::isPointInLayerPolygon(const ClipperLib::IntPoint& p, int layer, int& modelIndex) const
{
    if (!stationLayerInRange(layer, __LINE__))
        return false;
    // The first record that holds the point wins. modelIndex is written only on a hit, so callers
    // must test the result before using it.
    for (const ModelPathPolygons& record : m_stations[static_cast<std::size_t>(layer)])
    {
        if (!record.aabb.contains(p))
            continue;
        for (const PathPolygon& polygon : record.polygons)
            if (isPointInPolygon(p, polygon))
            {
                modelIndex = record.modelIndex;
                return true;
            }
    }
    return false;
}

bool LineSupport::isPointInPolygon(const ClipperLib::IntPoint& p, const PathPolygon& polygon)
{
    return ModelSliceData::isPointInPolygon(p, polygon);
}

bool LineSupport::isIntersectLayerPolygon(const ClipperLib::IntPoint& p, std::int64_t half, int layer,
                                          int& modelIndex) const
{
    if (!stationLayerInRange(layer, __LINE__))
        return false;
    const ClipperLib::IntPoint min{p.X - half, p.Y - half};
    const ClipperLib::IntPoint max{p.X + half, p.Y + half};
    for (const ModelPathPolygons& record : m_stations[static_cast<std::size_t>(layer)])
    {
        // Growing the record's box by half and testing the centre equals testing the whole square
        // against the box.
        if (record.aabb.isEmpty() || p.X < record.aabb.minX - half || p.X > record.aabb.maxX + half ||
            p.Y < record.aabb.minY - half || p.Y > record.aabb.maxY + half)
            continue;
        for (const PathPolygon& polygon : record.polygons)
            if (isIntersectPolygon(min, max, polygon))
            {
                modelIndex = record.modelIndex;
                return true;
            }
    }
    return false;
}

bool LineSupport::isIntersectPolygon(const ClipperLib::IntPoint& min, const ClipperLib::IntPoint& max,
                                     const PathPolygon& polygon)
{
    if (polygon.rings.empty())
        return false;
    const AABB2i& outer = polygon.rings.front().aabb;
    // The comparisons are strict, so a square that merely touches the box goes on to the exact
    // test, where a shared point counts too.
    if (max.X < outer.minX || min.X > outer.maxX || max.Y < outer.minY || min.Y > outer.maxY)
        return false;
    BgPolygon shape;
    appendRing(polygon.rings.front().path, shape.outer());
    // The first ring is the outline and the others are holes; the check for no rings above keeps
    // this subtraction from wrapping.
    shape.inners().resize(polygon.rings.size() - 1);
    for (std::size_t i = 1; i < polygon.rings.size(); ++i)
        appendRing(polygon.rings[i].path, shape.inners()[i - 1]);
    // Holes are empty whichever way the rings of the split set run.
    bg::correct(shape);
    const BgBox square(BgPoint(static_cast<double>(min.X), static_cast<double>(min.Y)),
                       BgPoint(static_cast<double>(max.X), static_cast<double>(max.Y)));
    return bg::intersects(square, shape);
}

std::pair<std::int32_t, std::int32_t> LineSupport::intersect(const ClipperLib::IntPoint& p, int layer, bool down,
                                                             int gap) const
{
    const int total = static_cast<int>(m_modelSliceData->layerPolygons().size());
    if (layer < 0 || layer >= total)
        return {-1, -1};
    int model = -1;
    if (down)
    {
        // A gap larger than the layer number starts at the lowest layer: from layer 5 a gap of 2
        // searches 3, 2, 1, 0, and a gap of 9 only layer 0.
        for (int n = std::max(layer - gap, 0); n >= 0; --n)
            if (m_modelSliceData->isPointInPolygon(p, n, false, model))
                return {model, n};
    }
    else
    {
        // A start at or past the top layer searches nothing, and n >= 0 covers a negative gap that
        // would start below the plate.
        for (int n = layer + gap; n >= 0 && n < total; ++n)
            if (m_modelSliceData->isPointInPolygon(p, n, false, model))
                return {model, n};
    }
    return {-1, -1};
}

} // namespace support

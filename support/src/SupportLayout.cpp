/*
 * Finds the regions of each sliced layer that the layer below does not carry, and drives the steps
 * from parameters to support points. Slices are first opened by an inward and outward offset, then
 * every part is cut against the opened layer below and trimmed by zones grown from its carried
 * portion. The parameters must be converted before either step, since all distances come from the
 * members they fill. The progress range has to be set earlier still, because a refused record
 * reports through it too. While layers are processed, each one writes only its own output slot.
 */
#include "SupportLayout.h"

#include "LayerWorkers.h"
#include "Polygon.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace support
{

namespace
{

// Adding half before the truncating cast rounds to the nearest micrometre, for values that are not
// negative: 1.2346 becomes 1235.
std::int32_t toMicrons(float millimetres)
{
    return static_cast<std::int32_t>(millimetres * 1000.0f + 0.5f);
}

// The largest horizontal step per layer that holds itself up. Computed in double and
// limited, so that an angle at 90 degrees (whose float radians lie just past the pole of
// the tangent) neither overflows nor turns negative.
std::int32_t overhangDistance(float angle, std::int32_t layerHeight)
{
    // At 45 degrees and a 200 micrometre layer the step is 200; at 60 degrees it is 346.
    const double radians = static_cast<double>(angle) / 180.0 * static_cast<double>(3.1415927f);
    const double step = std::tan(radians) * layerHeight;
    const double limit = SupportLayout::kMaxOverhangDist;
    // Just past the pole the tangent is negative, so the angle itself decides: steep ones get the
    // limit, while small negative ones and NaN get 0.
    if (!std::isfinite(step) || step < 0.0)
        return angle > 45.0f ? SupportLayout::kMaxOverhangDist : 0;
    return static_cast<std::int32_t>(std::min(step, limit));
}

std::int32_t openingDistance(float layerHeight)
{
    const float scaled = 50.0f * layerHeight;
    const double d = std::round(static_cast<double>(scaled) / 0.2);
    return static_cast<std::int32_t>(std::max(12.0, std::min(d, 50.0)));
}

std::int32_t baseLayerOf(float baseZOffset, float minZ, float layerHeight)
{
    const float q = std::round((baseZOffset + minZ) / layerHeight);
    // Written as a negation so that NaN also ends up as layer 0.
    if (!(q > 0.0f))
        return 0;
    // As a float the integer maximum rounds up to 2147483648, so this comparison catches every
    // value the cast could not hold.
    return q >= static_cast<float>(std::numeric_limits<std::int32_t>::max())
               ? std::numeric_limits<std::int32_t>::max()
               : static_cast<std::int32_t>(q);
}

// The zones grown from the carried portion only matter over the overhang. Keeping the
// carried portion within a margin of the overhang's box leaves the zones unchanged there:
// the new edges along the box, and the mitred spikes at their corners (at most twice the
// offset), stay farther than the margin from the overhang.
void clipAround(ClipperLib::Paths& polys, const AABB2i& box, std::int64_t margin)
{
    const AABB2i own = Polygon::aabb(polys);
    // Without an overhang box there is no window to build, and polygons already inside the window
    // would come out uncut.
    if (box.isEmpty() || (own.minX >= box.minX - margin && own.maxX <= box.maxX + margin &&
                          own.minY >= box.minY - margin && own.maxY <= box.maxY + margin))
        return;
    const ClipperLib::Path window{{box.minX - margin, box.minY - margin},
                                  {box.maxX + margin, box.minY - margin},
                                  {box.maxX + margin, box.maxY + margin},
                                  {box.minX - margin, box.maxY + margin}};
    Polygon::intersect(polys, {window}, polys);
}

// Boxes that merely share an edge count as overlapping.
bool boxesOverlap(const AABB2i& a, const AABB2i& b)
{
    return !(a.maxX < b.minX || b.maxX < a.minX || a.maxY < b.minY || b.maxY < a.minY);
}

} // namespace

// The stage bounds are truncated to whole numbers. A range from 10 to 20 gives 11 as the end of
// pre-processing and 17 as the end of the areas.
void SupportLayout::setProgressCallback(cwmesh::ProgressCallback fn, void* user, int start, int end)
{
    m_progress = fn;
    m_progressUser = user;
    const double range = static_cast<double>(end) - start;
    const int b1 = static_cast<int>(start + 0.1 * range);
    const int b2 = static_cast<int>(b1 + 0.65 * range);
    m_progressStart = start;
    m_prepEnd = b1;
    m_areaStart = b1;
    m_areaEnd = b2;
    m_pointStart = b2;
    m_progressEnd = end;
}

std::vector<int> SupportLayout::progressStages() const
{
    return {m_progressStart, m_prepEnd, m_areaStart, m_areaEnd, m_pointStart, m_progressEnd};
}

void SupportLayout::report(int stageStart, int stageEnd, long long done, long long total) const
{
    // An empty run has a total of 0, which must not reach the division. Halfway through a stage
    // from 11 to 17 this reports 14.
    if (m_progress && total > 0)
        m_progress(static_cast<int>(stageStart + (stageEnd - stageStart) * done / total), m_progressUser);
}

void SupportLayout::initParam(const SupportParam& param, const std::vector<cwmesh::AABB>& boxes)
{
    m_layerHeight = toMicrons(param.layerHeight);
    m_overhangDist = overhangDistance(param.overhangAngle, m_layerHeight);
    // Widened before multiplying, as the square of the largest step, 10000000, does not fit in 32
    // bits.
    m_overhangArea = static_cast<std::int64_t>(m_overhangDist) * m_overhangDist;
    m_stationSpace = toMicrons(param.stationSpace);
    m_halfStation = m_stationSpace / 2;
    m_tipRadius = toMicrons(param.tipDiameter * 0.5f);
    // A post is never taken as wider than the station spacing; the area margin below inherits this
    // cap.
    m_postWidth = toMicrons(std::min(param.postDiameter, param.stationSpace));
    m_halfPostWidth = m_postWidth / 2;
    m_ringSpace = static_cast<std::int32_t>(m_stationSpace * 0.87);
    m_halfRingSpace = m_ringSpace / 2;
    m_areaMargin = m_postWidth;
    m_openingDist = openingDistance(param.layerHeight);
    m_tipInset = param.tipInset;
    m_skipLayerOpening = param.skipLayerOpening;
    // The position in this list is the model's entry index within a layer, which is how
    // pre-processing looks it up.
    for (const cwmesh::AABB& box : boxes)
        m_baseLayers.push_back(baseLayerOf(param.baseZOffset, box.min.z, param.layerHeight));
}

// Called before initParam, so a refused record leaves the converted parameters untouched.
bool SupportLayout::acceptParam(const SupportParam& param)
{
    if (isUsableSupportParam(param))
        return true;
    if (m_progress)
        m_progress(m_progressEnd, m_progressUser);
    return false;
}

void SupportLayout::preProcessSliceData(const SliceData& in, SliceData& out)
{
    const std::size_t n = in.layers.size();
    // All slots exist before the work starts, so no layer's work resizes the outer list.
    out.layers.assign(n, LayerData());
    forEachLayer(
        n,
        [&](std::size_t i)
        {
            const std::vector<ModelData>& entries = in.layers[i].models;
            out.layers[i].models.resize(entries.size());
            for (std::size_t j = 0; j < entries.size(); ++j)
            {
                // A model without a base layer (the line pipeline passes no boxes) has base 0.
                const std::int32_t base = j < m_baseLayers.size() ? m_baseLayers[j] : 0;
                if (m_skipLayerOpening && static_cast<std::int64_t>(i) >= base)
                    continue;
                ModelData& entry = out.layers[i].models[j];
                entry.modelIndex = entries[j].modelIndex;
                // Shrinking and growing back by the same distance drops slivers: at 50, anything
                // narrower than 100 micrometres disappears.
                Polygon::offset(entries[j].polygons, -m_openingDist, m_openingDist, entry.polygons);
                Polygon::optimizePolygons(entry.polygons, 10, 10);
            }
        },
        [&](std::size_t done)
        { report(m_progressStart, m_prepEnd, static_cast<long long>(done), static_cast<long long>(n)); });
}

void SupportLayout::makeSupportArea(const SliceData& slices, SupportArea& area)
{
    const std::size_t n = slices.layers.size();
    area.assign(n, {});
    if (n < 2)
        return;
    // Each layer is compared with the one below only, so the layers are independent.
    forEachLayer(
        n - 1,
        [&](std::size_t k)
        {
            // Job 0 handles layer 1, the first with a layer beneath it; layer 0 keeps its empty
            // entry.
            const std::size_t d = k + 1;
            const std::vector<ModelData>& below = slices.layers[d - 1].models;
            for (const ModelData& entry : slices.layers[d].models)
            {
                ModelArea modelArea;
                std::vector<ClipperLib::Paths> parts;
                Polygon::split(entry.polygons, parts);
                modelArea.parts.resize(parts.size());
                for (std::size_t p = 0; p < parts.size(); ++p)
                {
                    PartArea& partArea = modelArea.parts[p];
                    makeSupportArea(parts[p], below, partArea.area);
                    // Has to be compared before the next line moves the part's polygons away.
                    partArea.info.isolated = partArea.area == parts[p];
                    partArea.info.polygons = std::move(parts[p]);
                }
                modelArea.modelIndex = entry.modelIndex;
                area[d].push_back(std::move(modelArea));
            }
        },
        [&](std::size_t done)
        { report(m_areaStart, m_areaEnd, static_cast<long long>(done) + 1, static_cast<long long>(n)); });
}

void SupportLayout::makeSupportArea(const ClipperLib::Paths& part, const std::vector<ModelData>& below,
                                    ClipperLib::Paths& out)
{
    // At the limit every overhang holds itself up, so nothing is appended.
    if (reachesOverhangLimit())
        return;
    ClipperLib::Paths overhang;
    if (!makeDiffArea(part, below, overhang))
        return;
    stableOffsetRemove(overhang, m_openingDist, overhang);
    // Nothing wide enough hangs over: whatever the zones below, nothing would be left.
    if (overhang.empty())
        return;

    // Both distances include the opening distance because the carried portion is shrunk by it
    // before growing. With an opening of 50 and an overhang step of 200, growing by 250 reaches
    // 200 beyond the original edge.
    const int nearDist = m_openingDist + m_overhangDist;
    const int farDist = m_areaMargin + m_openingDist;
    ClipperLib::Paths carried;
    // Subtracting the filtered overhang counts the narrow strips just removed as carried.
    Polygon::difference(part, overhang, carried);
    clipAround(carried, Polygon::aabb(overhang), 2 * std::max(nearDist, farDist) + 2 * m_openingDist + 10);
    // Carried strips too thin to survive this shrink produce no zone, so they do not excuse any
    // overhang beside them.
    Polygon::offset(carried, -m_openingDist, carried);
    ClipperLib::Paths nearZone;
    Polygon::offset(carried, nearDist, nearZone);
    ClipperLib::Paths farZone;
    Polygon::offset(carried, farDist, farZone);

    // Whatever lies within one overhang step of the carried portion needs no support.
    Polygon::difference(overhang, nearZone, overhang);
    if (overhang.empty())
        return;
    stableOffsetRemove(overhang, 2, overhang);

    std::vector<ClipperLib::Paths> pieces;
    Polygon::split(overhang, pieces);
    for (const ClipperLib::Paths& piece : pieces)
    {
        ClipperLib::Paths far;
        Polygon::difference(piece, farZone, far);
        Polygon::removeTinyPolygon(far, m_overhangArea);
        // Without a large enough far portion the piece is kept whole, so an overhang that passed
        // the near zone is not lost.
        if (far.empty())
        {
            out.insert(out.end(), piece.begin(), piece.end());
            continue;
        }
        out.insert(out.end(), far.begin(), far.end());
        // The near portion keeps its distance from the far one; the gap between gets nothing.
        ClipperLib::Paths nearPortion;
        Polygon::offset(far, std::max(m_halfRingSpace, m_areaMargin), nearPortion);
        Polygon::difference(piece, nearPortion, nearPortion);
        Polygon::removeTinyPolygon(nearPortion, m_overhangArea);
        out.insert(out.end(), nearPortion.begin(), nearPortion.end());
    }
}

bool SupportLayout::makeDiffArea(const ClipperLib::Paths& part, const std::vector<ModelData>& below,
                                 ClipperLib::Paths& out)
{
    // Starting from the whole part means that an empty layer below leaves all of it as overhang.
    out = part;
    if (below.empty())
        return true;
    const AABB2i box = Polygon::aabb(part);
    for (const ModelData& entry : below)
    {
        if (entry.polygons.empty() || !boxesOverlap(box, Polygon::aabb(entry.polygons)))
            continue;
        Polygon::difference(out, entry.polygons, out);
        // An entry that took nothing away skips the size filter, so a small part touching nothing
        // below is kept even under the minimum area.
        if (out == part)
            continue;
        Polygon::removeTinyPolygon(out, m_overhangArea);
        if (out.empty())
            return false;
    }
    return true;
}

void SupportLayout::stableOffsetRemove(const ClipperLib::Paths& in, int dist, ClipperLib::Paths& out)
{
    ClipperLib::Paths core;
    Polygon::offset(in, -dist, core);
    if (core.empty())
    {
        out.clear();
        return;
    }
    // Growing further than the shrink makes the core cover the survivors' edges, and the
    // intersection then restores the exact outline. At a distance of 50, a strip 90 wide vanishes,
    // while one 120 wide leaves a core of 20 and returns at 120.
    Polygon::offset(core, dist + m_openingDist, core);
    Polygon::intersect(in, core, out);
    Polygon::removeTinyPolygon(out, static_cast<std::int64_t>(dist) * dist);
}

void SupportLayout::makeArea(const SliceData& slices, const SupportParam& param, SupportArea& out)
{
    // Cleared before the check, so a refused record cannot leave old areas behind.
    out.clear();
    if (!acceptParam(param))
        return;
    initParam(param, {});
    SliceData opened;
    preProcessSliceData(slices, opened);
    makeSupportArea(opened, out);
}

void SupportLayout::makeLayout(const SliceData& slices, const SupportParam& param,
                               const std::vector<cwmesh::AABB>& boxes, std::vector<SupportPath>& out)
{
    if (!acceptParam(param))
        return;
    initParam(param, boxes);
    SupportArea area;
    {
        // The opened slices are needed only for the areas, which keep their own part outlines, so
        // this scope frees them before the points are made.
        SliceData opened;
        preProcessSliceData(slices, opened);
        makeSupportArea(opened, area);
    }
    // Needs the finished part outlines, and comes before the points because they read the bands.
    prepareOutlineBands(area);
    makeSupportPoint(area, out);
}

} // namespace support

#pragma once

#include "MeshIO.h"
#include "base/AABB.h"
#include "ModelData.h"
#include "SliceData.h"
#include "SupportParam.h"
#include "SupportPath.h"
#include "SupportPoint.h"

#include <clipper.hpp>

#include <cstdint>
#include <vector>

namespace support
{

// Finds, layer by layer, the regions of the sliced models that the layer below does not
// carry (the support areas), and places the support points in them. One object serves
// one run: construct, setProgressCallback, then makeArea or makeLayout once.
// Horizontal values are micrometres, vertical ones layer indices.
class SupportLayout
{
public:
    struct PartInfo
    {
        // The part itself: outer contour first, then its holes.
        ClipperLib::Paths polygons;
        // Per ring of polygons, a band 20 micrometres wide along it; filled on first use.
        std::vector<ClipperLib::Paths> outlineBands;
        // Nothing on the layer below touches the part: the whole part hangs free.
        bool isolated = false;
    };

    struct PartArea
    {
        // What of the part needs support; empty when the layer below carries it all.
        ClipperLib::Paths area;
        PartInfo info;
    };

    struct ModelArea
    {
        std::int32_t modelIndex = 0;
        std::vector<PartArea> parts;
    };

    // One entry per slice layer; the entry of layer 0 is always empty.
    using SupportArea = std::vector<std::vector<ModelArea>>;

    // Above this horizontal step per layer (micrometres) nothing needs support: an
    // overhang angle of 90 degrees, or within float rounding of it.
    static constexpr std::int32_t kMaxOverhangDist = 10000000;

    SupportLayout() = default;

    // Pre-processing reports from start to 10 % of the range, the areas up to 75 %, the
    // points up to end.
    void setProgressCallback(cwmesh::ProgressCallback fn, void* user, int start, int end);
    // Boxes: the models' world boxes in the order of the slice entries (only the minimum z
    // is read); one base layer is appended per box.
    void initParam(const SupportParam& param, const std::vector<cwmesh::AABB>& boxes);

    void preProcessSliceData(const SliceData& in, SliceData& out);
    void makeSupportArea(const SliceData& slices, SupportArea& area);
    // The area of one part over the model entries of the layer below, appended to out.
    void makeSupportArea(const ClipperLib::Paths& part, const std::vector<ModelData>& below,
                         ClipperLib::Paths& out);
    // The part minus the layer below; false when nothing of the part is left.
    bool makeDiffArea(const ClipperLib::Paths& part, const std::vector<ModelData>& below,
                      ClipperLib::Paths& out);
    // Removes what is narrower than twice dist; survivors keep their exact outline. out
    // may be in.
    void stableOffsetRemove(const ClipperLib::Paths& in, int dist, ClipperLib::Paths& out);

    // The line pipeline's entry. A record that isUsableSupportParam refuses gives no
    // areas and reports the end of the range.
    void makeArea(const SliceData& slices, const SupportParam& param, SupportArea& out);
    // The tree and pillar pipelines' entry: areas, then one-point paths. A refused record
    // gives nothing and reports the end of the range.
    void makeLayout(const SliceData& slices, const SupportParam& param,
                    const std::vector<cwmesh::AABB>& boxes, std::vector<SupportPath>& out);

    // Support points. Every point maker appends one-point paths and returns how many.
    void makeSupportPoint(SupportArea& area, std::vector<SupportPath>& out);
    int makeSupportPoint(const ClipperLib::Paths& area, PartInfo& info, std::vector<SupportPath>& out);
    int makeOuterPolygonsSupportPoint(const ClipperLib::Paths& rings, std::vector<SupportPath>& out);
    int makePolygonSupportPoint(const ClipperLib::Path& ring, std::vector<SupportPath>& out);
    int makeOuterPathSupportPoint(const ClipperLib::Path& line, int first, int last, int gap,
                                  std::vector<SupportPath>& out);
    // A negative gap places no point at that end.
    int makePathSupportPoint(const ClipperLib::Path& line, int first, int last, float headGap, float tailGap,
                             std::vector<SupportPath>& out);
    // Emits count points at arc lengths offset + step, offset + 2 step, ... from line[start],
    // walking the segments forward and cyclically; returns how many it emitted.
    int dumpSupportPoint(const ClipperLib::Path& line, int start, float offset, float step, int count,
                         std::vector<SupportPath>& out);
    int makeOuterThinAreaSupportPoint(const ClipperLib::Paths& strip, PartInfo& info,
                                      std::vector<SupportPath>& out, bool fromIsolated);
    int makeInnerThinAreaSupportPoint(const ClipperLib::Paths& strip, std::vector<SupportPath>& out);
    int makeOuterIsolatedPartSupportPoint(const ClipperLib::Paths& part, PartInfo& info,
                                          std::vector<SupportPath>& out);
    void findLappedSection(const ClipperLib::Path& line, PartInfo& info, ClipperLib::Paths& sections);
    // Thins the last count paths so that no two stay closer than distance; returns how
    // many of them stay.
    int removeOvercloseTailPoints(std::vector<SupportPath>& out, int count, int distance);
    static bool findClosestPoint(std::vector<std::vector<std::int64_t>>& matrix, std::size_t& index);
    void updateSupportedArea(SupportArea& area, int layer, const std::vector<SupportPath>& paths, int count);
    static void makeSupportedPolygon(const SupportPoint& p, ClipperLib::cInt halfSide,
                                     ClipperLib::Paths& out);
    int makeInnerPolygonsSupportPoint(const ClipperLib::Paths& rings, std::vector<SupportPath>& out);
    int makeOuterPathsSupportPoint(const ClipperLib::Paths& lines, std::vector<SupportPath>& out, int gap);
    int makeInnerPathsSupportPoint(const ClipperLib::Paths& lines, std::vector<SupportPath>& out);

    std::int32_t layerHeight() const { return m_layerHeight; }
    std::int32_t overhangDist() const { return m_overhangDist; }
    std::int64_t overhangArea() const { return m_overhangArea; }
    std::int32_t openingDist() const { return m_openingDist; }
    std::int32_t areaMargin() const { return m_areaMargin; }
    std::int32_t halfRingSpace() const { return m_halfRingSpace; }
    const std::vector<std::int32_t>& baseLayers() const { return m_baseLayers; }
    // start, end of pre-processing, start and end of the areas, start of the points, end.
    std::vector<int> progressStages() const;

private:
    void report(int stageStart, int stageEnd, long long done, long long total) const;
    bool acceptParam(const SupportParam& param);
    bool reachesOverhangLimit() const { return m_overhangDist >= kMaxOverhangDist; }
    void fillOutlineBands(PartInfo& info);
    // Fills, on a few threads, the bands of every part the points may read them from.
    void prepareOutlineBands(SupportArea& area);
    // Runs a point maker into a scratch list, thins it and appends what stays.
    template <typename Fill> int thinnedInto(std::vector<SupportPath>& out, bool thin, Fill fill);

    std::int32_t m_layerHeight = 0;
    std::int32_t m_overhangDist = 0;
    std::int64_t m_overhangArea = 0;
    std::int32_t m_stationSpace = 0;
    std::int32_t m_halfStation = 0;
    std::int32_t m_tipRadius = 0;
    std::int32_t m_postWidth = 0;
    std::int32_t m_halfPostWidth = 0;
    std::int32_t m_ringSpace = 0;
    std::int32_t m_halfRingSpace = 0;
    std::int32_t m_areaMargin = 0;
    std::int32_t m_openingDist = 0;
    bool m_tipInset = true;
    bool m_skipLayerOpening = false;
    std::vector<std::int32_t> m_baseLayers;
    cwmesh::ProgressCallback m_progress = nullptr;
    void* m_progressUser = nullptr;
    int m_progressStart = 0;
    int m_prepEnd = 0;
    int m_areaStart = 0;
    int m_areaEnd = 0;
    int m_pointStart = 0;
    int m_progressEnd = 0;
};

} // namespace support

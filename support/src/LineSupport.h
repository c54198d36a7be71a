#pragma once

#include "AABB2i.h"
#include "MeshIO.h"
#include "ModelPathPolygons.h"
#include "PathPolygon.h"
#include "SupportLayout.h"
#include "SupportPath.h"

#include <clipper.hpp>

#include <cstdint>
#include <utility>
#include <vector>

namespace support
{

class ModelSliceData;

// Line supports: square columns on a regular grid of stations over the support areas. At
// each station the layers are walked upwards to find where a column must start, and each
// column then runs straight down to the model or the plate. Micrometres across, the slice
// cache's layers up. One object per run over a filled slice cache.
class LineSupport
{
public:
    explicit LineSupport(ModelSliceData* sliceData);

    void setStationSpace(std::int64_t space) { m_stationSpace = space; }
    void setBoxLength(std::int64_t length) { m_boxLength = length; }

    // Appends two-point paths (top, foot); always 0.
    int generateSupport(std::vector<SupportPath>& paths, const SupportLayout::SupportArea& area,
                        cwmesh::ProgressCallback fn, void* user, int start, int end);
    void optimizeSupportArea(const SupportLayout::SupportArea& area);
    // The areas of all parts as one split set; an empty set leaves out as it was.
    static void optimizePathPolygon(const std::vector<SupportLayout::PartArea>& parts, std::vector<PathPolygon>& out);
    static void calculateAABB(const std::vector<PathPolygon>& polygons, AABB2i& box);
    void calculateStationAABB(AABB2i& box) const;
    // The grid: a pitch of box length + station space, the leftover shared on both sides.
    // A pitch of 0 or less gives no stations.
    void generateSupportByStation(std::vector<SupportPath>& paths, cwmesh::ProgressCallback fn, void* user,
                                  int start, int end);

    // Layers outside the station layers (below 0 too) hold nothing.
    bool isPointInLayerPolygon(const ClipperLib::IntPoint& p, int layer, int& modelIndex) const;
    static bool isPointInPolygon(const ClipperLib::IntPoint& p, const PathPolygon& polygon);
    bool isIntersectLayerPolygon(const ClipperLib::IntPoint& p, std::int64_t half, int layer, int& modelIndex) const;
    // Whether the square shares a point with the part; a square inside a hole does not.
    static bool isIntersectPolygon(const ClipperLib::IntPoint& min, const ClipperLib::IntPoint& max,
                                   const PathPolygon& polygon);
    // The downward walk of one station's paths, highest first.
    void updateSupportPath(std::vector<SupportPath>& paths) const;
    // The first layer with the model at p, searching down from layer - gap or up from
    // layer + gap: (model index, layer), or (-1, -1) for none or a start out of range.
    std::pair<std::int32_t, std::int32_t> intersect(const ClipperLib::IntPoint& p, int layer, bool down,
                                                    int gap) const;

    const std::vector<std::vector<ModelPathPolygons>>& stations() const { return m_stations; }

private:
    bool stationLayerInRange(int layer, int line) const;
    void walkStation(const ClipperLib::IntPoint& c, std::vector<SupportPath>& paths) const;

    std::int64_t m_stationSpace = 1000;
    std::int64_t m_boxLength = 2000;
    ModelSliceData* m_modelSliceData;
    std::vector<std::vector<ModelPathPolygons>> m_stations;
};

} // namespace support

#pragma once

#include "AABB2i.h"
#include "MeshIO.h"
#include "ModelInfo.h"
#include "ModelPathPolygons.h"
#include "SliceData.h"
#include "SupportParam.h"

#include <clipper.hpp>

#include <cstdint>
#include <vector>

namespace support
{

// The layer slices of the placed models, kept between support runs so that a run over an
// unchanged scene does not slice again, with each layer prepared for point tests: the
// model outlines as parts, and the outlines grown by the support's clearance (half the
// base diameter on the base layers, 0.65 of the post diameter above). One process-wide
// instance, Singleton<ModelSliceData>; no lock, one support operation at a time.
class ModelSliceData
{
public:
    ModelSliceData() = default;

    // Slices again unless the models (in the same order, the same mesh and contour objects
    // under the same matrices) and the layer height (within 0.001 mm) are unchanged; a
    // change of the clearances alone only prepares the layers again. Progress is reported
    // only while slicing. A layer height that is not finite or rounds to less than one
    // micrometre is refused: the cache is emptied and holds no layers.
    void sliceModel(const ModelInfo& models, const SupportParam& param, cwmesh::ProgressCallback fn, void* user,
                    int start, int end);
    // Empties the slices, the prepared layers and the cached models; the layer height, the
    // clearances and the overall box stay.
    void clear();
    // Stores the clearances of param; true when any of them changed.
    bool needOptimize(const SupportParam& param);
    void optimizeData();

    // Inside a model on that layer (outer boundaries inside, hole boundaries outside), with
    // the outlines as sliced or grown by the clearance. A layer out of range prints a
    // message and gives false.
    bool isPointInPolygon(const ClipperLib::IntPoint& p, int layer, bool useOffset, int& modelIndex) const;
    // The same against the outlines grown by a clearance in millimetres, computed here.
    bool isPointInPolygon(const ClipperLib::IntPoint& p, int layer, float clearance, int& modelIndex) const;
    static bool isPointInPolygon(const ClipperLib::IntPoint& p, const PathPolygon& polygon);
    // Splits the set into parts; an empty set leaves out as it was.
    static void updatePathPolygons(const ClipperLib::Paths& polys, std::vector<PathPolygon>& out);
    // The layer's box grown by margin on every side; the empty box for a layer without
    // outlines or out of range.
    AABB2i layerAABB(int layer, std::int64_t margin) const;
    static void updateAABB(const std::vector<PathPolygon>& polygons, AABB2i& box);

    const SliceData& sliceData() const { return m_sliceData; }
    const std::vector<std::vector<ModelPathPolygons>>& layerPolygons() const { return m_layerPolygons; }
    const std::vector<std::vector<ModelPathPolygons>>& offsetPolygons() const { return m_offsetPolygons; }
    float layerHeight() const { return m_layerHeight; }

private:
    bool isSameScene(const ModelInfo& models, float layerHeight) const;
    bool layerInRange(int layer, const char* message, int line) const;

    float m_layerHeight = 0.0f;
    std::int64_t m_postClearance = 0;
    std::int64_t m_baseRadius = 0;
    std::int32_t m_baseLayers = 1;
    SliceData m_sliceData;
    std::vector<AABB2i> m_layerAABBs;
    ModelInfo m_modelInfo;
    std::vector<std::vector<ModelPathPolygons>> m_layerPolygons;
    std::vector<std::vector<ModelPathPolygons>> m_offsetPolygons;
};

} // namespace support

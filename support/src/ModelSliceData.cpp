/*
 * Slices the placed models into layers and keeps the result, so a later call with the same scene
 * skips the slicing. sliceModel compares the request with the cached scene, fills m_sliceData when
 * they differ, and then optimizeData derives the split outlines, the grown outlines and the layer
 * boxes from it. The point tests and layerAABB read those prepared vectors, except the test with
 * its own clearance, which grows the stored slices on each call. The vectors are indexed by layer
 * and have to be rebuilt together whenever the slices or clearances change.
 */
#include "ModelSliceData.h"

#include "Polygon.h"
#include "Slicer.h"
#include "StlSlicer.h"
#include "TriMesh.h"

#include <cmath>
#include <cstdio>

namespace support
{

namespace
{

const char* const kSource = "src/ModelSliceData";

// trunc(mm x 1000 + 0.5) in single precision, held to what an offset can take.
std::int64_t clearanceMicrons(float mm)
{
    // The finite test must come before the clamp and the cast, because converting NaN or infinity
    // to an integer is undefined.
    const float um = mm * 1000.0f + 0.5f;
    if (!std::isfinite(um))
        return 0;
    // The upper bound is the largest float below 2^31, so the result still fits when callers
    // narrow it to int for the offset.
    return static_cast<std::int64_t>(std::max(-2147483647.0f, std::min(um, 2147483520.0f)));
}

} // namespace

void ModelSliceData::sliceModel(const ModelInfo& models, const SupportParam& param, cwmesh::ProgressCallback fn,
                                void* user, int start, int end)
{
    // This comes before the scene comparison, so a refused height cannot keep older layers in use.
    // Resetting m_layerHeight to 0 leaves no earlier height for the next call to match.
    if (StlSlicer::layerMicrons(param.layerHeight) == 0)
    {
        clear();
        m_layerHeight = 0.0f;
        return;
    }
    const bool rebuild = !isSameScene(models, param.layerHeight);
    if (rebuild)
    {
        // Emptying the cache before slicing means the old scene is no longer on record while the
        // new layers are being made. The new scene is recorded only after doSlice returns.
        clear();
        std::vector<TriMesh> meshes;
        meshes.reserve(models.models.size());
        // Each mesh carries its position in the list as its model number, so the order here
        // decides the modelIndex that the point tests report.
        for (std::size_t i = 0; i < models.models.size(); ++i)
            meshes.emplace_back(models.models[i].instance(), static_cast<int>(i));
        Slicer slicer;
        slicer.setProgressCallback(fn, user, start, end);
        slicer.doSlice(meshes, models.slcModels, param.layerHeight, m_sliceData);
        m_modelInfo.models = models.models;
        m_modelInfo.slcModels = models.slcModels;
        m_modelInfo.aabb = models.aabb;
        m_layerHeight = param.layerHeight;
    }
    // needOptimize has to stand first: it also stores the new clearances, and with rebuild in
    // front the short circuit would skip it and optimizeData would work with the old values.
    if (needOptimize(param) || rebuild)
        optimizeData();
}

// Model i must be cached model i: every caller numbers models by their current order.
bool ModelSliceData::isSameScene(const ModelInfo& models, float layerHeight) const
{
    // The height test is written as a negated <= so that a NaN difference counts as a changed
    // scene. With 0.100 cached, a height of 0.1005 still matches and 0.102 does not.
    if (models.models.size() != m_modelInfo.models.size() || models.slcModels.size() != m_modelInfo.slcModels.size() ||
        !(std::fabs(m_layerHeight - layerHeight) <= 0.001f))
        return false;
    // Meshes are compared by pointer, not by content, so a mesh edited in place under the same
    // pointer and matrix is taken as unchanged.
    for (std::size_t i = 0; i < models.models.size(); ++i)
        if (models.models[i].mesh != m_modelInfo.models[i].mesh ||
            models.models[i].matrix != m_modelInfo.models[i].matrix)
            return false;
    for (std::size_t i = 0; i < models.slcModels.size(); ++i)
        if (models.slcModels[i].slc != m_modelInfo.slcModels[i].slc ||
            models.slcModels[i].matrix != m_modelInfo.slcModels[i].matrix)
            return false;
    return true;
}

void ModelSliceData::clear()
{
    m_sliceData.layers.clear();
    m_layerPolygons.clear();
    m_offsetPolygons.clear();
    m_layerAABBs.clear();
    m_modelInfo.models.clear();
    m_modelInfo.slcModels.clear();
}

// The clearances are compared as whole micrometres, so changes lost in rounding trigger no new
// offsets. A post diameter of 1.0 gives 0.65 mm and 650, and a base diameter of 3.0 gives 1500.
bool ModelSliceData::needOptimize(const SupportParam& param)
{
    const std::int64_t post = clearanceMicrons(param.postDiameter * 0.65f);
    const std::int64_t base = clearanceMicrons(param.baseDiameter * 0.5f);
    if (post == m_postClearance && base == m_baseRadius && param.baseLayers == m_baseLayers)
        return false;
    m_postClearance = post;
    m_baseRadius = base;
    m_baseLayers = param.baseLayers;
    return true;
}

void ModelSliceData::optimizeData()
{
    const std::size_t n = m_sliceData.layers.size();
    // Assigning fresh elements matters because updatePathPolygons and updateAABB leave their
    // output alone on empty input; reused elements would keep parts and boxes of the previous run.
    m_layerPolygons.assign(n, {});
    m_offsetPolygons.assign(n, {});
    m_layerAABBs.assign(n, AABB2i());
    ClipperLib::Paths grown;
    for (std::size_t e = 0; e < n; ++e)
    {
        const std::vector<ModelData>& entries = m_sliceData.layers[e].models;
        std::vector<ModelPathPolygons>& raw = m_layerPolygons[e];
        std::vector<ModelPathPolygons>& offset = m_offsetPolygons[e];
        raw.resize(entries.size());
        offset.resize(entries.size());
        // Layers count from 0, so with m_baseLayers at 2 layers 0 and 1 take the base radius and
        // layer 2 is the first to take the post clearance.
        const std::int64_t clearance = static_cast<std::int64_t>(e) < m_baseLayers ? m_baseRadius : m_postClearance;
        for (std::size_t i = 0; i < entries.size(); ++i)
        {
            raw[i].modelIndex = entries[i].modelIndex;
            updatePathPolygons(entries[i].polygons, raw[i].polygons);
            updateAABB(raw[i].polygons, raw[i].aabb);
            // Only the boxes of the outlines as sliced go into the layer box. A caller of
            // layerAABB that needs room for the clearance has to pass it as margin.
            m_layerAABBs[e].merge(raw[i].aabb);
            Polygon::offset(entries[i].polygons, static_cast<int>(clearance), grown);
            offset[i].modelIndex = entries[i].modelIndex;
            updatePathPolygons(grown, offset[i].polygons);
            updateAABB(offset[i].polygons, offset[i].aabb);
        }
    }
}

bool ModelSliceData::layerInRange(int layer, const char* message, int line) const
{
    const int total = static_cast<int>(m_layerPolygons.size());
    if (layer >= 0 && layer < total)
        return true;
    // The message is itself the format string, so each caller must supply one string and three
    // integer placeholders in this order: source, line, layer, total.
    std::printf(message, kSource, line, layer, total);
    return false;
}

bool ModelSliceData::isPointInPolygon(const ClipperLib::IntPoint& p, int layer, bool useOffset, int& modelIndex) const
{
    if (!layerInRange(layer, "[%s] %i line support out of range: layer (%i), total (%i)\n", __LINE__))
        return false;
    // The first record with a part holding the point decides, so where models overlap the earlier
    // one is reported. modelIndex is written only on a hit.
    for (const ModelPathPolygons& record : (useOffset ? m_offsetPolygons : m_layerPolygons)[layer])
        for (const PathPolygon& polygon : record.polygons)
            if (isPointInPolygon(p, polygon))
            {
                modelIndex = record.modelIndex;
                return true;
            }
    return false;
}

bool ModelSliceData::isPointInPolygon(const ClipperLib::IntPoint& p, int layer, float clearance, int& modelIndex) const
{
    if (!layerInRange(layer, "[%s] %i line support outofrange: layer (%i), total (%i)\n", __LINE__))
        return false;
    const std::vector<ModelData>& entries = m_sliceData.layers[layer].models;
    const int d = static_cast<int>(clearanceMicrons(clearance));
    ClipperLib::Paths grown;
    for (const ModelData& entry : entries)
    {
        // The outlines are grown and split again on each call, and nothing is cached. For the
        // clearances already prepared, the overload taking useOffset avoids that work.
        Polygon::offset(entry.polygons, d, grown);
        std::vector<PathPolygon> parts;
        updatePathPolygons(grown, parts);
        for (const PathPolygon& polygon : parts)
            if (isPointInPolygon(p, polygon))
            {
                modelIndex = entry.modelIndex;
                return true;
            }
    }
    return false;
}

bool ModelSliceData::isPointInPolygon(const ClipperLib::IntPoint& p, const PathPolygon& polygon)
{
    if (polygon.rings.empty())
        return false;
    // Ring 0 is the outer contour and the rings after it are holes. The box test comes first to
    // spare the walk along the ring for points that are clearly outside.
    const PathRing& outer = polygon.rings.front();
    if (!outer.aabb.contains(p) || !Polygon::isPointInPolygon(outer.path, p))
        return false;
    for (std::size_t i = 1; i < polygon.rings.size(); ++i)
    {
        const PathRing& hole = polygon.rings[i];
        if (hole.aabb.contains(p) && Polygon::isPointInPolygon(hole.path, p))
            return false;
    }
    return true;
}

void ModelSliceData::updatePathPolygons(const ClipperLib::Paths& polys, std::vector<PathPolygon>& out)
{
    if (polys.empty())
        return;
    std::vector<ClipperLib::Paths> parts;
    Polygon::split(polys, parts);
    out.resize(parts.size());
    for (std::size_t k = 0; k < parts.size(); ++k)
    {
        out[k].rings.resize(parts[k].size());
        for (std::size_t j = 0; j < parts[k].size(); ++j)
        {
            // The box must be taken before the path is moved out on the next line.
            out[k].rings[j].aabb = Polygon::aabb(parts[k][j]);
            out[k].rings[j].path = std::move(parts[k][j]);
        }
    }
}

AABB2i ModelSliceData::layerAABB(int layer, std::int64_t margin) const
{
    // An empty box is returned before the margin is applied, so a layer without outlines does not
    // turn into a box of the margin's size.
    if (layer < 0 || static_cast<std::size_t>(layer) >= m_layerAABBs.size() || m_layerAABBs[layer].isEmpty())
        return AABB2i();
    AABB2i box = m_layerAABBs[layer];
    box.minX -= margin;
    box.minY -= margin;
    box.maxX += margin;
    box.maxY += margin;
    return box;
}

// The outer rings are enough, since holes lie within them. Without polygons the box passed in
// stays as it was.
void ModelSliceData::updateAABB(const std::vector<PathPolygon>& polygons, AABB2i& box)
{
    if (polygons.empty())
        return;
    box = AABB2i();
    for (const PathPolygon& polygon : polygons)
        if (!polygon.rings.empty())
            box.merge(polygon.rings.front().aabb);
}

} // namespace support

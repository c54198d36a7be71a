/*
 * Fills one model's entry in each support layer with the contour layer found at that layer's
 * middle height. doSlice turns the z range of the contour stack into world heights, grows the
 * output if the model reaches higher, then picks a source layer for each support layer and hands
 * it to convertPolys, which places the points in micrometres. Models must be added in ascending
 * index order, because an entry's position stands for its model.
 */
#include "SlcSlicer.h"

#include "StlSlicer.h"

#include <algorithm>
#include <cmath>

namespace support
{

namespace
{

// NaN fails both comparisons, so it counts as not fitting.
bool fitsMicrons(float mm)
{
    const float um = mm * 1000.0f + 0.5f;
    return um > -2147483648.0f && um < 2147483648.0f;
}

// The pointer test comes first because the later tests read through it. A z scale of 0 would make
// the step in doSlice, a divisor, 0.
bool isUsable(const SlcInfo& model)
{
    if (!model.slc || model.slc->layerThickness <= 0.0f || !std::isfinite(model.slc->layerThickness) ||
        !std::isfinite(model.slc->minZ) || model.matrix[2][2] == 0.0f)
        return false;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!std::isfinite(model.matrix[r][c]))
                return false;
    return true;
}

} // namespace

void SlcSlicer::doSlice(const SlcInfo& model, int modelIndex, float layerHeight, SliceData& out)
{
    if (StlSlicer::layerMicrons(layerHeight) == 0)
        return;
    const float m22 = model.matrix[2][2];
    const float m23 = model.matrix[2][3];
    int count = 0;
    float bottom = 0.0f;
    float b = 0.0f;
    float e = 0.0f;
    std::size_t contourLayers = 0;
    if (isUsable(model))
    {
        contourLayers = model.slc->layers.size();
        b = m22 * model.slc->minZ + m23;
        e = m22 * (model.slc->minZ + static_cast<float>(contourLayers) * model.slc->layerThickness) + m23;
        bottom = std::min(b, e);
        const float top = std::max(b, e);
        // Counts the layers whose centre lies at or below the top: with height 0.5 and top 1.3, n
        // is 3.1, and the three centres are 0.25, 0.75 and 1.25.
        const float n = (0.5f * layerHeight + top) / layerHeight;
        if (fitsMicrons(bottom) && fitsMicrons(top) && n >= 1.0f)
            count = static_cast<int>(n);
    }
    if (out.layers.size() < static_cast<std::size_t>(count))
        out.layers.resize(count);

    const float step = std::fabs(m22) * (count > 0 ? model.slc->layerThickness : 0.0f);
    for (std::size_t i = 0; i < out.layers.size(); ++i)
    {
        std::vector<ModelData>& entries = out.layers[i].models;
        for (int k = static_cast<int>(entries.size()); k < modelIndex; ++k)
            entries.push_back({k, {}});
        entries.push_back({modelIndex, {}});
        if (count == 0)
            continue;
        // Contour layers passed since the bottom: with height 0.5, bottom 0 and step 0.2, i = 1
        // gives 0.75 / 0.2 = 3.75, so contour layer 3.
        const float o = ((static_cast<float>(i) + 0.5f) * layerHeight - bottom) / step;
        // Truncation toward zero: a layer centre less than one contour layer below the
        // bottom still takes contour layer 0.
        if (!(o > -1.0f && o < static_cast<float>(contourLayers)))
            continue;
        const auto layer = static_cast<std::size_t>(static_cast<int>(o));
        // A negative z scale puts the first contour layer on top, so the index is mirrored: 3 of
        // 10 becomes 6.
        const std::size_t source = b > e ? contourLayers - 1 - layer : layer;
        convertPolys(model.slc->layers[source], model.matrix, entries.back().polygons);
    }
}

void SlcSlicer::convertPolys(const std::vector<std::vector<cwmesh::Vector2>>& contours,
                             const cwmesh::Matrix4& matrix, ClipperLib::Paths& out)
{
    for (const std::vector<cwmesh::Vector2>& contour : contours)
    {
        // size() - 1 would wrap around for an empty contour.
        if (contour.empty())
            continue;
        ClipperLib::Path path;
        path.reserve(contour.size() - 1);
        for (std::size_t i = 0; i + 1 < contour.size(); ++i)
        {
            const cwmesh::Vector2& p = contour[i];
            const float x = (matrix[0][0] * p.x + matrix[0][1] * p.y + matrix[0][3]) * 1000.0f + 0.5f;
            const float y = (matrix[1][0] * p.x + matrix[1][1] * p.y + matrix[1][3]) * 1000.0f + 0.5f;
            // A point that is not finite or too far out for 32-bit micrometres is left out.
            if (!(std::fabs(x) < 2147483648.0f && std::fabs(y) < 2147483648.0f))
                continue;
            path.push_back({static_cast<ClipperLib::cInt>(x), static_cast<ClipperLib::cInt>(y)});
        }
        out.push_back(std::move(path));
    }
}

} // namespace support

#pragma once

#include "SlcInfo.h"
#include "SliceData.h"
#include "base/Matrix4.h"
#include "base/Vector2.h"

#include <clipper.hpp>

#include <vector>

namespace support
{

// Resamples a contour model's layers onto the support layers.
class SlcSlicer
{
public:
    // Adds the model as entry modelIndex of every layer, extending the layers up to the
    // model's top. Layers that lack the entries of earlier models get empty ones first, so
    // the numbering holds even when those models gave no layers. A model that cannot be
    // resampled (no contours, a thickness or z scale of 0, values that are not finite or do
    // not fit 32-bit micrometres) gets empty entries.
    void doSlice(const SlcInfo& model, int modelIndex, float layerHeight, SliceData& out);
    // One path per contour without the repeated closing point; x and y placed by the
    // matrix's first two rows.
    void convertPolys(const std::vector<std::vector<cwmesh::Vector2>>& contours, const cwmesh::Matrix4& matrix,
                      ClipperLib::Paths& out);
};

} // namespace support

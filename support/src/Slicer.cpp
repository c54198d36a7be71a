/*
 * Runs one mesh pass and then one pass per contour model on the same output, in that order because
 * StlSlicer sizes layers and entries for the meshes alone, while SlcSlicer appends after what it
 * finds.
 */
#include "Slicer.h"

#include "SlcSlicer.h"
#include "StlSlicer.h"

#include <cmath>

namespace support
{

void Slicer::setProgressCallback(cwmesh::ProgressCallback fn, void* user, int start, int end)
{
    m_callback = fn;
    m_user = user;
    m_start = start;
    m_end = end;
}

void Slicer::doSlice(const std::vector<TriMesh>& meshes, const std::vector<SlcInfo>& contourModels,
                     float layerHeight, SliceData& out)
{
    if (StlSlicer::layerMicrons(layerHeight) == 0)
    {
        out.layers.clear();
        return;
    }
    const int nm = static_cast<int>(meshes.size());
    const int nc = static_cast<int>(contourModels.size());
    if (nm + nc == 0)
        return;
    // With a range of 0 to 100, one mesh and two contour models, the share is 900 / 11 = 81.8 and
    // mid is 82. The return above keeps the divisor from being 0.
    const float share = static_cast<float>(m_end - m_start) * 9.0f * static_cast<float>(nm) /
                        static_cast<float>(nc + 9 * nm);
    const int mid = m_start + static_cast<int>(std::round(share));
    if (nm > 0)
    {
        StlSlicer stl;
        stl.setProgressCallback(m_callback, m_user, m_start, mid);
        stl.doSlice(meshes, layerHeight, out);
    }
    SlcSlicer slc;
    for (int c = 0; c < nc; ++c)
    {
        slc.doSlice(contourModels[c], nm + c, layerHeight, out);
        // Counts from c, not c + 1, so the two contour models of that example report 82 and then
        // 91.
        if (m_callback)
            m_callback(static_cast<int>(static_cast<float>(c) * static_cast<float>(m_end - mid) / static_cast<float>(nc) +
                                        static_cast<float>(mid)),
                       m_user);
    }
}

} // namespace support

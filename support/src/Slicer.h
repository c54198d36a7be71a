#pragma once

#include "MeshIO.h"
#include "SlcInfo.h"
#include "SliceData.h"
#include "TriMesh.h"

#include <vector>

namespace support
{

// Slices mesh and contour models into one SliceData, numbering the meshes first. A mesh
// weighs nine contour models in the progress.
class Slicer
{
public:
    void setProgressCallback(cwmesh::ProgressCallback fn, void* user, int start, int end);
    // out is expected empty; the mesh pass sizes it and the contour passes extend it.
    void doSlice(const std::vector<TriMesh>& meshes, const std::vector<SlcInfo>& contourModels, float layerHeight,
                 SliceData& out);

private:
    cwmesh::ProgressCallback m_callback = nullptr;
    void* m_user = nullptr;
    int m_start = 0;
    int m_end = 100;
};

} // namespace support

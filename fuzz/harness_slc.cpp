// Contour files and the engine's meshing of their layers.
#include "FuzzTarget.h"

#include "MeshLoader.h"
#include "SlcMesher.h"

CW_FUZZ_TARGET(slc)
{
    const auto model = cwmesh::MeshLoader::loadSlcModel(cwfuzz::writeInput(data, size, "input.slc"), nullptr, nullptr);
    if (model)
    {
        cwmesh::Mesh mesh;
        cwslicer::meshFromContours(*model, mesh);
    }
    return 0;
}

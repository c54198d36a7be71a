// 3MF files: the container check, the library's reading and the conversion of every placed
// mesh object, as the model manager's open runs them (the drawing lists aside). An input that
// is not a zip container is taken as the model part of one, packed here, so that mutations
// reach the model's XML without having to keep the container's checksums right.
#include "MeshHarness.h"
#include "ModelPackage.h"

#include "_3mfParser.h"

#include <QString>

#include <cmath>

CW_FUZZ_TARGET(3mf)
{
    std::string path;
    if (size >= 2 && data[0] == 'P' && data[1] == 'K')
        path = cwfuzz::writeInput(data, size, "input.3mf");
    else if (!cwfuzz::writeModelPackage(path = cwfuzz::workDir() + "/packed.3mf", data, size))
        __builtin_trap(); // the harness itself is broken, not the reader
    std::vector<graph::_3mfParser::PlacedMesh> meshes;
    graph::_3mfParser().loadMeshes(meshes, QString::fromStdString(path));
    for (const graph::_3mfParser::PlacedMesh& placed : meshes)
    {
        cwfuzz::checkMesh(*placed.mesh);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                if (!std::isfinite(placed.matrix[r][c]))
                    __builtin_trap(); // the scene cannot place such a model
    }
    return 0;
}

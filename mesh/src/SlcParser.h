#pragma once

#include "MeshIO.h"
#include "base/Matrix4.h"
#include "base/Vector2.h"

#include <fstream>
#include <string>
#include <vector>

namespace cwmesh
{

// One contour model: layer k lies at z = minZ + k * layerThickness; a layer is a list of
// closed contours in millimetres, in file order.
struct slc_data_t
{
    float minZ = 0.0f;
    float layerThickness = 0.0f;
    std::string name;
    std::vector<std::vector<std::vector<Vector2>>> layers;
};

// SLC 2.0 contour files. loadSlc: 0 success, -1 cannot open (or not a regular file), -2 bad
// header, -3 sample table not of one entry, -4 a boundary with gaps, -5 the file ends early or
// a count runs past its end, -6 out of memory. A failing write raises std::ios_base::failure.
class SlcParser
{
public:
    using Layer = std::vector<std::vector<Vector2>>;

    int loadSlc(slc_data_t& model, const std::string& path, ProgressCallback progress, void* user);
    int saveSlc(const std::string& path, const slc_data_t& model, const Matrix4& m, ProgressCallback progress,
                void* user);

    bool readHeader(std::istream& in, bool& millimetres);
    bool readSampleTable(std::istream& in, float& minZ, float& thickness);
    // False when a boundary has gaps; `end` is set at the termination record.
    bool readLayer(std::istream& in, Layer& layer, bool millimetres, bool& end);

    void writeHeader(std::ostream& out, bool millimetres);
    void writeSampleTable(std::ostream& out, float minZ, float thickness);
    void writeLayer(std::ostream& out, const Layer& layer, float z, const Matrix4& m);

private:
    int readModel(std::istream& in, slc_data_t& model, ProgressCallback progress, void* user);

    std::uint64_t m_fileSize = 0;
};

} // namespace cwmesh

#pragma once

#include <cstdint>
#include <vector>

namespace cwrepair {

// Mesh exchange record with the document layer: flattened positions (x, y, z per
// vertex), one flattened normal per triangle, and three vertex numbers per triangle.
struct _s_mesh_data
{
    std::vector<float> vertices;
    std::vector<float> normals;
    std::vector<uint32_t> indices;
};

} // namespace cwrepair

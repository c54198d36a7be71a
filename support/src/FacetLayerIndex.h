#pragma once

#include "TriMesh.h"

#include <cstdint>
#include <vector>

namespace support
{

// Hands out, layer by layer from the bottom, the facets of a mesh that a layer plane
// crosses, in facet order. Layer i is cut at layerHeight / 2 + i x layerHeight; a facet
// is crossed when some vertex lies below that height and some at or above it. Memory
// stays proportional to the facet count however many layers a facet spans.
class FacetLayerIndex
{
public:
    FacetLayerIndex(const TriMesh& mesh, std::int32_t layerHeight, int layerCount);

    // The crossed facets of the next layer; call once per layer, starting at layer 0.
    const std::vector<std::int32_t>& next();

private:
    const TriMesh& m_mesh;
    std::int64_t m_half;
    std::int64_t m_height;
    int m_layer = 0;
    // Facets by the first layer they cross, in facet order within a layer.
    std::vector<std::int32_t> m_byFirst;
    std::vector<std::uint32_t> m_firstOfLayer;
    // Crossed facets of the current layer and the last layer each crosses.
    std::vector<std::int32_t> m_active;
    std::vector<std::int32_t> m_activeLast;
    std::vector<std::int32_t> m_merged;
    std::vector<std::int32_t> m_mergedLast;
};

} // namespace support

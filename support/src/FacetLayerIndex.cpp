/*
 * Sweeps a mesh upwards and yields, layer by layer, the facets whose height range crosses that
 * layer. The constructor groups facets by the first layer they cross; each next() call then merges
 * that group into the facets still active from the previous call. Layers therefore come strictly
 * in sequence, and the returned list is overwritten by the following call.
 */
#include "FacetLayerIndex.h"

#include <algorithm>

namespace support
{

namespace
{

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    // Division truncates towards zero, so negatives need a step down: -50 / 200 gives 0, but the
    // floor is -1.
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

FacetLayerIndex::FacetLayerIndex(const TriMesh& mesh, std::int32_t layerHeight, int layerCount)
    : m_mesh(mesh), m_half(layerHeight / 2), m_height(layerHeight)
{
    // Layer i lies at i * m_height + m_half, so the layer height must not be zero.
    const std::size_t layers = static_cast<std::size_t>(std::max(layerCount, 0));
    std::vector<std::int32_t> firstLayer(mesh.facets.size(), -1);
    m_firstOfLayer.assign(layers + 1, 0);
    for (std::size_t f = 0; f < mesh.facets.size(); ++f)
    {
        const TriFacet& t = mesh.facets[f];
        const std::int32_t z0 = mesh.vertices[t.vertex[0]].z;
        const std::int32_t z1 = mesh.vertices[t.vertex[1]].z;
        const std::int32_t z2 = mesh.vertices[t.vertex[2]].z;
        const std::int64_t lo = std::min({z0, z1, z2});
        const std::int64_t hi = std::max({z0, z1, z2});
        // First layer whose height lies above lo, last whose height is not above hi.
        const std::int64_t from = std::max<std::int64_t>(floorDiv(lo - m_half, m_height) + 1, 0);
        // With height 200, a facet from 100 to 500 gets from 1 and to 2, the layers at 300 and
        // 500. A horizontal facet always has from above to and is skipped.
        const std::int64_t to = floorDiv(hi - m_half, m_height);
        if (from > to || from >= static_cast<std::int64_t>(layers))
            continue;
        firstLayer[f] = static_cast<std::int32_t>(from);
        ++m_firstOfLayer[from + 1];
    }
    // Running sums turn the counts into offsets: layer i owns entries m_firstOfLayer[i] up to
    // m_firstOfLayer[i + 1] of m_byFirst.
    for (std::size_t i = 0; i < layers; ++i)
        m_firstOfLayer[i + 1] += m_firstOfLayer[i];
    m_byFirst.resize(m_firstOfLayer[layers]);
    std::vector<std::uint32_t> fill(m_firstOfLayer.begin(), m_firstOfLayer.end() - 1);
    // Filling in facet order keeps each layer's group ascending, which the merge in next() depends
    // on.
    for (std::size_t f = 0; f < firstLayer.size(); ++f)
        if (firstLayer[f] >= 0)
            m_byFirst[fill[firstLayer[f]]++] = static_cast<std::int32_t>(f);
}

const std::vector<std::int32_t>& FacetLayerIndex::next()
{
    const int layer = m_layer++;
    m_merged.clear();
    m_mergedLast.clear();
    std::size_t a = 0;
    std::uint32_t b = 0;
    std::uint32_t bEnd = 0;
    if (layer >= 0 && static_cast<std::size_t>(layer) + 1 < m_firstOfLayer.size())
    {
        b = m_firstOfLayer[layer];
        bEnd = m_firstOfLayer[layer + 1];
    }
    const auto lastLayer = [this](std::int32_t f) {
        const TriFacet& t = m_mesh.facets[f];
        const std::int64_t hi = std::max({m_mesh.vertices[t.vertex[0]].z, m_mesh.vertices[t.vertex[1]].z,
                                          m_mesh.vertices[t.vertex[2]].z});
        return static_cast<std::int32_t>(std::min<std::int64_t>(floorDiv(hi - m_half, m_height), INT32_MAX));
    };
    // Merge the facets still crossed with those that start here, keeping facet order.
    while (a < m_active.size() || b < bEnd)
    {
        // A facet whose last layer is 2 is still returned for layer 2 and dropped at layer 3.
        if (a < m_active.size() && m_activeLast[a] < layer)
        {
            ++a;
            continue;
        }
        if (b >= bEnd || (a < m_active.size() && m_active[a] < m_byFirst[b]))
        {
            m_merged.push_back(m_active[a]);
            m_mergedLast.push_back(m_activeLast[a]);
            ++a;
        }
        else
        {
            m_merged.push_back(m_byFirst[b]);
            m_mergedLast.push_back(lastLayer(m_byFirst[b]));
            ++b;
        }
    }
    // Swapping keeps both lists' storage for reuse, and the two swaps must stay paired because
    // m_activeLast runs parallel to m_active.
    m_active.swap(m_merged);
    m_activeLast.swap(m_mergedLast);
    return m_active;
}

} // namespace support

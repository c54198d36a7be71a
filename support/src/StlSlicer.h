#pragma once

#include "LayerData.h"
#include "MeshIO.h"
#include "SliceData.h"
#include "TriMesh.h"

#include <clipper.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

namespace support
{

// Cuts placed meshes into closed outlines at the middle of every layer.
class StlSlicer
{
public:
    // The cut of one facet with a layer plane, directed so that chains run counter-clockwise
    // around solid material seen from above.
    struct Segment
    {
        std::int32_t facet = 0;
        ClipperLib::IntPoint from;
        ClipperLib::IntPoint to;
    };

    // The layer height in whole micrometres, trunc(1000 x height + 0.5); 0 when the height is
    // not finite or rounds to less than one micrometre.
    static std::int32_t layerMicrons(float layerHeight);

    void setProgressCallback(cwmesh::ProgressCallback fn, void* user, int start, int end);

    // One layer per layer height up to the top of the highest mesh; entry k of a layer
    // belongs to mesh k. A layer height that is not finite or rounds to less than one
    // micrometre gives no layers.
    void doSlice(const std::vector<TriMesh>& meshes, float layerHeight, SliceData& out);
    // The outlines of every mesh at one height, testing every facet.
    void sliceLayer(const std::vector<TriMesh>& meshes, int height, LayerData& layer);

    static void intersectFacets(const std::vector<Point3i>& vertices, const std::vector<TriFacet>& facets, int height,
                                std::vector<Segment>& segments, std::unordered_map<int, int>& facetSegment);
    // The same over the given facets only (in facet order), as a layer index lists them.
    static void intersectFacets(const std::vector<Point3i>& vertices, const std::vector<TriFacet>& facets,
                                const std::vector<std::int32_t>& crossed, int height, std::vector<Segment>& segments,
                                std::unordered_map<int, int>& facetSegment);
    // `from` on edge lone-first, `to` on edge lone-second, both interpolated from the lower
    // end of their edge so that two facets sharing an edge give the identical point.
    static void instrectFace(const Point3i& lone, Point3i first, Point3i second, int height, Segment& out);

    void generatePolygons(const std::vector<TriFacet>& facets, const std::vector<Segment>& segments,
                          const std::unordered_map<int, int>& facetSegment, ClipperLib::Paths& out);
    bool makePolygon(const std::vector<Segment>& segments, const std::vector<std::size_t>& chain,
                     ClipperLib::Paths& out);
    // Joins chain ends that meet exactly, then ends closer than 50 micrometres; rings that
    // joined chains make are reoriented by nesting, since chains may run either way.
    void connectUnclosedPaths(const std::vector<Segment>& segments, std::vector<std::vector<std::size_t>>& openChains,
                              ClipperLib::Paths& out);
    // order: chain k forward as k, reversed as ~k.
    bool makePolygon(const std::vector<Segment>& segments, std::vector<std::vector<std::size_t>>& openChains,
                     const std::deque<int>& order, ClipperLib::Paths& out);

private:
    // Outlines of one mesh from the segments of one layer.
    void buildOutlines(const TriMesh& mesh, ModelData& entry);

    cwmesh::ProgressCallback m_callback = nullptr;
    void* m_user = nullptr;
    int m_start = 0;
    int m_end = 100;
    std::vector<Segment> m_segments;
    std::unordered_map<int, int> m_facetSegment;
};

} // namespace support

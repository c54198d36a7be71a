/*
 * Cuts triangle meshes with a horizontal plane at the middle of each layer and turns the cuts into
 * closed outlines in whole micrometres. For each mesh and layer, cutFacet makes one directed
 * segment per crossed facet, generatePolygons walks from segment to segment over facet adjacency,
 * and connectUnclosedPaths joins what the walk leaves open. buildOutlines then filters and merges
 * the rings. The segment list and the facet-to-segment map are members shared by these steps;
 * facet numbers restart with each mesh, so both are cleared before each cut.
 */
#include "StlSlicer.h"

#include "FacetLayerIndex.h"
#include "PolyOrderFix.h"
#include "Polygon.h"

#include <algorithm>
#include <cmath>

namespace support
{

namespace
{

const ClipperLib::IntPoint& chainStart(const std::vector<StlSlicer::Segment>& segments,
                                       const std::vector<std::size_t>& chain)
{
    return segments[chain.front()].from;
}

const ClipperLib::IntPoint& chainEnd(const std::vector<StlSlicer::Segment>& segments,
                                     const std::vector<std::size_t>& chain)
{
    return segments[chain.back()].to;
}

// Compares with the last point only, so a ring that returns to its start keeps that point twice.
void appendPoint(ClipperLib::Path& ring, const ClipperLib::IntPoint& p)
{
    if (ring.empty() || !(ring.back() == p))
        ring.push_back(p);
}

bool emitRing(ClipperLib::Path& ring, ClipperLib::Paths& out)
{
    if (ring.size() < 3)
        return false;
    Polygon::optimizePolygon(ring, 50, 10);
    out.push_back(std::move(ring));
    return true;
}

} // namespace

// A height of 0.05 gives 50.5 and so 50; 0.0004 gives 0.9 and so 0, which callers read as
// unusable. The negated range test also catches NaN.
std::int32_t StlSlicer::layerMicrons(float layerHeight)
{
    const float um = 1000.0f * layerHeight + 0.5f;
    if (!(um >= 1.0f && um < 2147483648.0f))
        return 0;
    return static_cast<std::int32_t>(um);
}

void StlSlicer::setProgressCallback(cwmesh::ProgressCallback fn, void* user, int start, int end)
{
    m_callback = fn;
    m_user = user;
    m_start = start;
    m_end = end;
}

void StlSlicer::doSlice(const std::vector<TriMesh>& meshes, float layerHeight, SliceData& out)
{
    const std::int32_t d = layerMicrons(layerHeight);
    if (d == 0)
        return;
    std::int64_t top = std::numeric_limits<std::int64_t>::min();
    for (const TriMesh& m : meshes)
        if (!m.isEmpty())
            top = std::max<std::int64_t>(top, m.aabb.maxZ);
    // Counts the layers whose middle is at or below the top: with d = 100, top 1270 gives 13.2 and
    // so 13 layers, the last cut at 1250, while top 1240 gives 12.
    const float count = (static_cast<float>(top) + 0.5f * static_cast<float>(d)) / static_cast<float>(d);
    const int n = top == std::numeric_limits<std::int64_t>::min() || !(count >= 1.0f) ? 0 : static_cast<int>(count);
    out.layers.resize(n);

    std::vector<FacetLayerIndex> indices;
    indices.reserve(meshes.size());
    for (const TriMesh& m : meshes)
        indices.emplace_back(m, d, n);
    for (int i = 0; i < n; ++i)
    {
        // The half is an integer, so d = 25 cuts at 12, 37, 62. The sum is 64-bit because d * i
        // can pass the int range, and it is capped before narrowing.
        const std::int64_t z64 = static_cast<std::int64_t>(d / 2) + static_cast<std::int64_t>(d) * i;
        const int z = static_cast<int>(std::min<std::int64_t>(z64, INT32_MAX));
        LayerData& layer = out.layers[i];
        layer.models.resize(meshes.size());
        for (std::size_t k = 0; k < meshes.size(); ++k)
        {
            const TriMesh& mesh = meshes[k];
            layer.models[k].modelIndex = mesh.id;
            m_segments.clear();
            m_facetSegment.clear();
            // next() is called once per mesh and layer, which ties the index to the upward order
            // of this loop.
            intersectFacets(mesh.vertices, mesh.facets, indices[k].next(), z, m_segments, m_facetSegment);
            buildOutlines(mesh, layer.models[k]);
        }
        if (m_callback)
            m_callback(static_cast<int>(m_start + static_cast<std::int64_t>(m_end - m_start) * (i + 1) / n), m_user);
    }
}

// Uses no layer index, so heights may come in any order. The height is in the unit of the
// vertices.
void StlSlicer::sliceLayer(const std::vector<TriMesh>& meshes, int height, LayerData& layer)
{
    layer.models.resize(meshes.size());
    for (std::size_t k = 0; k < meshes.size(); ++k)
    {
        layer.models[k].modelIndex = meshes[k].id;
        m_segments.clear();
        m_facetSegment.clear();
        intersectFacets(meshes[k].vertices, meshes[k].facets, height, m_segments, m_facetSegment);
        buildOutlines(meshes[k], layer.models[k]);
    }
}

// Reads the segments its caller has just put in the members. emitRing counts points before its
// optimizePolygon call, so the result of that call is first checked by removeInvalidPath here. The
// last step runs after the union because merging can create new points.
void StlSlicer::buildOutlines(const TriMesh& mesh, ModelData& entry)
{
    entry.polygons.clear();
    generatePolygons(mesh.facets, m_segments, m_facetSegment, entry.polygons);
    Polygon::removeInvalidPath(entry.polygons, 3);
    // Overlapping shells merge and self-intersections resolve.
    Polygon::union_(entry.polygons, entry.polygons);
    Polygon::optimizePolygons(entry.polygons, 50, 10);
}

namespace
{

// Adds the cut of facet f, if the plane at height crosses it.
inline void cutFacet(const std::vector<Point3i>& vertices, const TriFacet& t, int f, int height,
                     std::vector<StlSlicer::Segment>& segments, std::unordered_map<int, int>& facetSegment)
{
    const Point3i& a = vertices[t.vertex[0]];
    const Point3i& b = vertices[t.vertex[1]];
    const Point3i& c = vertices[t.vertex[2]];
    // A vertex exactly at the height counts as above.
    const int above = (a.z >= height) | (b.z >= height) << 1 | (c.z >= height) << 2;
    // Bit 0 is a, bit 1 is b, bit 2 is c. With vertex heights 10, 50, 50 and a cut at 50 the value
    // is 6 and the facet is cut; 50, 50, 90 gives 7 and no cut. An edge lying in the plane thus
    // counts only for facets below it.
    if (above == 0 || above == 7)
        return;
    StlSlicer::Segment s;
    // The argument order puts `from` where the a-b-c winding passes from above to below and `to`
    // where it rises again. A neighbour wound the same way runs along the shared edge in the
    // opposite direction, so one facet's `to` is the other's `from`.
    switch (above)
    {
    case 1: StlSlicer::instrectFace(a, b, c, height, s); break; // A alone above
    case 2: StlSlicer::instrectFace(b, c, a, height, s); break; // B alone above
    case 4: StlSlicer::instrectFace(c, a, b, height, s); break; // C alone above
    case 6: StlSlicer::instrectFace(a, c, b, height, s); break; // A alone below
    case 5: StlSlicer::instrectFace(b, a, c, height, s); break; // B alone below
    default: StlSlicer::instrectFace(c, b, a, height, s); break; // C alone below
    }
    s.facet = f;
    facetSegment[f] = static_cast<int>(segments.size());
    segments.push_back(s);
}

} // namespace

void StlSlicer::intersectFacets(const std::vector<Point3i>& vertices, const std::vector<TriFacet>& facets, int height,
                                std::vector<Segment>& segments, std::unordered_map<int, int>& facetSegment)
{
    for (std::size_t f = 0; f < facets.size(); ++f)
        cutFacet(vertices, facets[f], static_cast<int>(f), height, segments, facetSegment);
}

// cutFacet tests each facet again, so a listed facet that the plane misses adds nothing. A facet
// listed twice would add two segments, with the map keeping the later one.
void StlSlicer::intersectFacets(const std::vector<Point3i>& vertices, const std::vector<TriFacet>& facets,
                                const std::vector<std::int32_t>& crossed, int height, std::vector<Segment>& segments,
                                std::unordered_map<int, int>& facetSegment)
{
    for (const std::int32_t f : crossed)
        cutFacet(vertices, facets[f], f, height, segments, facetSegment);
}

// first and second must lie on the same side of the plane, opposite lone: only first is compared
// to learn which end is lower.
void StlSlicer::instrectFace(const Point3i& lone, Point3i first, Point3i second, int height, Segment& out)
{
    const bool loneBelow = lone.z < first.z;
    const auto cut = [height, loneBelow](const Point3i& l, const Point3i& other) {
        const Point3i& lo = loneBelow ? l : other;
        const Point3i& hi = loneBelow ? other : l;
        const std::int64_t dz = static_cast<std::int64_t>(hi.z) - lo.z;
        const std::int64_t t = static_cast<std::int64_t>(height) - lo.z;
        if (dz == 0)
            return ClipperLib::IntPoint(lo.x, lo.y);
        // Starting at the lower end matters because the division truncates: over a run of 1000 and
        // a rise of 300, height 100 gives 333 from below, while counting back from the upper end
        // would give 1000 - 666 = 334.
        return ClipperLib::IntPoint(lo.x + (static_cast<std::int64_t>(hi.x) - lo.x) * t / dz,
                                    lo.y + (static_cast<std::int64_t>(hi.y) - lo.y) * t / dz);
    };
    out.from = cut(lone, first);
    out.to = cut(lone, second);
}

// Walks forward only: a start in the middle of an open outline leaves the part before it to a
// later chain, and connectUnclosedPaths can join the two.
void StlSlicer::generatePolygons(const std::vector<TriFacet>& facets, const std::vector<Segment>& segments,
                                 const std::unordered_map<int, int>& facetSegment, ClipperLib::Paths& out)
{
    std::vector<bool> visited(segments.size(), false);
    std::vector<std::vector<std::size_t>> openChains;
    for (std::size_t s = 0; s < segments.size(); ++s)
    {
        if (visited[s])
            continue;
        std::vector<std::size_t> chain{s};
        visited[s] = true;
        std::size_t cur = s;
        bool consumed = false;
        bool advanced = true;
        while (advanced && !consumed)
        {
            advanced = false;
            for (const std::int32_t neighbour : facets[segments[cur].facet].adjacent)
            {
                if (neighbour == TriFacet::noFacet)
                    continue;
                const auto found = facetSegment.find(neighbour);
                if (found == facetSegment.end())
                    continue;
                const auto t = static_cast<std::size_t>(found->second);
                if (!(segments[t].from == segments[cur].to))
                    continue;
                if (!visited[t])
                {
                    chain.push_back(t);
                    visited[t] = true;
                    cur = t;
                    advanced = true;
                    break;
                }
                // Reaching a visited segment closes the ring only if it is the chain's own start.
                // If the ring has too few points, the chain counts as open and is passed on.
                if (t == chain.front() && makePolygon(segments, chain, out))
                {
                    consumed = true;
                    break;
                }
            }
        }
        if (!consumed)
            openChains.push_back(std::move(chain));
    }
    connectUnclosedPaths(segments, openChains, out);
}

bool StlSlicer::makePolygon(const std::vector<Segment>& segments, const std::vector<std::size_t>& chain,
                            ClipperLib::Paths& out)
{
    ClipperLib::Path ring;
    ring.reserve(chain.size() + 1);
    ring.push_back(segments[chain.front()].from);
    for (const std::size_t s : chain)
        appendPoint(ring, segments[s].to);
    return emitRing(ring, out);
}

void StlSlicer::connectUnclosedPaths(const std::vector<Segment>& segments,
                                     std::vector<std::vector<std::size_t>>& openChains, ClipperLib::Paths& out)
{
    bool appended = false;
    const std::size_t n = openChains.size();
    // Exact joins go first so that a merely near chain cannot take the place of a matching one.
    // `taken` starts afresh for the second pass, which retries the chains that the first left
    // unclosed.
    for (const bool exact : {true, false})
    {
        const auto meets = [exact](const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b) {
            if (exact)
                return a == b;
            const std::int64_t dx = a.X - b.X;
            const std::int64_t dy = a.Y - b.Y;
            // The limit is 50 squared: a gap of 49 along one axis joins, while 30 by 40 gives
            // exactly 2500 and does not.
            return dx * dx + dy * dy < 2500;
        };
        std::vector<bool> taken(n, false);
        for (std::size_t i = 0; i < n; ++i)
        {
            if (openChains[i].empty() || taken[i])
                continue;
            taken[i] = true;
            std::deque<int> order{static_cast<int>(i)};
            ClipperLib::IntPoint head = chainStart(segments, openChains[i]);
            ClipperLib::IntPoint tail = chainEnd(segments, openChains[i]);
            bool closed = meets(head, tail);
            for (std::size_t j = i + 1; j < n && !closed; ++j)
            {
                const std::vector<std::size_t>& c = openChains[j];
                if (c.empty() || taken[j])
                    continue;
                const ClipperLib::IntPoint& start = chainStart(segments, c);
                const ClipperLib::IntPoint& end = chainEnd(segments, c);
                const int k = static_cast<int>(j);
                if (meets(end, head))
                {
                    order.push_front(k);
                    head = start;
                }
                else if (meets(start, head))
                {
                    // ~k can mark chain 0 as reversed, which a minus sign could not: ~0 is -1 and
                    // ~4 is -5.
                    order.push_front(~k);
                    head = end;
                }
                else if (meets(start, tail))
                {
                    order.push_back(k);
                    tail = end;
                }
                else if (meets(end, tail))
                {
                    order.push_back(~k);
                    tail = start;
                }
                else
                    continue;
                taken[j] = true;
                closed = meets(head, tail);
                j = i; // look again from the chain after i
            }
            if (closed && makePolygon(segments, openChains, order, out))
                appended = true;
        }
    }
    // Runs once after both passes and over all rings in out, including those the walk closed.
    if (appended)
    {
        PolyOrderFix fix;
        fix.fixPointOrder(out);
    }
}

// Chains are emptied only once the ring is accepted, so a failed exact try leaves them for the
// near pass.
bool StlSlicer::makePolygon(const std::vector<Segment>& segments, std::vector<std::vector<std::size_t>>& openChains,
                            const std::deque<int>& order, ClipperLib::Paths& out)
{
    ClipperLib::Path ring;
    const int first = order.front();
    const std::vector<std::size_t>& firstChain = openChains[first >= 0 ? first : ~first];
    ring.push_back(first >= 0 ? segments[firstChain.front()].from : segments[firstChain.back()].to);
    for (const int k : order)
    {
        const std::vector<std::size_t>& chain = openChains[k >= 0 ? k : ~k];
        // Just the far end of each segment is added, so a near join goes from the previous end
        // straight to the next chain's second point.
        if (k >= 0)
            for (const std::size_t s : chain)
                appendPoint(ring, segments[s].to);
        else
            for (auto s = chain.rbegin(); s != chain.rend(); ++s)
                appendPoint(ring, segments[*s].from);
    }
    if (!emitRing(ring, out))
        return false;
    for (const int k : order)
        openChains[k >= 0 ? k : ~k].clear();
    return true;
}

} // namespace support

/*
 * Turns the loose segments of a cut into closed polygons with 2D coordinates. Crossed triangles
 * are first paired over shared edges, and walking from neighbour to neighbour closes the rings of
 * a well-formed mesh. Open paths left by the walk are then joined end to end under growing
 * tolerances, and finally the corners are projected onto a common frame. Segments are connected by
 * their above-half vertices, while the below-half vertices are carried along in step. The
 * neighbour table is filled before the walk and released once linking is done.
 */
#include "Seg2Poly.h"

#include <algorithm>
#include <cstdlib>

namespace graph
{

namespace
{
using FaceSegs = std::unordered_map<std::int32_t, std::int32_t>;

std::uint64_t edgeKey(std::uint32_t from, std::uint32_t to)
{
    return (static_cast<std::uint64_t>(from) << 32) | to;
}

// The arithmetic wraps in 32 bits, which is harmless because the map compares full keys on a
// collision.
struct EdgeHash
{
    std::size_t operator()(std::uint64_t key) const
    {
        const std::uint32_t from = static_cast<std::uint32_t>(key >> 32);
        const std::uint32_t to = static_cast<std::uint32_t>(key);
        return static_cast<std::size_t>(to + from * 2147483587u);
    }
};

// Ends of an open path, as above-half vertices.
std::int32_t pathStart(const std::vector<cut_seg_t>& segs, const std::vector<std::int32_t>& path)
{
    // The path must not be empty; joinPass skips emptied paths before asking for their ends.
    return segs[static_cast<std::size_t>(path.front())].aboveStart;
}

std::int32_t pathEnd(const std::vector<cut_seg_t>& segs, const std::vector<std::int32_t>& path)
{
    return segs[static_cast<std::size_t>(path.back())].aboveEnd;
}

// Appends one corner unless the list already ends with it (zero-length segments add nothing).
void appendCorner(cut_poly_t& poly, std::int32_t aboveIdx, std::int32_t belowIdx)
{
    // Only the above vertex is compared, but both lists grow or stay together, so corner i names
    // the same corner in each half.
    if (!poly.aboveIdxs.empty() && poly.aboveIdxs.back() == aboveIdx)
        return;
    poly.aboveIdxs.push_back(aboveIdx);
    poly.belowIdxs.push_back(belowIdx);
}

// Fewer than three distinct corners enclose nothing.
bool keepPoly(cut_poly_t& poly, std::vector<cut_poly_t>& polys)
{
    // The closing corner repeats the first, so a triangle has four entries: 3, 5, 8, 3 is kept,
    // while 3, 5, 3 is dropped.
    if (poly.aboveIdxs.size() < 4)
        return false;
    polys.push_back(std::move(poly));
    return true;
}

// How close two path ends must be to join, per pass: the same vertex, then 0.001 mm, then 0.1 mm.
bool endsMatch(int pass, const cwmesh::Mesh& above, std::int32_t a, std::int32_t b)
{
    if (a == b)
        return true;
    if (pass == 0)
        return false;
    const cwmesh::Vector3 d =
        above.vertices[static_cast<std::size_t>(a)] - above.vertices[static_cast<std::size_t>(b)];
    const float squared = (d.x * d.x + d.y * d.y) + d.z * d.z;
    // The limits are squared distances: ends 0.05 mm apart give 0.0025, too far for pass 1 but
    // close enough for pass 2.
    return squared < (pass == 1 ? 0.000001f : 0.01f);
}
} // namespace

void Seg2Poly::genPolys(const cwmesh::Mesh& mesh, const cwmesh::Mesh& above, const cwmesh::Vector3& normal,
                        const cut_info_t& info, cut_poly_data_t& data)
{
    // The output is left untouched, its frame included.
    if (info.segs.empty())
        return;
    findAdjacents(mesh, info.faceSegs);
    std::vector<Path> paths;
    linkPolys(info.segs, paths, data.polys);
    linkUnclosedPaths(above, info.segs, paths, data.polys);
    // Assigning a fresh vector gives the memory back, which clear() would keep.
    m_adjacents = std::vector<std::array<std::int32_t, 3>>();
    genPoint2(above, normal, data);
}

// Only triangles with a segment can continue a walk, so only their edges are paired, and the
// neighbours are kept by segment: the neighbourhood costs what the section costs, not what the
// mesh costs.
void Seg2Poly::findAdjacents(const cwmesh::Mesh& mesh, const FaceSegs& faceSegs)
{
    std::vector<std::pair<std::int32_t, std::int32_t>> faces(faceSegs.begin(), faceSegs.end());
    // A hash map has no dependable order; sorting by triangle makes the pairing, and with it the
    // polygons, repeatable for the same mesh.
    std::sort(faces.begin(), faces.end());
    // Rows are indexed by segment number, so the segments of faceSegs must be numbered from 0
    // without gaps, one per triangle.
    m_adjacents.assign(faceSegs.size(), {-1, -1, -1});
    // Unmatched directed edges, each with the segments of the triangles waiting on it, longest
    // waiting first.
    std::unordered_map<std::uint64_t, std::vector<std::int32_t>, EdgeHash> open;
    open.reserve(3 * faces.size());
    for (const auto& [face, seg] : faces)
    {
        const std::uint32_t* idx = mesh.indices.data() + 3 * static_cast<std::size_t>(face);
        for (int k = 0; k < 3; ++k)
        {
            const std::uint32_t from = idx[k];
            const std::uint32_t to = idx[(k + 1) % 3];
            // Neighbours wound alike run along their shared edge in opposite directions. Triangle
            // 4, 5, 6 leaves 4 to 5 waiting, and triangle 5, 4, 7 finds it when it looks up the
            // reverse of its own 5 to 4. A neighbour wound the wrong way finds no match here, and
            // its path is left to the joining passes.
            const auto reverse = open.find(edgeKey(to, from));
            if (reverse != open.end())
            {
                markAdjacent(seg, reverse->second.front());
                reverse->second.erase(reverse->second.begin());
                // An emptied list must leave the map, or a later lookup would find it and take the
                // front of nothing.
                if (reverse->second.empty())
                    open.erase(reverse);
            }
            else
                open[edgeKey(from, to)].push_back(seg);
        }
    }
}

// Records the pair in both directions, each in the first free slot. Each of a triangle's three
// edges is matched at most once, so three slots are enough for one segment per triangle.
void Seg2Poly::markAdjacent(int a, int b)
{
    auto mark = [this](int f, int other)
    {
        auto& slots = m_adjacents[static_cast<std::size_t>(f)];
        for (std::int32_t& slot : slots)
        {
            if (slot == -1)
            {
                slot = other;
                return;
            }
        }
        slots[2] = other;
    };
    mark(a, b);
    mark(b, a);
}

// Walks forward from each unvisited segment until it returns to its start or finds no
// continuation. Segments 10 to 11, 11 to 12 and 12 to 10 close into the polygon 10, 11, 12, 10. A
// walk that begins in the middle of an open chain misses what lies before it; that piece becomes a
// path of its own and is joined later.
void Seg2Poly::linkPolys(const std::vector<cut_seg_t>& segs, std::vector<Path>& paths,
                         std::vector<cut_poly_t>& polys)
{
    std::vector<bool> visited(segs.size(), false);
    for (std::size_t s = 0; s < segs.size(); ++s)
    {
        if (visited[s])
            continue;
        Path path;
        std::int32_t cur = static_cast<std::int32_t>(s);
        while (cur >= 0)
        {
            path.push_back(cur);
            visited[static_cast<std::size_t>(cur)] = true;
            const cut_seg_t& seg = segs[static_cast<std::size_t>(cur)];
            std::int32_t next = -1;
            for (const std::int32_t a : m_adjacents[static_cast<std::size_t>(cur)])
            {
                // Being neighbours is not enough: the segment must also begin at the very vertex
                // where the current one ends.
                if (a < 0 || segs[static_cast<std::size_t>(a)].aboveStart != seg.aboveEnd)
                    continue;
                if (!visited[static_cast<std::size_t>(a)])
                {
                    next = a;
                    break;
                }
                // Back at the first segment the ring is complete. The cleared path tells the code
                // after the loop that nothing is left over; a ring with too few corners keeps its
                // path instead.
                if (a == static_cast<std::int32_t>(s) && makePoly(segs, path, polys))
                {
                    path.clear();
                    break;
                }
            }
            cur = next;
        }
        if (!path.empty())
            paths.push_back(std::move(path));
    }
}

// Takes the start of the first segment and then the end of each one. In a closed ring the last end
// is the first start, so the closing corner appears without extra work.
bool Seg2Poly::makePoly(const std::vector<cut_seg_t>& segs, const Path& path, std::vector<cut_poly_t>& polys)
{
    cut_poly_t poly;
    const cut_seg_t& first = segs[static_cast<std::size_t>(path.front())];
    poly.aboveIdxs.push_back(first.aboveStart);
    poly.belowIdxs.push_back(first.belowStart);
    for (const std::int32_t s : path)
        appendCorner(poly, segs[static_cast<std::size_t>(s)].aboveEnd,
                     segs[static_cast<std::size_t>(s)].belowEnd);
    return keepPoly(poly, polys);
}

void Seg2Poly::linkUnclosedPaths(const cwmesh::Mesh& above, const std::vector<cut_seg_t>& segs,
                                 std::vector<Path>& paths, std::vector<cut_poly_t>& polys)
{
    // The strictest pass goes first, so that exact joins are made before a tolerance can connect
    // ends that are merely close.
    for (int pass = 0; pass < 3 && !paths.empty(); ++pass)
        joinPass(pass, above, segs, paths, polys);
    // What no pass could close is dropped: those segments add nothing to the caps.
    paths.clear();
}

// Grows a chain from each free path by attaching later paths at either end, until head and tail
// meet or nothing fits. With paths 5 to 9, 9 to 3 and 5 to 3, the second goes behind the first and
// the third goes in front reversed, giving the chain -2, 0, 1 with both ends at 3.
void Seg2Poly::joinPass(int pass, const cwmesh::Mesh& above, const std::vector<cut_seg_t>& segs,
                        std::vector<Path>& paths, std::vector<cut_poly_t>& polys)
{
    const std::size_t count = paths.size();
    // Valid for one pass only: paths of a chain that did not close are free again under the next,
    // wider tolerance.
    std::vector<bool> used(count, false);
    auto match = [&](std::int32_t a, std::int32_t b) { return endsMatch(pass, above, a, b); };
    for (std::size_t i = 0; i < count; ++i)
    {
        if (paths[i].empty() || used[i])
            continue;
        Chain chain{static_cast<std::int32_t>(i)};
        std::int32_t head = pathStart(segs, paths[i]);
        std::int32_t tail = pathEnd(segs, paths[i]);
        std::size_t j = i + 1;
        while (!match(head, tail) && j < count)
        {
            if (paths[j].empty() || used[j])
            {
                ++j;
                continue;
            }
            // Since j is at least 1, the sign can carry the direction without ambiguity.
            const std::int32_t ref = static_cast<std::int32_t>(j);
            const std::int32_t s = pathStart(segs, paths[j]);
            const std::int32_t e = pathEnd(segs, paths[j]);
            if (match(e, head))
            {
                chain.push_front(ref);
                head = s;
            }
            else if (match(s, head))
            {
                chain.push_front(-ref);
                head = e;
            }
            else if (match(s, tail))
            {
                chain.push_back(ref);
                tail = e;
            }
            else if (match(e, tail))
            {
                chain.push_back(-ref);
                tail = s;
            }
            else
            {
                ++j;
                continue;
            }
            used[j] = true;
            // The chain has a new end, which may fit a path passed over before, so the search
            // starts again.
            j = i + 1;
        }
        if (match(head, tail))
            makePoly(segs, chain, paths, polys);
    }
}

bool Seg2Poly::makePoly(const std::vector<cut_seg_t>& segs, const Chain& chain, std::vector<Path>& paths,
                        std::vector<cut_poly_t>& polys)
{
    cut_poly_t poly;
    for (const std::int32_t entry : chain)
    {
        Path& path = paths[static_cast<std::size_t>(std::abs(entry))];
        // The seed is entry 0 of its chain and always forward.
        if (entry >= 0)
        {
            const cut_seg_t& first = segs[static_cast<std::size_t>(path.front())];
            // At a joint made by tolerance the two ends are different vertices, so both stay as
            // corners with a short edge between them.
            appendCorner(poly, first.aboveStart, first.belowStart);
            for (const std::int32_t s : path)
                appendCorner(poly, segs[static_cast<std::size_t>(s)].aboveEnd,
                             segs[static_cast<std::size_t>(s)].belowEnd);
        }
        else
        {
            // Backwards, the path begins at the end of its last segment and then takes the starts
            // in reverse order.
            const cut_seg_t& last = segs[static_cast<std::size_t>(path.back())];
            appendCorner(poly, last.aboveEnd, last.belowEnd);
            for (auto it = path.rbegin(); it != path.rend(); ++it)
                appendCorner(poly, segs[static_cast<std::size_t>(*it)].aboveStart,
                             segs[static_cast<std::size_t>(*it)].belowStart);
        }
        // An empty path counts as used up in later passes, even if the polygon is then rejected.
        path.clear();
    }
    // The closing edge bridges the gap the tolerance allowed.
    if (poly.aboveIdxs.front() != poly.aboveIdxs.back())
    {
        poly.aboveIdxs.push_back(poly.aboveIdxs.front());
        poly.belowIdxs.push_back(poly.belowIdxs.front());
    }
    return keepPoly(poly, polys);
}

// The first polygon sets one frame for all, so their coordinates can be compared. The x axis
// follows its first edge and the y axis is normal cross x: normal (0,0,1) and edge (1,0,0) give y
// (0,1,0).
bool Seg2Poly::getAxis(const cwmesh::Mesh& above, const cwmesh::Vector3& normal, cut_poly_data_t& data)
{
    if (data.polys.empty())
        return false;
    const auto& corners = data.polys.front().aboveIdxs;
    data.origin = above.vertices[static_cast<std::size_t>(corners[0])];
    data.xAxis = above.vertices[static_cast<std::size_t>(corners[1])] - data.origin;
    data.xAxis.normalise();
    data.yAxis = normal.crossProduct(data.xAxis);
    // Needed because the cut normal may have any length.
    data.yAxis.normalise();
    return true;
}

void Seg2Poly::genPoint2(const cwmesh::Mesh& above, const cwmesh::Vector3& normal, cut_poly_data_t& data)
{
    if (!getAxis(above, normal, data))
        return;
    for (cut_poly_t& poly : data.polys)
    {
        poly.points.clear();
        poly.points.reserve(poly.aboveIdxs.size());
        // The repeated closing corner is projected too, so points and vertex lists have equal
        // length.
        for (const std::int32_t idx : poly.aboveIdxs)
        {
            const cwmesh::Vector3& p = above.vertices[static_cast<std::size_t>(idx)];
            poly.points.emplace_back(getCoord(p, data.origin, data.xAxis),
                                     getCoord(p, data.origin, data.yAxis));
        }
    }
}

// Distance from the origin along the axis, computed in double so that the subtraction does not
// round to float: point (3,4,0), origin (1,1,0) and axis (0,1,0) give 3.
double Seg2Poly::getCoord(const cwmesh::Vector3& p, const cwmesh::Vector3& origin,
                          const cwmesh::Vector3& axis)
{
    const double x = (static_cast<double>(p.x) - origin.x) * axis.x;
    const double y = (static_cast<double>(p.y) - origin.y) * axis.y;
    const double z = (static_cast<double>(p.z) - origin.z) * axis.z;
    return z + (y + x);
}

} // namespace graph

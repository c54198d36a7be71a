/*
 * Closes the cut of both halves by triangulating each part of the section and appending the
 * triangles to the two meshes. For one part, the contour corners are gathered into flat arrays,
 * handed to the tessellator and returned as triangles of point numbers. Those numbers index the
 * paired above and below lists, so one triangulation serves both halves. Vertices the tessellator
 * adds must be numbered into these lists before slivers are flipped, and the flipping must precede
 * the appending. The arrays are members reused from part to part, so a part has to be appended
 * before the next is triangulated.
 */
#include "Poly2Tri.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace graph
{

namespace
{
// Lets positions serve as keys of the hash map. The axes carry different multipliers, so that
// swapping two coordinates usually changes the hash; the map still compares whole positions when
// hashes collide.
struct PositionHash
{
    std::size_t operator()(const cwmesh::Vector3& v) const
    {
        const std::int64_t h = static_cast<std::int64_t>(floatHashBits(v.x)) * 131 +
                               static_cast<std::int64_t>(floatHashBits(v.y)) * 31 + floatHashBits(v.z);
        return static_cast<std::size_t>(h);
    }
};

// Contour coordinates were widened from float, so narrowing them gives back the same values. A
// tessellator vertex narrowed the same way can then be found by its position.
cwmesh::Vector3 toFloat(const double* p)
{
    return {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
}
} // namespace

// Under the odd rule an area inside one contour is filled and an area inside two is not, so a hole
// stays open whichever way its contour runs.
Poly2Tri::Poly2Tri() : m_tri(cwmesh::GluPoly2Tri::oddWindingRule) {}

// Each part lists positions in data.polys, and its contours are tessellated together so that holes
// are seen with their outline.
void Poly2Tri::genTris(const cut_poly_data_t& data, const std::vector<std::vector<int>>& parts,
                       cwmesh::Mesh& above, cwmesh::Mesh& below)
{
    for (const std::vector<int>& part : parts)
    {
        triangulate(data.polys, part, above, below);
        insertIndexs(above, below);
    }
}

void Poly2Tri::triangulate(const std::vector<cut_poly_t>& polys, const std::vector<int>& part,
                           cwmesh::Mesh& above, cwmesh::Mesh& below)
{
    // Each polygon repeats its first corner at the end, and the repeat is left out. A square of 5
    // entries and a triangle of 4 give 4 + 3 = 7 points and contour ends 4 and 7. The subtraction
    // needs non-empty polygons.
    std::size_t count = 0;
    for (const int p : part)
        count += polys[static_cast<std::size_t>(p)].aboveIdxs.size() - 1;
    m_aboveIdxs.clear();
    m_belowIdxs.clear();
    m_tris.clear();
    m_aboveIdxs.reserve(count);
    m_belowIdxs.reserve(count);
    m_coords.reserve(3 * count);
    for (const int p : part)
    {
        const cut_poly_t& poly = polys[static_cast<std::size_t>(p)];
        for (std::size_t i = 0; i + 1 < poly.aboveIdxs.size(); ++i)
        {
            // A point's place in these two lists is its number in m_tris, so both must grow
            // together.
            m_aboveIdxs.push_back(poly.aboveIdxs[i]);
            m_belowIdxs.push_back(poly.belowIdxs[i]);
            const cwmesh::Vector3& v = above.vertices[static_cast<std::size_t>(poly.aboveIdxs[i])];
            m_coords.insert(m_coords.end(), {v.x, v.y, v.z});
        }
        m_contourEnds.push_back(static_cast<std::int32_t>(m_aboveIdxs.size()));
    }
    std::vector<double> newVexs;
    // A part the tessellator cannot handle gives fewer triangles; the half stays open there.
    m_tri.getIndex(m_coords.data(), static_cast<std::uint32_t>(count), m_contourEnds, newVexs, m_tris);
    if (!newVexs.empty())
        procNewVexs(above, below, newVexs);
    // Needs the final numbering, since it looks up positions through m_aboveIdxs.
    flipSlivers(above);
    // These two are emptied here rather than at the start, because the next part appends to them;
    // procNewVexs still reads the coordinates above.
    m_coords.clear();
    m_contourEnds.clear();
}

// The tessellator also reports a vertex where two contour points coincide; such a vertex is
// that point again. Any other is added to both halves once.
void Poly2Tri::procNewVexs(cwmesh::Mesh& above, cwmesh::Mesh& below, std::vector<double>& newVexs)
{
    const std::int32_t count = static_cast<std::int32_t>(m_aboveIdxs.size());
    std::unordered_map<cwmesh::Vector3, std::int32_t, PositionHash> numbers;
    numbers.reserve(static_cast<std::size_t>(count) + newVexs.size() / 3);
    // If contour points coincide, try_emplace keeps the lowest number for that position.
    for (std::int32_t i = 0; i < count; ++i)
        numbers.try_emplace(toFloat(m_coords.data() + 3 * static_cast<std::size_t>(i)), i);
    std::vector<std::int32_t> renumber;
    renumber.reserve(newVexs.size() / 3);
    for (std::size_t k = 0; k + 2 < newVexs.size(); k += 3)
    {
        const cwmesh::Vector3 p = toFloat(newVexs.data() + k);
        const auto found = numbers.find(p);
        if (found != numbers.end())
        {
            renumber.push_back(found->second);
            continue;
        }
        // With 8 contour points and two reported vertices, the first lying on point 3, renumber
        // becomes {3, 8}: triangle index 8 turns into 3, and 9 into 8.
        const std::int32_t number = static_cast<std::int32_t>(m_aboveIdxs.size());
        m_aboveIdxs.push_back(static_cast<std::int32_t>(above.vertices.size()));
        m_belowIdxs.push_back(static_cast<std::int32_t>(below.vertices.size()));
        above.vertices.push_back(p);
        below.vertices.push_back(p);
        numbers.emplace(p, number);
        renumber.push_back(number);
    }
    for (std::int32_t& t : m_tris)
    {
        if (t >= count)
            t = renumber[static_cast<std::size_t>(t - count)];
    }
}

namespace
{
// The direction is part of the key: 1 to 2 and 2 to 1 differ, which lets a triangle look up its
// neighbour by the reversed edge.
std::uint64_t edgeKey(std::int32_t from, std::int32_t to)
{
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(from)) << 32) |
           static_cast<std::uint32_t>(to);
}

// Rotates triangle t so that its longest edge runs from corner 0 to corner 1.
void leadWithLongestEdge(std::int32_t* t, const cwmesh::Mesh& above,
                         const std::vector<std::int32_t>& aboveIdxs)
{
    auto at = [&](int k)
    { return above.vertices[static_cast<std::size_t>(aboveIdxs[static_cast<std::size_t>(t[k])])]; };
    // Starting below zero lets even a zero-length edge take the lead, and the strict comparison
    // keeps the first of equal edges.
    float longest = -1.0f;
    int lead = 0;
    for (int k = 0; k < 3; ++k)
    {
        const float length = (at((k + 1) % 3) - at(k)).squaredLength();
        if (length > longest)
        {
            longest = length;
            lead = k;
        }
    }
    // A rotation keeps the winding and the directed edges, so the owner map stays valid.
    std::rotate(t, t + lead, t + 3);
}
} // namespace

// Outline corners in a straight line (the crossing point of a side's diagonal between the side's
// corners) may come back as a triangle without area, which has no normal. Flipping its longest
// edge with the triangle across it gives two proper triangles over the same area.
void Poly2Tri::flipSlivers(const cwmesh::Mesh& above)
{
    auto position = [&](std::int32_t point)
    { return above.vertices[static_cast<std::size_t>(m_aboveIdxs[static_cast<std::size_t>(point)])]; };
    auto flat = [&](const std::int32_t* t)
    {
        const cwmesh::Vector3 a = position(t[0]);
        return (position(t[1]) - a).crossProduct(position(t[2]) - a) == cwmesh::Vector3::zero;
    };
    std::unordered_map<std::uint64_t, std::size_t> owner;
    owner.reserve(m_tris.size());
    // Maps each directed edge to its triangle; the inner expression wraps within the triangle, so
    // k = 5 pairs with entry 3.
    for (std::size_t k = 0; k < m_tris.size(); ++k)
        owner[edgeKey(m_tris[k], m_tris[k - k % 3 + (k % 3 + 1) % 3])] = k / 3;
    for (std::size_t t = 0; t < m_tris.size() / 3; ++t)
    {
        std::int32_t* tri = m_tris.data() + 3 * t;
        if (!flat(tri))
            continue;
        leadWithLongestEdge(tri, above, m_aboveIdxs);
        // An edge without a neighbour lies on the outline, and there is nothing to flip with.
        const auto across = owner.find(edgeKey(tri[1], tri[0]));
        if (across == owner.end())
            continue;
        const std::size_t o = across->second;
        std::int32_t* other = m_tris.data() + 3 * o;
        const std::int32_t u = tri[0], v = tri[1], m = tri[2];
        const std::int32_t c = other[0] != u && other[0] != v
                                   ? other[0]
                                   : (other[1] != u && other[1] != v ? other[1] : other[2]);
        // With u (0,0), v (2,0), m (1,0) and c (1,-1), the flat triangle and its neighbour become
        // u-c-m and c-v-m, each of area 0.5 and wound like the neighbour.
        const std::int32_t first[3] = {u, c, m};
        const std::int32_t second[3] = {c, v, m};
        if (flat(first) || flat(second))
            continue;
        std::copy(first, first + 3, tri);
        std::copy(second, second + 3, other);
        // The edge between u and v is gone; the outer edges and the new one between c and m are
        // registered again, so later flips find the right triangle.
        owner.erase(edgeKey(u, v));
        owner.erase(edgeKey(v, u));
        for (const std::size_t k : {t, o})
            for (int e = 0; e < 3; ++e)
                owner[edgeKey(m_tris[3 * k + e], m_tris[3 * k + (e + 1) % 3])] = k;
    }
}

// Both halves get the same triangles: the below half as the tessellator wound them (along the
// cut normal, out of it), the above half reversed.
void Poly2Tri::insertIndexs(cwmesh::Mesh& above, cwmesh::Mesh& below)
{
    const std::size_t n = m_tris.size();
    const std::size_t belowStart = below.indices.size();
    const std::size_t aboveStart = above.indices.size();
    below.indices.resize(belowStart + n);
    above.indices.resize(aboveStart + n);
    for (std::size_t k = 0; k < n; ++k)
    {
        const std::size_t point = static_cast<std::size_t>(m_tris[k]);
        below.indices[belowStart + k] = static_cast<std::uint32_t>(m_belowIdxs[point]);
        // Filling from the back reverses the winding: points 0, 1, 2 are stored as 2, 1, 0.
        above.indices[aboveStart + n - 1 - k] = static_cast<std::uint32_t>(m_aboveIdxs[point]);
    }
}

} // namespace graph

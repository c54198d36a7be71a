/*
 * Builds a mesh from stacked contours by giving each layer its own slab of caps and walls. A layer
 * is cleaned, filed in a grid, turned by nesting and split into groups, and each group is
 * tessellated and extruded. The order matters: walls take their facing from the contours'
 * direction, and the grid refers to contours by index, so nothing may be added or removed after it
 * is built. Splitting empties the layer by moving its contours out.
 */
#include "SlcMesher.h"

#include "GluPoly2Tri.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace cwslicer
{

namespace
{

using Contour = std::vector<cwmesh::Vector2>;

// The shoelace sum, positive for a counter-clockwise contour: the square from 0,0 to 2,2 gives 8 *
// 0.5 = 4, and -4 the other way round. The products are taken in double to keep small areas from
// being lost in rounding.
double signedArea(const Contour& c)
{
    double area = 0.0;
    for (std::size_t i = 0, n = c.size(); i < n; ++i)
    {
        const cwmesh::Vector2& a = c[i];
        const cwmesh::Vector2& b = c[(i + 1) % n];
        area += double(a.x) * b.y - double(b.x) * a.y;
    }
    return area * 0.5;
}

// Counts the edges crossed by a ray from p towards greater x; an odd count is inside. Comparing
// with > at both ends counts a corner shared by two edges properly and skips level edges, so the
// division never meets a zero height. The contour's direction makes no difference.
bool contains(const Contour& c, const cwmesh::Vector2& p)
{
    bool inside = false;
    for (std::size_t i = 0, j = c.size() - 1; i < c.size(); j = i++)
    {
        if ((c[i].y > p.y) != (c[j].y > p.y) &&
            p.x < (c[j].x - c[i].x) * (p.y - c[i].y) / (c[j].y - c[i].y) + c[i].x)
            inside = !inside;
    }
    return inside;
}

// Drops the repeated closing point and contours too small to enclose anything.
std::vector<Contour> usableContours(const std::vector<Contour>& layer)
{
    std::vector<Contour> result;
    for (Contour c : layer)
    {
        if (c.size() > 1 && c.front().x == c.back().x && c.front().y == c.back().y)
            c.pop_back();
        // A contour that runs out and back along the same line has an area of 0 and is dropped
        // here, since it has no direction to orient.
        if (c.size() >= 3 && signedArea(c) != 0.0)
            result.push_back(std::move(c));
    }
    return result;
}

struct Bounds
{
    float minX, minY, maxX, maxY;

    bool holds(const cwmesh::Vector2& p) const { return p.x >= minX && p.x <= maxX && p.y >= minY && p.y <= maxY; }
};

// Needs at least one point, which usableContours() ensures.
Bounds boundsOf(const Contour& c)
{
    Bounds b{c.front().x, c.front().y, c.front().x, c.front().y};
    for (const cwmesh::Vector2& p : c)
        b = {std::min(b.minX, p.x), std::min(b.minY, p.y), std::max(b.maxX, p.x), std::max(b.maxY, p.y)};
    return b;
}

// A layer may hold tens of thousands of separate contours: each is filed under the cells of a
// grid that its bounds cover, so a point is tested only against contours whose bounds hold it.
class ContourGrid
{
public:
    explicit ContourGrid(const std::vector<Contour>& contours)
    {
        m_bounds.reserve(contours.size());
        for (const Contour& c : contours)
            m_bounds.push_back(boundsOf(c));
        // There must be at least one contour; meshFromContours() skips empty layers before it
        // builds a grid.
        m_all = m_bounds.front();
        for (const Bounds& b : m_bounds)
            m_all = {std::min(m_all.minX, b.minX), std::min(m_all.minY, b.minY), std::max(m_all.maxX, b.maxX),
                     std::max(m_all.maxY, b.maxY)};
        // The side is the root of the count, rounded up, so there are about as many cells as
        // contours: 10 contours get 4 by 4.
        m_side = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(contours.size()))));
        m_cells.resize(m_side * m_side);
        for (std::size_t i = 0; i < m_bounds.size(); ++i)
        {
            const Bounds& b = m_bounds[i];
            for (std::size_t y = cell(b.minY, m_all.minY, m_all.maxY); y <= cell(b.maxY, m_all.minY, m_all.maxY); ++y)
                for (std::size_t x = cell(b.minX, m_all.minX, m_all.maxX); x <= cell(b.maxX, m_all.minX, m_all.maxX);
                     ++x)
                    m_cells[y * m_side + x].push_back(static_cast<std::uint32_t>(i));
        }
    }

    // Calls visit(j) for every contour j whose bounds meet those of contour i (i itself included,
    // some more than once).
    template <typename Visit> void forEachOverlapping(std::size_t i, Visit&& visit) const
    {
        const Bounds& b = m_bounds[i];
        for (std::size_t y = cell(b.minY, m_all.minY, m_all.maxY); y <= cell(b.maxY, m_all.minY, m_all.maxY); ++y)
            for (std::size_t x = cell(b.minX, m_all.minX, m_all.maxX); x <= cell(b.maxX, m_all.minX, m_all.maxX); ++x)
                for (std::uint32_t j : m_cells[y * m_side + x])
                {
                    // Sharing a cell does not mean the bounds meet, so they are compared; bounds
                    // that touch count as meeting.
                    const Bounds& o = m_bounds[j];
                    if (o.minX <= b.maxX && b.minX <= o.maxX && o.minY <= b.maxY && b.minY <= o.maxY)
                        visit(j);
                }
    }

    // Calls visit(j) for every contour whose bounds hold p.
    template <typename Visit> void forEachAround(const cwmesh::Vector2& p, Visit&& visit) const
    {
        // One cell is enough: cell() never decreases as the coordinate grows, so bounds that hold
        // p are filed under p's cell too. A contour stands once in a cell, so it is visited at
        // most once, which the depth count in orientByNesting() needs.
        const std::size_t x = cell(p.x, m_all.minX, m_all.maxX);
        const std::size_t y = cell(p.y, m_all.minY, m_all.maxY);
        for (std::uint32_t j : m_cells[y * m_side + x])
            if (m_bounds[j].holds(p))
                visit(j);
    }

private:
    // Maps a coordinate between lo and hi to 0..m_side - 1. With 0 to 10 and a side of 4, 5 falls
    // in cell 2, while 10 would give 4 and is held to 3. Filing and looking up must both go
    // through here to agree.
    std::size_t cell(float v, float lo, float hi) const
    {
        if (!(hi > lo))
            return 0;
        const double k = std::floor((double(v) - lo) / (double(hi) - lo) * double(m_side));
        if (!(k > 0.0)) // NaN too
            return 0;
        return static_cast<std::size_t>(std::min(k, double(m_side - 1)));
    }

    std::vector<Bounds> m_bounds;
    Bounds m_all{};
    std::size_t m_side = 1;
    std::vector<std::vector<std::uint32_t>> m_cells;
};

// Outer contours counter-clockwise, holes clockwise, by how deeply each one is nested.
void orientByNesting(std::vector<Contour>& contours, const ContourGrid& grid)
{
    std::vector<bool> reverse(contours.size());
    for (std::size_t i = 0; i < contours.size(); ++i)
    {
        // The depth is the number of other contours round this one's first point: an outline has 0
        // and runs counter-clockwise, a hole in it 1 and runs clockwise, an island in the hole 2
        // and runs counter-clockwise again. One point stands for the whole contour, which holds as
        // long as contours do not cross.
        int depth = 0;
        grid.forEachAround(contours[i].front(), [&](std::size_t j) {
            if (j != i && contains(contours[j], contours[i].front()))
                ++depth;
        });
        const bool wantCcw = depth % 2 == 0;
        reverse[i] = (signedArea(contours[i]) > 0.0) != wantCcw;
    }
    for (std::size_t i = 0; i < contours.size(); ++i)
        if (reverse[i])
            std::reverse(contours[i].begin(), contours[i].end());
}

// Follows the parents to the group's root, pointing each visited entry at its grandparent on the
// way, so later searches are shorter.
std::size_t findRoot(std::vector<std::size_t>& parent, std::size_t i)
{
    while (parent[i] != i)
        i = parent[i] = parent[parent[i]];
    return i;
}

// Contours whose bounds overlap, directly or through others, in one group each. Groups lie
// apart, so tessellating each on its own gives the caps of the whole layer at a fraction of
// the cost: the tessellator's sweep slows down with every contour it carries along.
std::vector<std::vector<Contour>> separateGroups(std::vector<Contour>& contours, const ContourGrid& grid)
{
    std::vector<std::size_t> parent(contours.size());
    for (std::size_t i = 0; i < parent.size(); ++i)
        parent[i] = i;
    // Joins the roots rather than the contours themselves, so whole groups merge. Repeated visits
    // and i meeting itself change nothing.
    for (std::size_t i = 0; i < contours.size(); ++i)
        grid.forEachOverlapping(i, [&](std::size_t j) { parent[findRoot(parent, j)] = findRoot(parent, i); });
    std::vector<std::size_t> groupOf(contours.size(), SIZE_MAX);
    std::vector<std::vector<Contour>> groups;
    for (std::size_t i = 0; i < contours.size(); ++i)
    {
        // A reference into groupOf, not into groups, so it stays valid when groups grows. SIZE_MAX
        // marks a root that has no group yet.
        std::size_t& group = groupOf[findRoot(parent, i)];
        if (group == SIZE_MAX)
        {
            group = groups.size();
            groups.emplace_back();
        }
        groups[group].push_back(std::move(contours[i]));
    }
    return groups;
}

// Appends slabs to a mesh it does not own, which must outlive it. Each slab brings its own
// vertices; slabs that touch share none.
class SlabBuilder
{
public:
    explicit SlabBuilder(cwmesh::Mesh& mesh) : m_mesh(mesh) {}

    bool addSlab(const std::vector<Contour>& contours, float z0, float z1)
    {
        std::vector<double> coords;
        std::vector<std::int32_t> ends;
        for (const Contour& c : contours)
        {
            for (const cwmesh::Vector2& p : c)
            {
                coords.push_back(p.x);
                coords.push_back(p.y);
                coords.push_back(0.0);
            }
            // Ends are running point counts, not sizes: contours of 4 and 3 points give 4 and 7.
            ends.push_back(static_cast<std::int32_t>(coords.size() / 3));
        }
        std::vector<double> extra;
        std::vector<std::int32_t> triangles;
        cwmesh::GluPoly2Tri tessellator;
        // Anything but 0 from the tessellator is a failure. The mesh has not been touched for this
        // slab yet, but earlier slabs stay in it.
        if (tessellator.getIndex(coords.data(), static_cast<std::uint32_t>(coords.size() / 3), ends, extra,
                                 triangles))
            return false;
        // Points the tessellator added go after the contours' own, whose indices therefore still
        // hold for the walls.
        coords.insert(coords.end(), extra.begin(), extra.end());

        // Both rings hold the same points in the same order, so an index offset by bottom or top
        // names the same spot at either height.
        const std::uint32_t bottom = addRing(coords, z0);
        const std::uint32_t top = addRing(coords, z1);
        addCaps(coords, triangles, bottom, top);
        addWalls(contours, bottom, top);
        return true;
    }

private:
    std::uint32_t addRing(const std::vector<double>& coords, float z)
    {
        const auto first = static_cast<std::uint32_t>(m_mesh.vertices.size());
        for (std::size_t i = 0; i + 2 < coords.size(); i += 3)
            m_mesh.vertices.emplace_back(static_cast<float>(coords[i]), static_cast<float>(coords[i + 1]), z);
        return first;
    }

    void addTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c)
    {
        m_mesh.indices.insert(m_mesh.indices.end(), {a, b, c});
    }

    // The tessellator's winding is not promised, so each cap triangle is turned to face out.
    void addCaps(const std::vector<double>& coords, const std::vector<std::int32_t>& triangles, std::uint32_t bottom,
                 std::uint32_t top)
    {
        for (std::size_t t = 0; t + 2 < triangles.size(); t += 3)
        {
            auto a = static_cast<std::uint32_t>(triangles[t]);
            auto b = static_cast<std::uint32_t>(triangles[t + 1]);
            auto c = static_cast<std::uint32_t>(triangles[t + 2]);
            // Twice the triangle's signed area seen from above; a triangle of no area has no
            // facing and is left out.
            const double cross = (coords[3 * b] - coords[3 * a]) * (coords[3 * c + 1] - coords[3 * a + 1]) -
                                 (coords[3 * b + 1] - coords[3 * a + 1]) * (coords[3 * c] - coords[3 * a]);
            if (cross == 0.0)
                continue;
            if (cross < 0.0)
                std::swap(b, c);
            // Counter-clockwise from above faces up for the top; the bottom takes the same
            // triangle in reverse and faces down.
            addTriangle(top + a, top + b, top + c);
            addTriangle(bottom + a, bottom + c, bottom + b);
        }
    }

    // Two triangles for each edge, the last edge leading back to the first point.
    // Counter-clockwise outlines get walls facing outwards, clockwise holes get walls facing into
    // the hole. The contours must come in the order in which addSlab() listed their points, since
    // start counts through them.
    void addWalls(const std::vector<Contour>& contours, std::uint32_t bottom, std::uint32_t top)
    {
        std::uint32_t start = 0;
        for (const Contour& c : contours)
        {
            const auto n = static_cast<std::uint32_t>(c.size());
            for (std::uint32_t i = 0; i < n; ++i)
            {
                const std::uint32_t a = start + i;
                const std::uint32_t b = start + (i + 1) % n;
                addTriangle(bottom + a, bottom + b, top + b);
                addTriangle(bottom + a, top + b, top + a);
            }
            start += n;
        }
    }

    cwmesh::Mesh& m_mesh;
};

} // namespace

// On false the mesh keeps the slabs made so far, without normals or bounding box, so callers
// should not use it. Contours that yield no slab at all still return true with an empty mesh.
bool meshFromContours(const cwmesh::slc_data_t& contours, cwmesh::Mesh& mesh)
{
    mesh.clear();
    SlabBuilder builder(mesh);
    for (std::size_t k = 0; k < contours.layers.size(); ++k)
    {
        std::vector<Contour> layer = usableContours(contours.layers[k]);
        if (layer.empty())
            continue;
        const ContourGrid grid(layer);
        orientByNesting(layer, grid);
        // The height comes from the layer's index instead of a running sum, so skipped layers
        // leave their gap and rounding does not pile up: from 0 with layers of 0.1, layer 5 starts
        // at 0.5.
        const float z0 = contours.minZ + static_cast<float>(k) * contours.layerThickness;
        for (const std::vector<Contour>& group : separateGroups(layer, grid))
        {
            if (!builder.addSlab(group, z0, z0 + contours.layerThickness))
                return false;
        }
    }
    mesh.generateNormal();
    mesh.updateBoundingBox();
    return true;
}

} // namespace cwslicer

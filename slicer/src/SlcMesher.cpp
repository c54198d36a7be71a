#include "SlcMesher.h"

#include "GluPoly2Tri.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace cwslicer
{

namespace
{

using Contour = std::vector<cwmesh::Vector2>;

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
        if (c.size() >= 3 && signedArea(c) != 0.0)
            result.push_back(std::move(c));
    }
    return result;
}

// Outer contours counter-clockwise, holes clockwise, by how deeply each one is nested.
void orientByNesting(std::vector<Contour>& contours)
{
    std::vector<bool> reverse(contours.size());
    for (std::size_t i = 0; i < contours.size(); ++i)
    {
        int depth = 0;
        for (std::size_t j = 0; j < contours.size(); ++j)
            if (j != i && contains(contours[j], contours[i].front()))
                ++depth;
        const bool wantCcw = depth % 2 == 0;
        reverse[i] = (signedArea(contours[i]) > 0.0) != wantCcw;
    }
    for (std::size_t i = 0; i < contours.size(); ++i)
        if (reverse[i])
            std::reverse(contours[i].begin(), contours[i].end());
}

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
            ends.push_back(static_cast<std::int32_t>(coords.size() / 3));
        }
        std::vector<double> extra;
        std::vector<std::int32_t> triangles;
        cwmesh::GluPoly2Tri tessellator;
        if (tessellator.getIndex(coords.data(), static_cast<std::uint32_t>(coords.size() / 3), ends, extra,
                                 triangles))
            return false;
        coords.insert(coords.end(), extra.begin(), extra.end());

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
            const double cross = (coords[3 * b] - coords[3 * a]) * (coords[3 * c + 1] - coords[3 * a + 1]) -
                                 (coords[3 * b + 1] - coords[3 * a + 1]) * (coords[3 * c] - coords[3 * a]);
            if (cross == 0.0)
                continue;
            if (cross < 0.0)
                std::swap(b, c);
            addTriangle(top + a, top + b, top + c);
            addTriangle(bottom + a, bottom + c, bottom + b);
        }
    }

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

bool meshFromContours(const cwmesh::slc_data_t& contours, cwmesh::Mesh& mesh)
{
    mesh.clear();
    SlabBuilder builder(mesh);
    for (std::size_t k = 0; k < contours.layers.size(); ++k)
    {
        std::vector<Contour> layer = usableContours(contours.layers[k]);
        if (layer.empty())
            continue;
        orientByNesting(layer);
        const float z0 = contours.minZ + static_cast<float>(k) * contours.layerThickness;
        if (!builder.addSlab(layer, z0, z0 + contours.layerThickness))
            return false;
    }
    mesh.generateNormal();
    mesh.updateBoundingBox();
    return true;
}

} // namespace cwslicer

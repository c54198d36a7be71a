#include "PlaneSplit.h"

#include "HugePageResource.h"
#include "MeshIO.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace graph
{

namespace
{
// Always evaluated from the below end n towards the above end s, so the two triangles that
// share an edge get the same bits and weld. An above end on the plane is its own crossing point:
// the formula would land up to an ulp beside it and leave a sliver on both halves.
cwmesh::Vector3 crossing(const cwmesh::Vector3& n, const cwmesh::Vector3& s, float dn, float ds)
{
    if (ds == 0.0f)
        return s;
    const float t = dn / (dn - ds);
    return n + (s - n) * t;
}

} // namespace

PlaneSplit::PlaneSplit()
    : m_pool(std::size_t(1) << 20, HugePageResource::instance()), m_aboveVexs(&m_pool), m_belowVexs(&m_pool)
{
}

void PlaneSplit::splitMesh(const cwmesh::Mesh& mesh, const cwmesh::Vector3& point,
                           const cwmesh::Vector3& normal, cwmesh::Mesh& above, cwmesh::Mesh& below,
                           cut_info_t& info)
{
    m_info = &info;
    m_source = &mesh.vertices;
    cwmesh::reserveLarge(m_aboveFromSource, mesh.vertices.size());
    cwmesh::reserveLarge(m_belowFromSource, mesh.vertices.size());
    m_aboveFromSource.assign(mesh.vertices.size(), -1);
    m_belowFromSource.assign(mesh.vertices.size(), -1);
    m_aboveIdxs.clear();
    m_belowIdxs.clear();
    getProjections(mesh, point, normal);
    intersectFaces(mesh);
    above.indices.swap(m_aboveIdxs);
    below.indices.swap(m_belowIdxs);
    getVertexs(m_aboveVexs, above);
    getVertexs(m_belowVexs, below);
    m_aboveIdxs = std::vector<std::uint32_t>();
    m_belowIdxs = std::vector<std::uint32_t>();
    m_info = nullptr;
    m_source = nullptr;
    clear();
}

void PlaneSplit::getProjections(const cwmesh::Mesh& mesh, const cwmesh::Vector3& point,
                                const cwmesh::Vector3& normal)
{
    cwmesh::reserveLarge(m_projs, mesh.vertices.size());
    float reach = std::max({std::fabs(point.x), std::fabs(point.y), std::fabs(point.z)});
    for (const cwmesh::Vector3& v : mesh.vertices)
    {
        const cwmesh::Vector3 r = v - point;
        m_projs.push_back((r.x * normal.x + r.y * normal.y) + r.z * normal.z);
        reach = std::max({reach, std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
    }
    // A distance within a few float steps of the coordinates is rounding noise: such a corner is
    // taken as on the plane. Otherwise a corner a hair off the plane leaves clusters of section
    // points a hair apart and cap and side triangles without area (and without a normal).
    const float noise = 1e-6f * reach * (std::fabs(normal.x) + std::fabs(normal.y) + std::fabs(normal.z));
    for (float& d : m_projs)
    {
        if (std::fabs(d) <= noise)
            d = 0.0f;
    }
}

void PlaneSplit::intersectFaces(const cwmesh::Mesh& mesh)
{
    const std::size_t count = mesh.indices.size() / 3;
    reserveSides(mesh);
    for (std::size_t t = 0; t < count; ++t)
    {
        const std::uint32_t* idx = mesh.indices.data() + 3 * t;
        const cwmesh::Vector3* c[3] = {&mesh.vertices[idx[0]], &mesh.vertices[idx[1]],
                                       &mesh.vertices[idx[2]]};
        const float d[3] = {m_projs[idx[0]], m_projs[idx[1]], m_projs[idx[2]]};
        const bool up[3] = {d[0] >= 0.0f, d[1] >= 0.0f, d[2] >= 0.0f};
        if (up[0] && up[1] && up[2])
        {
            addFace(m_aboveIdxs, m_aboveVexs, *c[0], *c[1], *c[2]);
            continue;
        }
        if (!up[0] && !up[1] && !up[2])
        {
            addFace(m_belowIdxs, m_belowVexs, *c[0], *c[1], *c[2]);
            continue;
        }
        // The lone corner leads; the other two follow in winding order when it is above and
        // reversed when it is below, which the pieces undo again.
        const int lone = up[1] == up[2] ? 0 : (up[0] == up[2] ? 1 : 2);
        const int next = (lone + 1) % 3;
        const int prev = (lone + 2) % 3;
        const int q = up[lone] ? next : prev;
        const int r = up[lone] ? prev : next;
        intersectFace(*c[lone], *c[q], *c[r], d[lone], d[q], d[r], static_cast<int>(t));
    }
}

// Sizes both sides before they are filled: growing a million-triangle list, or rehashing its
// position map, costs more than counting first.
void PlaneSplit::reserveSides(const cwmesh::Mesh& mesh)
{
    std::size_t aboveCorners = 0;
    for (const float d : m_projs)
        aboveCorners += d >= 0.0f ? 1 : 0;
    std::size_t aboveTris = 0;
    std::size_t crossed = 0;
    for (std::size_t k = 0; k + 2 < mesh.indices.size(); k += 3)
    {
        const int ups = (m_projs[mesh.indices[k]] >= 0.0f) + (m_projs[mesh.indices[k + 1]] >= 0.0f) +
                        (m_projs[mesh.indices[k + 2]] >= 0.0f);
        aboveTris += ups == 3 ? 1 : (ups == 2 ? 2 : (ups == 1 ? 1 : 0));
        crossed += ups == 1 || ups == 2 ? 1 : 0;
    }
    const std::size_t belowTris = mesh.indices.size() / 3 - aboveTris + crossed;
    // Each crossed triangle adds at most two crossing points to each side.
    m_aboveVexs.reserve(aboveCorners + 2 * crossed);
    m_belowVexs.reserve(mesh.vertices.size() - aboveCorners + 2 * crossed);
    cwmesh::reserveLarge(m_aboveIdxs, 3 * aboveTris);
    cwmesh::reserveLarge(m_belowIdxs, 3 * belowTris);
}

void PlaneSplit::intersectFace(const cwmesh::Vector3& p, const cwmesh::Vector3& q, const cwmesh::Vector3& r,
                               float dp, float dq, float dr, int face)
{
    cut_seg_t seg;
    seg.face = face;
    if (dp < 0.0f)
    {
        const cwmesh::Vector3 m1 = crossing(p, q, dp, dq);
        const cwmesh::Vector3 m2 = crossing(p, r, dp, dr);
        addFace(m_belowIdxs, m_belowVexs, p, m2, m1, seg.belowEnd, seg.belowStart);
        addFace(m_aboveIdxs, m_aboveVexs, q, m1, m2, seg.aboveStart, seg.aboveEnd);
        addFace(m_aboveIdxs, m_aboveVexs, m2, r, q);
    }
    else
    {
        const cwmesh::Vector3 m1 = crossing(q, p, dq, dp);
        const cwmesh::Vector3 m2 = crossing(r, p, dr, dp);
        addFace(m_aboveIdxs, m_aboveVexs, p, m1, m2, seg.aboveStart, seg.aboveEnd);
        addFace(m_belowIdxs, m_belowVexs, r, m2, m1, seg.belowEnd, seg.belowStart);
        addFace(m_belowIdxs, m_belowVexs, m1, q, r);
    }
    m_info->faceSegs.emplace(face, static_cast<std::int32_t>(m_info->segs.size()));
    m_info->segs.push_back(seg);
}

void PlaneSplit::addFace(std::vector<std::uint32_t>& indices, CutVertexMap& vertices,
                         const cwmesh::Vector3& a, const cwmesh::Vector3& b, const cwmesh::Vector3& c)
{
    std::int32_t bIndex = 0;
    std::int32_t cIndex = 0;
    addFace(indices, vertices, a, b, c, bIndex, cIndex);
}

void PlaneSplit::addFace(std::vector<std::uint32_t>& indices, CutVertexMap& vertices,
                         const cwmesh::Vector3& a, const cwmesh::Vector3& b, const cwmesh::Vector3& c,
                         std::int32_t& bIndex, std::int32_t& cIndex)
{
    const std::int32_t ia = vertexIndex(vertices, a);
    const std::int32_t ib = vertexIndex(vertices, b);
    const std::int32_t ic = vertexIndex(vertices, c);
    bIndex = ib;
    cIndex = ic;
    // A triangle with two equal corners has no area; its vertices stay, unused.
    if (ia == ib || ib == ic || ia == ic)
        return;
    indices.insert(indices.end(), {static_cast<std::uint32_t>(ia), static_cast<std::uint32_t>(ib),
                                   static_cast<std::uint32_t>(ic)});
}

// Source corners are welded by position once and then found by their index: a corner serves
// about six triangles, and the position map is the costly part of the split.
std::int32_t PlaneSplit::vertexIndex(CutVertexMap& vertices, const cwmesh::Vector3& p)
{
    std::int32_t* known = nullptr;
    const cwmesh::Vector3* first = m_source->data();
    const std::less<const cwmesh::Vector3*> before;
    if (!before(&p, first) && before(&p, first + m_source->size()))
    {
        auto& fromSource = &vertices == &m_aboveVexs ? m_aboveFromSource : m_belowFromSource;
        known = &fromSource[static_cast<std::size_t>(&p - first)];
        if (*known >= 0)
            return *known;
    }
    const std::int32_t index =
        vertices.try_emplace(p, static_cast<std::int32_t>(vertices.size())).first->second;
    if (known)
        *known = index;
    return index;
}

void PlaneSplit::getVertexs(const CutVertexMap& vertices, cwmesh::Mesh& out)
{
    cwmesh::reserveLarge(out.vertices, vertices.size());
    out.vertices.resize(vertices.size());
    for (const auto& entry : vertices)
        out.vertices[static_cast<std::size_t>(entry.second)] = entry.first;
}

void PlaneSplit::clear()
{
    m_projs = std::vector<float>();
    CutVertexMap(&m_pool).swap(m_aboveVexs);
    CutVertexMap(&m_pool).swap(m_belowVexs);
    m_pool.release();
    m_aboveFromSource = std::vector<std::int32_t>();
    m_belowFromSource = std::vector<std::int32_t>();
}

} // namespace graph

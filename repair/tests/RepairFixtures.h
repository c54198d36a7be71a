#pragma once

#include "core/ModelRepairData.h"
#include "core/RepairFlags.h"
#include "core/_s_mesh_data.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <ostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace repairtest {

using cwrepair::Vector3;

struct Mesh
{
    std::vector<Vector3> points;
    std::vector<std::array<uint32_t, 3>> triangles;

    uint32_t add(const Vector3& p)
    {
        points.push_back(p);
        return static_cast<uint32_t>(points.size() - 1);
    }
    void tri(uint32_t a, uint32_t b, uint32_t c) { triangles.push_back({a, b, c}); }

    cwrepair::_s_mesh_data data() const
    {
        cwrepair::_s_mesh_data d;
        for (const Vector3& p : points)
            d.vertices.insert(d.vertices.end(), {p.x, p.y, p.z});
        for (const auto& t : triangles) {
            d.indices.insert(d.indices.end(), t.begin(), t.end());
            d.normals.insert(d.normals.end(), {0, 0, 0});
        }
        return d;
    }
    std::unique_ptr<cwrepair::ModelRepairData> build() const
    {
        return std::make_unique<cwrepair::ModelRepairData>(data());
    }
};

// Unit cube, outward windings, 8 vertices and 12 triangles.
inline Mesh cube(const Vector3& at = Vector3(0, 0, 0), float size = 1.0f)
{
    Mesh m;
    for (int i = 0; i < 8; ++i)
        m.add(at + Vector3(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)) * size);
    const uint32_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads) {
        m.tri(q[0], q[1], q[2]);
        m.tri(q[0], q[2], q[3]);
    }
    return m;
}

inline Mesh tetrahedron(const Vector3& at = Vector3(0, 0, 0))
{
    Mesh m;
    m.add(at);
    m.add(at + Vector3(1, 0, 0));
    m.add(at + Vector3(0, 1, 0));
    m.add(at + Vector3(0, 0, 1));
    m.tri(0, 2, 1);
    m.tri(0, 1, 3);
    m.tri(0, 3, 2);
    m.tri(1, 2, 3);
    return m;
}

// A box from low, size apart along each axis, outward windings: 12 triangles, the
// first two its floor, then its top, its sides at low y, high y, low x and high x.
inline Mesh block(const Vector3& low, const Vector3& size)
{
    Mesh m = cube();
    for (Vector3& p : m.points)
        p = low + Vector3(p.x * size.x, p.y * size.y, p.z * size.z);
    return m;
}

// A pyramid on a square base at height at.z, outward windings: 6 triangles.
inline Mesh pyramid(const Vector3& at, float base, float height)
{
    Mesh m;
    for (int i = 0; i < 4; ++i)
        m.add(at + Vector3(float(i & 1) * base, float(i >> 1) * base, 0));
    const uint32_t apex = m.add(at + Vector3(base / 2, base / 2, height));
    m.tri(0, 2, 3);
    m.tri(0, 3, 1);
    m.tri(0, 1, apex);
    m.tri(1, 3, apex);
    m.tri(3, 2, apex);
    m.tri(2, 0, apex);
    return m;
}

// A gusset: a right triangle of legs length (along x) and height (along z), drawn
// depth along y, outward windings: 8 triangles.
inline Mesh wedge(const Vector3& at, float length, float height, float depth)
{
    Mesh m;
    for (float y : {0.0f, depth}) {
        m.add(at + Vector3(0, y, 0));
        m.add(at + Vector3(length, y, 0));
        m.add(at + Vector3(0, y, height));
    }
    const uint32_t faces[8][3] = {{0, 1, 2}, {3, 5, 4}, {0, 3, 4}, {0, 4, 1}, {0, 2, 5}, {0, 5, 3}, {1, 4, 5}, {1, 5, 2}};
    for (const auto& f : faces)
        m.tri(f[0], f[1], f[2]);
    return m;
}

// Appends the other mesh with its vertex numbers shifted.
inline void append(Mesh& into, const Mesh& other)
{
    const uint32_t base = static_cast<uint32_t>(into.points.size());
    into.points.insert(into.points.end(), other.points.begin(), other.points.end());
    for (const auto& t : other.triangles)
        into.tri(t[0] + base, t[1] + base, t[2] + base);
}

// Strip of n connected, consistently wound triangles on vertices i, i+1, i+2.
inline Mesh strip(int n, float y = 0.0f)
{
    Mesh m;
    for (int i = 0; i < n + 2; ++i)
        m.add(Vector3(float(i / 2), y + float(i % 2), 0));
    for (int i = 0; i < n; ++i) {
        if (i % 2 == 0)
            m.tri(i, i + 1, i + 2);
        else
            m.tri(i + 1, i, i + 2);
    }
    return m;
}

// Flat unit square of two triangles sharing the diagonal 0-2.
inline Mesh flatSquare()
{
    Mesh m;
    m.add({0, 0, 0});
    m.add({1, 0, 0});
    m.add({1, 1, 0});
    m.add({0, 1, 0});
    m.tri(0, 1, 2);
    m.tri(0, 2, 3);
    return m;
}

// Two triangles on the same three vertices with opposite windings.
inline Mesh twinPair()
{
    Mesh m;
    m.add({0, 0, 0});
    m.add({1, 0, 0});
    m.add({0, 1, 0});
    m.tri(0, 1, 2);
    m.tri(0, 2, 1);
    return m;
}

inline bool sameSet(const cwrepair::Face& f, uint32_t a, uint32_t b, uint32_t c)
{
    std::array<int32_t, 3> x{f.m_vert[0], f.m_vert[1], f.m_vert[2]};
    std::array<int32_t, 3> y{int32_t(a), int32_t(b), int32_t(c)};
    std::sort(x.begin(), x.end());
    std::sort(y.begin(), y.end());
    return x == y;
}

// Every face on these three vertices, in table order.
inline std::vector<cwrepair::Face*> facesOn(const cwrepair::ModelRepairData& m, uint32_t a, uint32_t b, uint32_t c)
{
    std::vector<cwrepair::Face*> out;
    for (cwrepair::Face* f : m.getFaces())
        if (sameSet(*f, a, b, c))
            out.push_back(f);
    return out;
}

inline cwrepair::Face* faceOn(const cwrepair::ModelRepairData& m, uint32_t a, uint32_t b, uint32_t c)
{
    auto all = facesOn(m, a, b, c);
    return all.empty() ? nullptr : all.front();
}

// The first edge joining a and b, in table order.
inline cwrepair::Edge* edgeOn(const cwrepair::ModelRepairData& m, int a, int b)
{
    for (cwrepair::Edge* e : m.getEdges())
        if (e->m_v1 == std::min(a, b) && e->m_v2 == std::max(a, b))
            return e;
    return nullptr;
}

inline int deletedFaces(const cwrepair::ModelRepairData& m)
{
    return static_cast<int>(
        std::count_if(m.getFaces().begin(), m.getFaces().end(), [](const cwrepair::Face* f) { return f->isDeleted(); }));
}

// UV sphere of radius r: a pole at each end, rings - 1 rings of segments vertices,
// outward windings, closed.
inline Mesh uvSphere(int rings, int segments, float r = 10.0f)
{
    Mesh m;
    const float pi = 3.14159265f;
    m.add({0, 0, r});
    for (int i = 1; i < rings; ++i) {
        const float phi = pi * float(i) / float(rings);
        for (int j = 0; j < segments; ++j) {
            const float theta = 2.0f * pi * float(j) / float(segments);
            m.add({r * std::sin(phi) * std::cos(theta), r * std::sin(phi) * std::sin(theta), r * std::cos(phi)});
        }
    }
    const uint32_t south = m.add({0, 0, -r});
    auto at = [segments](int ring, int j) { return uint32_t(1 + (ring - 1) * segments + (j % segments)); };
    for (int j = 0; j < segments; ++j) {
        m.tri(0, at(1, j), at(1, j + 1));
        m.tri(south, at(rings - 1, j + 1), at(rings - 1, j));
    }
    for (int i = 1; i + 1 < rings; ++i) {
        for (int j = 0; j < segments; ++j) {
            m.tri(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            m.tri(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    }
    return m;
}

const float kHollowBallOuter = 10.0f, kHollowBallInner = 9.8f;

// A hollow ball of 10 mm with a 0.2 mm wall, 159,200 faces a shell, and a hollow cube
// of 10 mm with a 1 mm wall 30 mm beside it along x: both cavities wound outward as
// drawn. With touching, the cavity's north pole lies on the skin's.
inline Mesh hollowBallBesideHollowCube(bool touching, bool cubeFirst)
{
    Mesh ball = uvSphere(200, 400, kHollowBallOuter);
    Mesh cavity = uvSphere(200, 400, kHollowBallInner);
    if (touching)
        cavity.points[0] = Vector3(0, 0, kHollowBallOuter);
    append(ball, cavity);
    Mesh box = cube(Vector3(40, -5, -5), 10.0f);
    append(box, cube(Vector3(41, -4, -4), 8.0f));
    Mesh m = cubeFirst ? box : ball;
    append(m, cubeFirst ? ball : box);
    return m;
}

// Drops the triangles for which drop(index in the triangle list) holds.
template <typename Drop>
inline Mesh withoutTriangles(const Mesh& in, Drop drop)
{
    Mesh m;
    m.points = in.points;
    for (std::size_t t = 0; t < in.triangles.size(); ++t)
        if (!drop(t))
            m.triangles.push_back(in.triangles[t]);
    return m;
}

// Spherical cap: the north pole with its fan of n faces and three rings of quads, open
// along one ring of n edges.
inline Mesh cap(int n)
{
    const std::size_t fans = 2 * std::size_t(n);
    const std::size_t body = 3 * fans;
    // The two pole fans interleave: even triangles belong to the north pole.
    return withoutTriangles(uvSphere(16, n, 50.0f),
                            [&](std::size_t t) { return t < fans ? t % 2 == 1 : t >= fans + body; });
}

// Every undirected edge of the live faces has exactly two faces, and they run along
// it in opposite directions (closed and consistently wound).
inline bool closedAndConsistent(const cwrepair::_s_mesh_data& d)
{
    std::map<std::pair<uint32_t, uint32_t>, int> directed;
    for (std::size_t i = 0; i + 2 < d.indices.size(); i += 3)
        for (int k = 0; k < 3; ++k)
            ++directed[{d.indices[i + k], d.indices[i + (k + 1) % 3]}];
    for (const auto& e : directed)
        if (e.second != 1 || directed.count({e.first.second, e.first.first}) == 0)
            return false;
    return true;
}

// Closed box [0, n]^3 with every side split into n x n unit squares (two triangles
// each), outward windings; integer coordinates keep every angle exact.
inline Mesh gridBox(int n)
{
    Mesh m;
    std::map<std::array<int, 3>, uint32_t> welded;
    auto at = [&](int axis, int side, int i, int j) {
        std::array<int, 3> c{};
        c[axis] = side * n;
        c[(axis + 1) % 3] = i;
        c[(axis + 2) % 3] = j;
        const auto found = welded.find(c);
        if (found != welded.end())
            return found->second;
        return welded[c] = m.add(Vector3(float(c[0]), float(c[1]), float(c[2])));
    };
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    const uint32_t a = at(axis, side, i, j), b = at(axis, side, i + 1, j);
                    const uint32_t c = at(axis, side, i + 1, j + 1), d = at(axis, side, i, j + 1);
                    if (side == 1) {
                        m.tri(a, b, c);
                        m.tri(a, c, d);
                    } else {
                        m.tri(a, c, b);
                        m.tri(a, d, c);
                    }
                }
    return m;
}

// Edges of a triangle list, by vertex numbers: open (one face), over-shared (three or
// more) and misoriented (two faces running the edge the same way).
struct EdgeCounts
{
    int open = 0;
    int overShared = 0;
    int misoriented = 0;
    bool operator==(const EdgeCounts& o) const
    {
        return open == o.open && overShared == o.overShared && misoriented == o.misoriented;
    }
    bool operator!=(const EdgeCounts& o) const { return !(*this == o); }
};

inline std::ostream& operator<<(std::ostream& out, const EdgeCounts& c)
{
    return out << "open " << c.open << ", over-shared " << c.overShared << ", misoriented " << c.misoriented;
}

inline EdgeCounts countEdges(const std::vector<uint32_t>& indices)
{
    // Per undirected edge: how many faces run it from the smaller number, and from the larger.
    std::map<std::pair<uint32_t, uint32_t>, std::pair<int, int>> runs;
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3)
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = indices[i + k], b = indices[i + (k + 1) % 3];
            auto& r = runs[{std::min(a, b), std::max(a, b)}];
            (a < b ? r.first : r.second)++;
        }
    EdgeCounts c;
    for (const auto& e : runs) {
        const int faces = e.second.first + e.second.second;
        c.open += faces == 1;
        c.overShared += faces >= 3;
        c.misoriented += faces == 2 && e.second.first != 1;
    }
    return c;
}

// Enclosed volume of a triangle list (positive when it faces outward), in double.
inline double signedVolume(const std::vector<float>& vertices, const std::vector<uint32_t>& indices)
{
    auto at = [&](uint32_t v) {
        return std::array<double, 3>{vertices[3 * v], vertices[3 * v + 1], vertices[3 * v + 2]};
    };
    double sum = 0.0;
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        const auto a = at(indices[i]), b = at(indices[i + 1]), c = at(indices[i + 2]);
        sum += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0])
             + a[2] * (b[0] * c[1] - b[1] * c[0]);
    }
    return sum / 6.0;
}

inline double signedVolume(const cwrepair::_s_mesh_data& d)
{
    return signedVolume(d.vertices, d.indices);
}

// The surface of a set of unit cells {x, y, z}, outward, two triangles per open cell
// side, corners welded: flat sides meeting at sharp edges. The cells must not touch
// along an edge only.
inline Mesh cells(const std::vector<std::array<int, 3>>& filled, float size = 1.0f)
{
    Mesh m;
    std::map<std::array<int, 3>, uint32_t> welded;
    auto corner = [&](std::array<int, 3> c) {
        const auto found = welded.find(c);
        if (found != welded.end())
            return found->second;
        return welded[c] = m.add(Vector3(float(c[0]), float(c[1]), float(c[2])) * size);
    };
    const std::vector<std::array<int, 3>> sorted = [&] {
        auto v = filled;
        std::sort(v.begin(), v.end());
        return v;
    }();
    auto has = [&](std::array<int, 3> c) { return std::binary_search(sorted.begin(), sorted.end(), c); };
    for (const auto& c : sorted)
        for (int axis = 0; axis < 3; ++axis)
            for (int side = 0; side < 2; ++side) {
                std::array<int, 3> next = c;
                next[axis] += side ? 1 : -1;
                if (has(next))
                    continue;
                const int u = (axis + 1) % 3, w = (axis + 2) % 3;
                std::array<uint32_t, 4> q;
                for (int k = 0; k < 4; ++k) {
                    std::array<int, 3> p = c;
                    p[axis] += side;
                    p[u] += (k == 1 || k == 2);
                    p[w] += (k >= 2);
                    q[k] = corner(p);
                }
                if (side) {
                    m.tri(q[0], q[1], q[2]);
                    m.tri(q[0], q[2], q[3]);
                } else {
                    m.tri(q[0], q[2], q[1]);
                    m.tri(q[0], q[3], q[2]);
                }
            }
    return m;
}

// Cells of a box [0, nx) x [0, ny) x [0, nz), less those for which skip(x, y, z) holds.
template <typename Skip>
inline std::vector<std::array<int, 3>> boxCells(int nx, int ny, int nz, Skip skip)
{
    std::vector<std::array<int, 3>> out;
    for (int x = 0; x < nx; ++x)
        for (int y = 0; y < ny; ++y)
            for (int z = 0; z < nz; ++z)
                if (!skip(x, y, z))
                    out.push_back({x, y, z});
    return out;
}

// A rod of radius r along z with a thread of depth `depth` and the given pitch cut
// into it (a saw-tooth profile winding round), closed by flat end caps.
inline Mesh threadedRod(float r, float depth, float pitch, int turns, int segments = 48, int perTurn = 12)
{
    Mesh m;
    const float pi = 3.14159265f;
    const int rings = turns * perTurn + 1;
    const float length = pitch * float(turns);
    for (int i = 0; i < rings; ++i) {
        const float z = length * float(i) / float(rings - 1);
        for (int j = 0; j < segments; ++j) {
            const float t = float(j) / float(segments);
            float phase = z / pitch - t;
            phase -= std::floor(phase);
            const float radius = r - depth * std::fabs(2.0f * phase - 1.0f);
            m.add({radius * std::cos(2 * pi * t), radius * std::sin(2 * pi * t), z});
        }
    }
    const uint32_t bottom = m.add({0, 0, 0});
    const uint32_t top = m.add({0, 0, length});
    auto at = [segments](int i, int j) { return uint32_t(i * segments + (j % segments)); };
    for (int i = 0; i + 1 < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            m.tri(at(i, j), at(i, j + 1), at(i + 1, j + 1));
            m.tri(at(i, j), at(i + 1, j + 1), at(i + 1, j));
        }
    for (int j = 0; j < segments; ++j) {
        m.tri(bottom, at(0, j + 1), at(0, j));
        m.tri(top, at(rings - 1, j), at(rings - 1, j + 1));
    }
    return m;
}

// The mesh with corners of equal coordinates made one vertex.
inline Mesh welded(const Mesh& in)
{
    Mesh out;
    std::map<std::array<float, 3>, uint32_t> at;
    for (const auto& t : in.triangles) {
        std::array<uint32_t, 3> v{};
        for (int k = 0; k < 3; ++k) {
            const Vector3& p = in.points[t[k]];
            const auto found = at.find({p.x, p.y, p.z});
            v[k] = found != at.end() ? found->second : (at[{p.x, p.y, p.z}] = out.add(p));
        }
        out.tri(v[0], v[1], v[2]);
    }
    return out;
}

// A flat sheet of nx x ny unit squares at height z, two triangles each.
inline Mesh sheet(int nx, int ny, float z = 0.0f)
{
    Mesh m;
    for (int y = 0; y <= ny; ++y)
        for (int x = 0; x <= nx; ++x)
            m.add(Vector3(float(x), float(y), z));
    const uint32_t row = uint32_t(nx + 1);
    for (uint32_t y = 0; y < uint32_t(ny); ++y)
        for (uint32_t x = 0; x < uint32_t(nx); ++x) {
            const uint32_t a = y * row + x;
            m.tri(a, a + 1, a + row + 1);
            m.tri(a, a + row + 1, a + row);
        }
    return m;
}

// Moves a copy of the mesh by the offset.
inline Mesh moved(Mesh m, const Vector3& by)
{
    for (Vector3& p : m.points)
        p += by;
    return m;
}

// A box from low, size apart along each axis, with every side split into n x n
// rectangles (two triangles each), outward windings.
inline Mesh gridBlock(const Vector3& low, const Vector3& size, int n)
{
    Mesh m = gridBox(n);
    for (Vector3& p : m.points)
        p = low + Vector3(p.x * size.x / float(n), p.y * size.y / float(n), p.z * size.z / float(n));
    return m;
}

// The tetrahedron on four corners that do not lie in one plane, outward windings.
inline Mesh tetrahedronOn(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d)
{
    Mesh m;
    for (const Vector3& p : {a, b, c, d})
        m.add(p);
    m.triangles = tetrahedron().triangles;
    const Vector3 e1 = b - a, e2 = c - a, e3 = d - a;
    const double volume6 = double(e1.x) * (double(e2.y) * e3.z - double(e2.z) * e3.y)
                         - double(e1.y) * (double(e2.x) * e3.z - double(e2.z) * e3.x)
                         + double(e1.z) * (double(e2.x) * e3.y - double(e2.y) * e3.x);
    if (volume6 < 0.0)
        for (auto& t : m.triangles)
            std::swap(t[1], t[2]);
    return m;
}

// The same triangles and corners in another order under the seed: triangles and
// vertex numbers shuffled, each triangle starting at another of its corners, every
// winding kept.
inline Mesh shuffled(const Mesh& in, uint32_t seed)
{
    auto next = [&seed](std::size_t below) {
        seed = seed * 1664525u + 1013904223u;
        return std::size_t(seed >> 8) % below;
    };
    const auto permutation = [&next](std::size_t n) {
        std::vector<uint32_t> p(n);
        for (std::size_t i = 0; i < n; ++i)
            p[i] = uint32_t(i);
        for (std::size_t i = n; i > 1; --i)
            std::swap(p[i - 1], p[next(i)]);
        return p;
    };
    const std::vector<uint32_t> vertexAt = permutation(in.points.size());
    const std::vector<uint32_t> triangleAt = permutation(in.triangles.size());
    Mesh out;
    out.points.resize(in.points.size());
    for (std::size_t v = 0; v < in.points.size(); ++v)
        out.points[vertexAt[v]] = in.points[v];
    out.triangles.resize(in.triangles.size());
    for (std::size_t t = 0; t < in.triangles.size(); ++t) {
        const std::size_t turn = next(3);
        for (std::size_t k = 0; k < 3; ++k)
            out.triangles[triangleAt[t]][k] = vertexAt[in.triangles[t][(k + turn) % 3]];
    }
    return out;
}

// Reverses the winding of triangle t.
inline void flipTriangle(Mesh& m, std::size_t t)
{
    std::swap(m.triangles[t][1], m.triangles[t][2]);
}

// Damage under a fixed seed: of every `every` triangles one is reversed, one repeated
// (with either winding) and, where none of its neighbours went already, one deleted.
inline Mesh damaged(const Mesh& in, uint32_t seed, int every)
{
    Mesh m = in;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    std::vector<char> gone(in.triangles.size(), 0);
    std::map<std::pair<uint32_t, uint32_t>, int> cut;  // edges of deleted triangles
    for (std::size_t t = 0; t < in.triangles.size(); ++t) {
        const uint32_t roll = next() % uint32_t(every);
        const auto& tri = in.triangles[t];
        if (roll == 0) {
            flipTriangle(m, t);
        } else if (roll == 1) {
            m.triangles.push_back(next() % 2 ? tri : std::array<uint32_t, 3>{tri[0], tri[2], tri[1]});
        } else if (roll == 2) {
            bool free = true;
            for (int k = 0; k < 3; ++k)
                free = free && !cut.count({std::min(tri[k], tri[(k + 1) % 3]), std::max(tri[k], tri[(k + 1) % 3])});
            if (free) {
                gone[t] = 1;
                for (int k = 0; k < 3; ++k)
                    cut[{std::min(tri[k], tri[(k + 1) % 3]), std::max(tri[k], tri[(k + 1) % 3])}] = 1;
            }
        }
    }
    Mesh out;
    out.points = m.points;
    for (std::size_t t = 0; t < m.triangles.size(); ++t)
        if (t >= gone.size() || !gone[t])
            out.triangles.push_back(m.triangles[t]);
    return out;
}

// The octahedron round the centre with its corners r away along the axes, outward
// windings: 8 triangles.
inline Mesh octahedron(const Vector3& centre, float r)
{
    Mesh m;
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-r, r}) {
            Vector3 offset(0, 0, 0);
            offset[axis] = side;
            m.add(centre + offset);
        }
    for (uint32_t x : {0u, 1u})
        for (uint32_t y : {2u, 3u})
            for (uint32_t z : {4u, 5u}) {
                const Vector3 normal = (m.points[y] - m.points[x]).crossProduct(m.points[z] - m.points[x]);
                if (normal.dotProduct(m.points[x] - centre) > 0)
                    m.tri(x, y, z);
                else
                    m.tri(x, z, y);
            }
    return m;
}

// Bodies that cross each other or lie one wholly inside another, each with the volume
// every shell of it encloses as a solid (a cavity's negative).
struct Bodies
{
    const char* name;
    Mesh mesh;
    std::vector<double> volumes;
};

inline std::vector<Bodies> crossingBodies()
{
    const auto both = [](Mesh a, const Mesh& b) {
        append(a, b);
        return a;
    };
    // An L-shaped prism, 20 x 10 x 20 less a 10 x 10 notch: 3000 mm3.
    const Mesh bracket = cells(boxCells(2, 1, 2, [](int x, int, int z) { return x >= 1 && z >= 1; }), 10.0f);
    // A box in the L's inner corner, out into the notch by `out` mm.
    const auto inCorner = [](float out, float depth, int grid) {
        return gridBlock(Vector3(4 + out, 5 - depth / 2, 4 + out), Vector3(6, depth, 6), grid);
    };
    // The same L in 0.25 mm cells: 44,800 faces.
    const Mesh fineBracket = cells(boxCells(80, 40, 80, [](int x, int, int z) { return x >= 40 && z >= 40; }), 0.25f);
    // A 100 mm box in 12 faces and in 43,200, and a 20 mm one.
    const Mesh bigBox = cube(Vector3(0, 0, 0), 100.0f);
    const Mesh fineBigBox = gridBlock(Vector3(0, 0, 0), Vector3(100, 100, 100), 60);
    const Mesh pocket = block(Vector3(20.3f, 20.3f, 0), Vector3(59.4f, 59.4f, 1));
    const Mesh smallBox = cube(Vector3(0, 0, 0), 20.0f);
    const Mesh fineSmallBox = gridBlock(Vector3(0, 0, 0), Vector3(20, 20, 20), 60);
    const Mesh touchingWalls = octahedron(Vector3(10, 10, 10), 10.0f);
    const double pocketVolume = 59.4 * 59.4;
    // A cross-shaped bar, 30 x 10 x 30 less its four corner cells: 5000 mm3.
    const Mesh crossBar = cells(boxCells(3, 1, 3, [](int x, int, int z) { return x != 1 && z != 1; }), 10.0f);
    return {
        {"box poking 0.2 mm out of an L into its notch", both(bracket, inCorner(0.2f, 4.5f, 1)), {3000, 162}},
        {"box poking 0.2 mm out of an L, sides in 8 x 8", both(bracket, inCorner(0.2f, 4.5f, 8)), {3000, 162}},
        {"box poking 0.2 mm out of an L, sides in 30 x 30", both(bracket, inCorner(0.2f, 4.5f, 30)), {3000, 162}},
        // A row of the box's corners lies in the plane of the walls it crosses, the rows
        // beyond them in the notch: in the L of 28 faces and in that of 44,800.
        {"box poking 0.2 mm out of an L of 44,800 faces, sides in 30 x 30", both(fineBracket, inCorner(0.2f, 4.5f, 30)),
         {3000, 162}},
        {"box poking 0.05 mm out of an L, sides in 30 x 30", both(bracket, inCorner(0.05f, 4.25f, 30)), {3000, 153}},
        {"box poking out of an L, listed first", both(inCorner(0.2f, 4.5f, 8), bracket), {3000, 162}},
        {"box reaching the edge of an L's notch from inside", both(bracket, inCorner(0.0f, 4.5f, 8)), {3000, -162}},
        {"pin through a plate, out on both sides",
         both(block(Vector3(0, 0, 0), Vector3(20, 20, 4)), block(Vector3(9, 9, -3), Vector3(2, 2, 10))), {1600, 40}},
        {"pin through an arm of a cross-shaped bar, out on both sides",
         both(crossBar, block(Vector3(4, 4, 6), Vector3(2, 2, 18))), {5000, 72}},
        {"tetrahedron with its corners in both arms of an L, across the notch",
         both(bracket, tetrahedronOn(Vector3(7, 3, 17), Vector3(17, 3, 7), Vector3(7, 7, 17), Vector3(15, 5, 5))),
         {3000, 80.0 / 3}},
        // Two corners on the L's side face, in both arms, and none of its sides through a
        // face of the L: only the L's inner edge, through two of its faces, shows that it
        // crosses the notch.
        {"tetrahedron on an L's side face across the notch, pierced by the L's inner edge",
         both(bracket, tetrahedronOn(Vector3(5, 0, 19), Vector3(19, 0, 5), Vector3(5, 5, 5), Vector3(5, 2, 5))), {3000, 98}},
        {"box wholly inside a box", both(cube(Vector3(0, 0, 0), 10.0f), block(Vector3(2, 2, 2), Vector3(6, 6, 6))),
         {1000, -216}},
        {"box in 8 x 8 wholly inside an L", both(bracket, gridBlock(Vector3(2, 2, 2), Vector3(6, 6, 6), 8)), {3000, -216}},
        // A pocket whose floor lies on its holder's floor, and a shell touching its holder's
        // walls at its corners only, are cavities of it, whatever the holder's face count.
        {"pocket on the floor of a box of 12 faces", both(bigBox, pocket), {1e6, -pocketVolume}},
        {"pocket on the floor of a box of 43,200 faces", both(fineBigBox, pocket), {1e6, -pocketVolume}},
        {"octahedron touching the walls of a box of 12 faces", both(smallBox, touchingWalls), {8000, -4000.0 / 3}},
        {"octahedron touching the walls of a box of 43,200 faces", both(fineSmallBox, touchingWalls), {8000, -4000.0 / 3}},
    };
}

// Binary STL of the mesh, one facet per triangle with its unit normal.
inline bool writeBinaryStl(const Mesh& m, const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    char header[80] = {};
    out.write(header, sizeof header);
    const uint32_t count = uint32_t(m.triangles.size());
    out.write(reinterpret_cast<const char*>(&count), 4);
    for (const auto& t : m.triangles) {
        const Vector3& a = m.points[t[0]];
        const Vector3 n = (m.points[t[1]] - a).crossProduct(m.points[t[2]] - a).normalisedCopy();
        float record[12] = {n.x, n.y, n.z};
        for (int k = 0; k < 3; ++k) {
            record[3 + 3 * k] = m.points[t[k]].x;
            record[4 + 3 * k] = m.points[t[k]].y;
            record[5 + 3 * k] = m.points[t[k]].z;
        }
        out.write(reinterpret_cast<const char*>(record), sizeof record);
        out.write("\0\0", 2);
    }
    out.close();
    return bool(out);
}

} // namespace repairtest

// The shells of a triangle mesh, to judge a repair by what it did to each: faces joined
// through shared edges (corners of equal coordinates are one), each with its face count,
// enclosed volume and whether it is sound: closed, every edge with two faces running it
// opposite ways, and facing outward by its nesting (positive inside no other shell,
// negative as a cavity inside one, and so on). Needs nothing but the standard library,
// so that the tests of every layer that repairs can use it.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace shellcheck {

// A triangle by its corners' coordinates, turned to start at its smallest corner: equal
// for the same face wound the same way, whatever the vertex numbers.
using Corners = std::array<float, 9>;

struct Shell
{
    std::size_t faces = 0;
    double volume = 0.0;
    // Every edge has exactly two faces of the shell.
    bool closed = false;
    // And those two run it opposite ways.
    bool consistent = false;
    // Closed, consistent shells that wholly hold this one (for such a shell only).
    int depth = 0;
    // Its faces, sorted.
    std::vector<Corners> corners;
    // The faces' numbers in the mesh.
    std::vector<std::size_t> members;

    bool outwardByNesting() const { return (volume > 0.0) == (depth % 2 == 0); }
    bool sound() const { return closed && consistent && outwardByNesting(); }
};

struct Mesh
{
    std::vector<float> vertices;
    std::vector<uint32_t> indices;

    std::array<double, 3> at(uint32_t v) const
    {
        return {vertices[3 * v], vertices[3 * v + 1], vertices[3 * v + 2]};
    }
    std::size_t triangles() const { return indices.size() / 3; }
};

namespace detail {

inline std::array<double, 3> minus(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline double dot(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline std::array<double, 3> cross(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

inline Corners cornersOf(const Mesh& m, std::size_t t)
{
    std::array<std::array<float, 3>, 3> c;
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i)
            c[k][i] = m.vertices[3 * m.indices[3 * t + k] + i];
    const int first = int(std::min_element(c.begin(), c.end()) - c.begin());
    Corners out;
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i)
            out[3 * k + i] = c[(first + k) % 3][i];
    return out;
}

// Where a point lies against a closed shell, found by casting rays and counting the
// faces they pass through (an odd count is inside), a way of its own that shares
// nothing with the repair's solid angles.
enum class Side { Inside, Outside, OnSurface };

// Directions spread at random under a fixed seed, the same on every run.
inline const std::vector<std::array<double, 3>>& rayDirections()
{
    static const std::vector<std::array<double, 3>> directions = [] {
        std::vector<std::array<double, 3>> out;
        std::uint32_t seed = 12345u;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return double(seed >> 8) / double(1u << 24) * 2.0 - 1.0;
        };
        while (out.size() < 24) {
            const std::array<double, 3> d{next(), next(), next()};
            const double length = std::sqrt(dot(d, d));
            if (length > 0.1 && length <= 1.0)
                out.push_back({d[0] / length, d[1] / length, d[2] / length});
        }
        return out;
    }();
    return directions;
}

// How a ray from p along d meets triangle a, b, c: 0 not at all, 1 through its inside,
// -1 too close to a side, a corner or its plane to tell, -2 when p lies on it.
inline int rayMeets(const std::array<double, 3>& p, const std::array<double, 3>& d, const std::array<double, 3>& a,
                    const std::array<double, 3>& b, const std::array<double, 3>& c)
{
    const double eps = 1e-9;
    const auto e1 = minus(b, a), e2 = minus(c, a), s = minus(p, a);
    const auto normal = cross(e1, e2);
    const double area2 = std::sqrt(dot(normal, normal));
    if (area2 == 0.0)
        return 0;
    const double height = dot(s, normal) / area2;
    // Faces meant to lie in one plane lie in it only as near as corners stored as floats
    // come: about a millionth of the coordinates' size.
    const bool inPlane = std::fabs(height) <= 1e-6 * (std::sqrt(dot(p, p)) + std::sqrt(dot(s, s)));
    // Barycentric coordinates of p's foot in the plane, to see whether p lies on it.
    const auto footWeights = [&](const std::array<double, 3>& q) {
        const double v = dot(cross(q, e2), normal) / (area2 * area2);
        const double w = dot(cross(e1, q), normal) / (area2 * area2);
        return std::array<double, 2>{v, w};
    };
    if (inPlane) {
        const auto vw = footWeights(s);
        if (vw[0] >= -eps && vw[1] >= -eps && vw[0] + vw[1] <= 1 + eps)
            return -2;
    }
    const double along = dot(d, normal) / area2;
    if (std::fabs(along) <= eps)
        return inPlane ? -1 : 0;
    const double t = -height / along;
    if (t <= 0.0)
        return 0;
    const std::array<double, 3> hit{s[0] + t * d[0], s[1] + t * d[1], s[2] + t * d[2]};
    const auto vw = footWeights(hit);
    const double u = 1.0 - vw[0] - vw[1];
    if (vw[0] < -eps || vw[1] < -eps || u < -eps)
        return 0;
    return vw[0] <= eps || vw[1] <= eps || u <= eps ? -1 : 1;
}

// Which side of the closed shell p lies: three rays that pass cleanly through faces
// (none grazing a side or a corner) vote.
inline Side sideOf(const Mesh& m, const Shell& s, const std::array<double, 3>& p)
{
    int inside = 0, votes = 0;
    for (const auto& d : rayDirections()) {
        int crossings = 0;
        bool clean = true;
        for (std::size_t t : s.members) {
            const int met = rayMeets(p, d, m.at(m.indices[3 * t]), m.at(m.indices[3 * t + 1]), m.at(m.indices[3 * t + 2]));
            if (met == -2)
                return Side::OnSurface;
            clean = clean && met >= 0;
            crossings += met == 1;
        }
        if (!clean)
            continue;
        inside += crossings % 2;
        if (++votes == 3)
            break;
    }
    return votes > 0 && 2 * inside > votes ? Side::Inside : Side::Outside;
}

struct Box
{
    std::array<double, 3> low{}, high{};
    bool holds(const Box& o) const
    {
        for (int i = 0; i < 3; ++i)
            if (o.low[i] < low[i] || o.high[i] > high[i])
                return false;
        return true;
    }
};

// The corners and sides of a shell, each once, as vertex numbers.
struct Outline
{
    std::vector<uint32_t> corners;
    std::vector<std::pair<uint32_t, uint32_t>> sides;
};

inline Outline outlineOf(const Mesh& m, const Shell& s)
{
    std::vector<uint32_t> corners;
    std::vector<std::pair<uint32_t, uint32_t>> sides;
    for (std::size_t t : s.members)
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = m.indices[3 * t + k], b = m.indices[3 * t + (k + 1) % 3];
            corners.push_back(a);
            sides.push_back({std::min(a, b), std::max(a, b)});
        }
    std::sort(corners.begin(), corners.end());
    corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
    std::sort(sides.begin(), sides.end());
    sides.erase(std::unique(sides.begin(), sides.end()), sides.end());
    return {corners, sides};
}

// Whether the segment from p to q passes through the inside of triangle a, b, c: its
// ends clearly on both sides of the plane, the point where it meets the plane clearly
// inside the sides.
inline bool passesThrough(const std::array<double, 3>& p, const std::array<double, 3>& q, const std::array<double, 3>& a,
                          const std::array<double, 3>& b, const std::array<double, 3>& c)
{
    const auto normal = cross(minus(b, a), minus(c, a));
    const double area2 = std::sqrt(dot(normal, normal));
    if (area2 == 0.0)
        return false;
    const double size = std::sqrt(std::max({dot(p, p), dot(q, q), dot(a, a), dot(b, b), dot(c, c)}));
    const double hp = dot(minus(p, a), normal) / area2, hq = dot(minus(q, a), normal) / area2;
    const double near = 1e-6 * size;
    if (!((hp > near && hq < -near) || (hp < -near && hq > near)))
        return false;
    const double along = hp / (hp - hq);
    const std::array<double, 3> x{p[0] + along * (q[0] - p[0]), p[1] + along * (q[1] - p[1]), p[2] + along * (q[2] - p[2])};
    // Each side's distance from x, inward positive, against the tolerance.
    const std::array<double, 3>* corner[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k) {
        const auto& from = *corner[k];
        const auto& to = *corner[(k + 1) % 3];
        const auto edge = minus(to, from);
        const double inward = dot(cross(edge, minus(x, from)), normal) / (area2 * std::sqrt(dot(edge, edge)));
        if (inward <= near)
            return false;
    }
    return true;
}

// Whether a side of the one shell passes through a face of the other.
inline bool sidePassesThrough(const Mesh& m, const Outline& one, const Shell& other)
{
    for (const auto& side : one.sides)
        for (std::size_t t : other.members)
            if (passesThrough(m.at(side.first), m.at(side.second), m.at(m.indices[3 * t]), m.at(m.indices[3 * t + 1]),
                              m.at(m.indices[3 * t + 2])))
                return true;
    return false;
}

// The middle of each face of the shell.
inline std::vector<std::array<double, 3>> faceMiddlesOf(const Mesh& m, const Shell& s)
{
    std::vector<std::array<double, 3>> middles;
    for (std::size_t t : s.members) {
        const auto a = m.at(m.indices[3 * t]), b = m.at(m.indices[3 * t + 1]), c = m.at(m.indices[3 * t + 2]);
        middles.push_back({(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3});
    }
    return middles;
}

// Whether shell s lies wholly inside the closed shell o: none of its corners outside and
// one at least inside, or, when all its corners lie on o (a shell touching o's walls
// with its corners), none of its faces' middles outside and one inside; and no side of
// either shell passes through a face of the other (shells that cross do not nest).
inline bool whollyInside(const Mesh& m, const Shell& s, const Outline& inner, const Shell& o, const Outline& outer)
{
    // Corners farthest from the middle of the shell's box first: a corner outside is
    // most often one of those, and the first found ends the search.
    Box box;
    box.low = box.high = m.at(inner.corners.front());
    for (uint32_t v : inner.corners)
        for (int d = 0; d < 3; ++d) {
            box.low[d] = std::min(box.low[d], m.at(v)[d]);
            box.high[d] = std::max(box.high[d], m.at(v)[d]);
        }
    const std::array<double, 3> middle{(box.low[0] + box.high[0]) / 2, (box.low[1] + box.high[1]) / 2,
                                       (box.low[2] + box.high[2]) / 2};
    std::vector<std::pair<double, uint32_t>> corners;
    for (uint32_t v : inner.corners) {
        const auto offset = minus(m.at(v), middle);
        corners.push_back({-dot(offset, offset), v});
    }
    std::sort(corners.begin(), corners.end());
    std::size_t deciding = 0;
    for (const auto& corner : corners) {
        const uint32_t v = corner.second;
        const Side side = sideOf(m, o, m.at(v));
        if (side == Side::Outside)
            return false;
        deciding += side == Side::Inside;
    }
    if (deciding == 0)
        for (const auto& middle : faceMiddlesOf(m, s)) {
            const Side side = sideOf(m, o, middle);
            if (side == Side::Outside)
                return false;
            deciding += side == Side::Inside;
        }
    return deciding > 0 && !sidePassesThrough(m, inner, o) && !sidePassesThrough(m, outer, s);
}

} // namespace detail

// Corners of equal coordinates made one vertex.
inline Mesh welded(const Mesh& in)
{
    Mesh out;
    std::map<std::array<float, 3>, uint32_t> at;
    for (uint32_t v : in.indices) {
        const std::array<float, 3> p{in.vertices[3 * v], in.vertices[3 * v + 1], in.vertices[3 * v + 2]};
        const auto found = at.find(p);
        if (found != at.end()) {
            out.indices.push_back(found->second);
            continue;
        }
        const uint32_t id = uint32_t(at.size());
        at[p] = id;
        out.vertices.insert(out.vertices.end(), p.begin(), p.end());
        out.indices.push_back(id);
    }
    return out;
}

// The shells of the mesh, largest first.
inline std::vector<Shell> shellsOf(const Mesh& input)
{
    using namespace detail;
    const Mesh m = welded(input);
    const std::size_t count = m.triangles();
    std::vector<std::size_t> parent(count);
    std::iota(parent.begin(), parent.end(), 0);
    auto root = [&parent](std::size_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    // Per undirected edge, its faces with the way each runs it.
    std::map<std::pair<uint32_t, uint32_t>, std::vector<std::pair<std::size_t, bool>>> edges;
    for (std::size_t t = 0; t < count; ++t)
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = m.indices[3 * t + k], b = m.indices[3 * t + (k + 1) % 3];
            edges[{std::min(a, b), std::max(a, b)}].push_back({t, a < b});
        }
    for (const auto& e : edges)
        for (const auto& side : e.second)
            parent[root(side.first)] = root(e.second.front().first);
    std::map<std::size_t, std::size_t> shellOfRoot;
    std::vector<Shell> shells;
    std::vector<std::size_t> shellOf(count);
    for (std::size_t t = 0; t < count; ++t) {
        const auto found = shellOfRoot.emplace(root(t), shells.size());
        if (found.second)
            shells.emplace_back();
        shellOf[t] = found.first->second;
        Shell& s = shells[shellOf[t]];
        ++s.faces;
        s.members.push_back(t);
        s.corners.push_back(cornersOf(m, t));
        const auto a = m.at(m.indices[3 * t]), b = m.at(m.indices[3 * t + 1]), c = m.at(m.indices[3 * t + 2]);
        s.volume += dot(a, cross(b, c)) / 6.0;
    }
    for (Shell& s : shells) {
        s.closed = s.consistent = true;
        std::sort(s.corners.begin(), s.corners.end());
    }
    for (const auto& e : edges) {
        Shell& s = shells[shellOf[e.second.front().first]];
        s.closed = s.closed && e.second.size() == 2;
        s.consistent = s.consistent && e.second.size() == 2 && e.second[0].second != e.second[1].second;
    }
    std::vector<Box> boxes(shells.size());
    for (std::size_t i = 0; i < shells.size(); ++i) {
        Box& box = boxes[i];
        box.low = box.high = m.at(m.indices[3 * shells[i].members.front()]);
        for (std::size_t t : shells[i].members)
            for (int k = 0; k < 3; ++k) {
                const auto p = m.at(m.indices[3 * t + k]);
                for (int d = 0; d < 3; ++d) {
                    box.low[d] = std::min(box.low[d], p[d]);
                    box.high[d] = std::max(box.high[d], p[d]);
                }
            }
    }
    // Nesting among the closed, consistent shells: wholly inside when every corner of the
    // shell is inside the other or on its surface (a pocket lying on the skin), one at
    // least inside (or, all on it, a face's middle), and no side of either passes through
    // a face of the other (shells that cross do not nest).
    std::vector<Outline> outlines(shells.size());
    for (std::size_t i = 0; i < shells.size(); ++i)
        if (shells[i].closed && shells[i].consistent)
            outlines[i] = outlineOf(m, shells[i]);
    for (std::size_t i = 0; i < shells.size(); ++i) {
        Shell& s = shells[i];
        if (!s.closed || !s.consistent)
            continue;
        for (std::size_t j = 0; j < shells.size(); ++j) {
            const Shell& o = shells[j];
            if (j == i || !o.closed || !o.consistent || !boxes[j].holds(boxes[i]))
                continue;
            s.depth += whollyInside(m, s, outlines[i], o, outlines[j]);
        }
    }
    std::stable_sort(shells.begin(), shells.end(), [](const Shell& a, const Shell& b) { return a.faces > b.faces; });
    return shells;
}

// One line per shell: faces, volume and what it is.
inline std::string describe(const std::vector<Shell>& shells)
{
    std::string text;
    for (const Shell& s : shells) {
        char line[160];
        std::snprintf(line, sizeof line, "%8zu faces %16.1f mm3  %s%s\n", s.faces, s.volume,
                      s.sound() ? "sound" : !s.closed ? "open or over-shared" : !s.consistent ? "not wound alike" : "facing the wrong way",
                      s.depth ? (" (nested " + std::to_string(s.depth) + ")").c_str() : "");
        text += line;
    }
    return text;
}

// The sound shells of before that after does not have with the same faces, each wound
// the same way; empty when all are kept.
inline std::string soundShellsLost(const std::vector<Shell>& before, const std::vector<Shell>& after)
{
    std::string lost;
    for (const Shell& s : before) {
        if (!s.sound())
            continue;
        const bool kept = std::any_of(after.begin(), after.end(), [&s](const Shell& o) { return o.corners == s.corners; });
        if (!kept)
            lost += describe({s});
    }
    return lost;
}

// The closed, consistent shells that do not face outward by their nesting; empty when
// none. Shells enclosing next to nothing (two faces back to back) have no outside.
inline std::string closedShellsFacingWrong(const std::vector<Shell>& shells)
{
    std::string wrong;
    for (const Shell& s : shells)
        if (s.closed && s.consistent && !s.outwardByNesting() && std::fabs(s.volume) > 1e-6)
            wrong += describe({s});
    return wrong;
}

// Input shells whose only fault is edges of more than two faces (no open edge, no two
// faces running an edge the same way): the volume each encloses before, and what the
// faces after that lie on it (all corners within tolerance of its corners) enclose.
struct Parted
{
    std::size_t faces;
    double before, after;
};

inline std::vector<Parted> partedVolumes(const Mesh& beforeMesh, const Mesh& afterMesh, double tolerance)
{
    using namespace detail;
    const Mesh before = welded(beforeMesh);
    // Edge counts of the input per shell, from the shells' own view.
    std::vector<Shell> shells = shellsOf(before);
    std::vector<Parted> out;
    // Grid of the input corners of the candidate shells, cell size the tolerance.
    std::map<std::array<long long, 3>, std::vector<std::pair<std::array<double, 3>, std::size_t>>> grid;
    auto cell = [tolerance](const std::array<double, 3>& p) {
        return std::array<long long, 3>{(long long)std::floor(p[0] / tolerance), (long long)std::floor(p[1] / tolerance),
                                        (long long)std::floor(p[2] / tolerance)};
    };
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < shells.size(); ++i) {
        const Shell& s = shells[i];
        if (s.closed && s.consistent)
            continue;
        // Open edges and disagreeing pairs: not a case of parting alone.
        std::map<std::pair<uint32_t, uint32_t>, std::pair<int, int>> runs;
        for (std::size_t t : s.members)
            for (int k = 0; k < 3; ++k) {
                const uint32_t a = before.indices[3 * t + k], b = before.indices[3 * t + (k + 1) % 3];
                auto& r = runs[{std::min(a, b), std::max(a, b)}];
                (a < b ? r.first : r.second)++;
            }
        const bool partingOnly = std::all_of(runs.begin(), runs.end(), [](const auto& e) {
            const int n = e.second.first + e.second.second;
            return n >= 3 || (n == 2 && e.second.first == 1);
        });
        if (!partingOnly)
            continue;
        for (std::size_t t : s.members)
            for (int k = 0; k < 3; ++k) {
                const auto p = before.at(before.indices[3 * t + k]);
                grid[cell(p)].push_back({p, out.size()});
            }
        out.push_back({s.faces, s.volume, 0.0});
    }
    // The candidate a corner after lies on, or none.
    const auto candidateAt = [&](const std::array<double, 3>& a) {
        const auto c = cell(a);
        for (long long dx = -1; dx <= 1; ++dx)
            for (long long dy = -1; dy <= 1; ++dy)
                for (long long dz = -1; dz <= 1; ++dz) {
                    const auto it = grid.find({c[0] + dx, c[1] + dy, c[2] + dz});
                    if (it == grid.end())
                        continue;
                    for (const auto& p : it->second)
                        if (std::fabs(p.first[0] - a[0]) <= tolerance && std::fabs(p.first[1] - a[1]) <= tolerance
                            && std::fabs(p.first[2] - a[2]) <= tolerance)
                            return p.second;
                }
        return out.size();
    };
    // Each face after joins the candidate all its corners lie on: a shell touching the
    // candidate at a corner keeps its faces.
    for (std::size_t t = 0; t < afterMesh.triangles(); ++t) {
        const auto a = afterMesh.at(afterMesh.indices[3 * t]), b = afterMesh.at(afterMesh.indices[3 * t + 1]),
                   d = afterMesh.at(afterMesh.indices[3 * t + 2]);
        const std::size_t found = candidateAt(a);
        if (found == out.size() || candidateAt(b) != found || candidateAt(d) != found)
            continue;
        out[found].after += dot(a, cross(b, d)) / 6.0;
    }
    return out;
}

} // namespace shellcheck

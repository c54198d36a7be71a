#include "FaceSplitter.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace cwmesh
{

namespace
{
using Point = FaceSplitter::Point;

// Corners on one line in the file sit off it by a few units in the last place once read as
// 32-bit floats: a face enclosing less than this share of its extent squared encloses nothing.
constexpr double kFlatShare = 1e-6;
// The tessellator merges corners at one place into a vertex of its own at that very place.
constexpr double kSamePlaceShare = 1e-9;

Point operator-(const Point& a, const Point& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

double dot(const Point& a, const Point& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Point cross(const Point& a, const Point& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

bool isZero(const Point& a)
{
    return a.x == 0.0 && a.y == 0.0 && a.z == 0.0;
}

Point unit(const Point& a)
{
    const double length = std::sqrt(dot(a, a));
    return {a.x / length, a.y / length, a.z / length};
}

// Twice the face's area along its normal; exact for plane faces and the best plane for bent ones.
Point newellNormal(const std::vector<Point>& points)
{
    Point n{0.0, 0.0, 0.0};
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        const Point& a = points[i];
        const Point& b = points[(i + 1) % points.size()];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return n;
}
} // namespace

FaceSplitter::FaceSplitter() = default;
FaceSplitter::~FaceSplitter() = default;

void FaceSplitter::split(const std::vector<Vector3>& vertices, const std::uint32_t* corners, std::size_t count,
                         std::vector<std::uint32_t>& triangles)
{
    if (count == 4 && firstDiagonalInside(vertices, corners))
    {
        appendFan(corners, count, triangles);
        return;
    }
    if (!loadCorners(vertices, corners, count) || !encloses())
        return;
    if (fanFits(0))
        appendFanFrom(0, triangles);
    else if (m_corners.size() == 4 && fanFits(1)) // a quad's only other split
        appendFanFrom(1, triangles);
    else if (!tessellate(triangles))
        appendFanFrom(0, triangles);
}

void FaceSplitter::appendFan(const std::uint32_t* corners, std::size_t count, std::vector<std::uint32_t>& triangles)
{
    for (std::size_t i = 1; i + 1 < count; ++i)
        triangles.insert(triangles.end(), {corners[0], corners[i], corners[i + 1]});
}

// Whether a quad's triangles (a, b, c) and (a, c, d) face the same way: then the diagonal from a
// to c lies inside it. Most faces of large files are such quads; this is all they cost.
bool FaceSplitter::firstDiagonalInside(const std::vector<Vector3>& vertices, const std::uint32_t* corners)
{
    const Vector3& a = vertices[corners[0]];
    auto from = [&a](const Vector3& v) { return Point{double(v.x) - a.x, double(v.y) - a.y, double(v.z) - a.z}; };
    const Point toB = from(vertices[corners[1]]), toC = from(vertices[corners[2]]), toD = from(vertices[corners[3]]);
    return dot(cross(toB, toC), cross(toC, toD)) > 0.0;
}

bool FaceSplitter::loadCorners(const std::vector<Vector3>& vertices, const std::uint32_t* corners, std::size_t count)
{
    m_corners.clear();
    for (std::size_t i = 0; i < count; ++i)
    {
        if (m_corners.empty() || corners[i] != m_corners.back())
            m_corners.push_back(corners[i]);
    }
    while (m_corners.size() > 1 && m_corners.back() == m_corners.front())
        m_corners.pop_back();
    if (m_corners.size() < 3)
        return false;
    const Vector3& origin = vertices[m_corners[0]];
    m_points.clear();
    double farthest = 0.0;
    for (std::uint32_t corner : m_corners)
    {
        const Vector3& v = vertices[corner];
        m_points.push_back({double(v.x) - origin.x, double(v.y) - origin.y, double(v.z) - origin.z});
        farthest = std::max(farthest, dot(m_points.back(), m_points.back()));
    }
    m_extent = std::sqrt(farthest);
    return true;
}

bool FaceSplitter::encloses()
{
    m_normal = newellNormal(m_points);
    const double flat = kFlatShare * m_extent * m_extent;
    return m_extent > 0.0 && dot(m_normal, m_normal) > flat * flat;
}

// Whether every other corner is seen from `first` in turn, sweeping one way and less than a
// full turn, with room between each two: then the fan from there covers the face once and has
// no sliver where corners lie in line with the first.
bool FaceSplitter::fanFits(std::size_t first) const
{
    const std::size_t count = m_points.size();
    const double thinnest = kFlatShare * m_extent * m_extent * std::sqrt(dot(m_normal, m_normal));
    const Point& origin = m_points[first];
    const Point towardNext = m_points[(first + 1) % count] - origin;
    if (isZero(towardNext))
        return false;
    Point previous = towardNext;
    bool pastHalfTurn = false;
    for (std::size_t i = 2; i < count; ++i)
    {
        const Point toward = m_points[(first + i) % count] - origin;
        if (isZero(toward))
            return false;
        if (dot(m_normal, cross(previous, toward)) <= thinnest)
            return false;
        const double turned = dot(m_normal, cross(towardNext, toward));
        if (turned < 0.0)
            pastHalfTurn = true;
        else if (pastHalfTurn && (turned > 0.0 || dot(towardNext, toward) > 0.0))
            return false;
        previous = toward;
    }
    return true;
}

void FaceSplitter::appendFanFrom(std::size_t first, std::vector<std::uint32_t>& triangles) const
{
    const std::size_t count = m_corners.size();
    for (std::size_t i = 1; i + 1 < count; ++i)
    {
        triangles.insert(triangles.end(), {m_corners[first], m_corners[(first + i) % count],
                                           m_corners[(first + i + 1) % count]});
    }
}

// Coordinates on the face's plane, turning the way the face winds around its normal.
void FaceSplitter::projectOntoPlane()
{
    const Point n = unit(m_normal);
    const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    const Point axis = ax <= ay && ax <= az ? Point{1.0, 0.0, 0.0} : ay <= az ? Point{0.0, 1.0, 0.0}
                                                                              : Point{0.0, 0.0, 1.0};
    const Point u = unit(cross(n, axis));
    const Point w = cross(n, u);
    m_plane.clear();
    for (const Point& p : m_points)
        m_plane.insert(m_plane.end(), {dot(p, u), dot(p, w), 0.0});
}

bool FaceSplitter::tessellate(std::vector<std::uint32_t>& triangles)
{
    projectOntoPlane();
    if (!m_tessellator)
        m_tessellator = std::make_unique<GluPoly2Tri>();
    const auto count = static_cast<std::int32_t>(m_corners.size());
    m_ends.assign(1, count);
    m_added.clear();
    m_found.clear();
    if (m_tessellator->getIndex(m_plane.data(), static_cast<std::uint32_t>(count), m_ends, m_added, m_found))
        return false;
    resolveAdded();
    for (std::int32_t& found : m_found)
    {
        const std::size_t added = std::size_t(found) - std::size_t(count);
        found = found < 0 ? -1 : found < count ? found : added < m_resolved.size() ? m_resolved[added] : -1;
        if (found < 0) // a vertex where edges cross: the face crosses itself
            return false;
    }
    for (std::size_t t = 0; t + 2 < m_found.size(); t += 3)
    {
        if (planeArea(&m_found[t]) < 0.0)
            std::swap(m_found[t + 1], m_found[t + 2]);
    }
    flipSlivers();
    for (std::size_t t = 0; t + 2 < m_found.size(); t += 3)
    {
        const std::uint32_t a = m_corners[m_found[t]], b = m_corners[m_found[t + 1]], c = m_corners[m_found[t + 2]];
        if (a != b && b != c && a != c)
            triangles.insert(triangles.end(), {a, b, c});
    }
    return true;
}

// Twice the area of a triangle of corner numbers on the face's plane.
double FaceSplitter::planeArea(const std::int32_t* t) const
{
    const double* a = &m_plane[3 * std::size_t(t[0])];
    const double* b = &m_plane[3 * std::size_t(t[1])];
    const double* c = &m_plane[3 * std::size_t(t[2])];
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

// Corners in a straight line may come back as a triangle without area, which has no normal.
// Flipping its longest edge with the triangle across it gives two proper triangles over the
// same area.
void FaceSplitter::flipSlivers()
{
    const double thinnest = kFlatShare * m_extent * m_extent;
    auto flat = [&](const std::int32_t* t) { return planeArea(t) <= thinnest; };
    m_edgeOwners.clear();
    for (std::size_t t = 0; t + 2 < m_found.size(); t += 3)
    {
        std::int32_t* sliver = &m_found[t];
        if (!flat(sliver))
            continue;
        if (m_edgeOwners.empty())
            indexEdges();
        leadWithLongestEdge(sliver);
        const std::int32_t u = sliver[0], v = sliver[1], m = sliver[2];
        const auto across = m_edgeOwners.find(edgeKey(v, u));
        if (across == m_edgeOwners.end())
            continue;
        std::int32_t* other = &m_found[across->second];
        const std::int32_t c = other[0] != u && other[0] != v ? other[0] : other[1] != u && other[1] != v ? other[1]
                                                                                                          : other[2];
        const std::int32_t first[3] = {u, c, m};
        const std::int32_t second[3] = {c, v, m};
        if (flat(first) || flat(second))
            continue;
        std::copy(first, first + 3, sliver);
        std::copy(second, second + 3, other);
        const std::size_t otherAt = across->second;
        m_edgeOwners.erase(edgeKey(u, v));
        m_edgeOwners.erase(edgeKey(v, u));
        indexEdgesOf(t);
        indexEdgesOf(otherAt);
    }
}

std::uint64_t FaceSplitter::edgeKey(std::int32_t from, std::int32_t to)
{
    return std::uint64_t(std::uint32_t(from)) << 32 | std::uint32_t(to);
}

// Which triangle has each directed edge; large faces may hold many slivers to flip.
void FaceSplitter::indexEdges()
{
    m_edgeOwners.reserve(m_found.size());
    for (std::size_t t = 0; t + 2 < m_found.size(); t += 3)
        indexEdgesOf(t);
}

void FaceSplitter::indexEdgesOf(std::size_t t)
{
    for (int e = 0; e < 3; ++e)
        m_edgeOwners[edgeKey(m_found[t + e], m_found[t + (e + 1) % 3])] = t;
}

void FaceSplitter::leadWithLongestEdge(std::int32_t* t) const
{
    double longest = -1.0;
    int lead = 0;
    for (int k = 0; k < 3; ++k)
    {
        const double* a = &m_plane[3 * std::size_t(t[k])];
        const double* b = &m_plane[3 * std::size_t(t[(k + 1) % 3])];
        const double length = (b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]);
        if (length > longest)
        {
            longest = length;
            lead = k;
        }
    }
    std::rotate(t, t + lead, t + 3);
}

// Each vertex the tessellator added where corners meet stands for the corner at its place;
// any other was added where edges cross.
void FaceSplitter::resolveAdded()
{
    const auto count = static_cast<std::int32_t>(m_corners.size());
    const double tolerance = kSamePlaceShare * m_extent;
    m_resolved.clear();
    for (const p2t_vex_info_t& added : m_added)
    {
        std::int32_t at = -1;
        for (int s = 0; s < 4 && at < 0; ++s)
        {
            const std::int32_t source = added.index[s];
            if (added.weight[s] <= 0.0 || source < 0 || source >= count + std::int32_t(m_resolved.size()))
                continue;
            const std::int32_t corner = source < count ? source : m_resolved[std::size_t(source - count)];
            if (corner >= 0 && std::fabs(m_plane[3 * corner] - added.x) <= tolerance &&
                std::fabs(m_plane[3 * corner + 1] - added.y) <= tolerance)
                at = corner;
        }
        m_resolved.push_back(at);
    }
}

} // namespace cwmesh

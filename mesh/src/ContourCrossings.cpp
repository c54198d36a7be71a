/*
 * Counts how often the edges of closed contours cross each other in x and y. The contours are
 * first turned into a flat edge list; with few edges every pair is tested, otherwise the number is
 * estimated from randomly picked pairs. Both ways stop early once the result exceeds the limit, so
 * a larger return value says just that the limit was passed.
 */
#include "ContourCrossings.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace cwmesh
{

namespace
{

struct Edge
{
    double ax, ay, bx, by;
};

// Twice the signed area of the triangle abc: positive when c lies left of the line from a to b,
// zero when it is on it. For (0,0), (1,0), (0,1) it is 1.
double orientation(double ax, double ay, double bx, double by, double cx, double cy)
{
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// Zero is opposite to nothing, so edges that merely touch, share a corner or overlap on one line
// are not crossings.
bool opposite(double a, double b)
{
    return (a > 0.0 && b < 0.0) || (a < 0.0 && b > 0.0);
}

bool cross(const Edge& p, const Edge& q)
{
    // Edges whose bounding boxes are apart cannot cross, which spares most distant pairs the
    // products below.
    if (std::max(p.ax, p.bx) < std::min(q.ax, q.bx) || std::max(q.ax, q.bx) < std::min(p.ax, p.bx) ||
        std::max(p.ay, p.by) < std::min(q.ay, q.by) || std::max(q.ay, q.by) < std::min(p.ay, p.by))
        return false;
    return opposite(orientation(p.ax, p.ay, p.bx, p.by, q.ax, q.ay), orientation(p.ax, p.ay, p.bx, p.by, q.bx, q.by)) &&
           opposite(orientation(q.ax, q.ay, q.bx, q.by, p.ax, p.ay), orientation(q.ax, q.ay, q.bx, q.by, p.bx, p.by));
}

std::vector<Edge> edgesOf(const double* coordinates, std::uint32_t vertexCount,
                          const std::vector<std::int32_t>& contourEnds)
{
    std::vector<Edge> edges;
    edges.reserve(vertexCount);
    std::uint32_t start = 0;
    for (std::int32_t endValue : contourEnds)
    {
        // Ends are exclusive vertex numbers: {4, 8} means vertices 0 to 3 and 4 to 7. Negative or
        // too large values are clamped to the array.
        const auto end = std::min(static_cast<std::uint32_t>(std::max(endValue, 0)), vertexCount);
        for (std::uint32_t i = start; i < end; ++i)
        {
            const double* a = coordinates + 3 * std::size_t(i);
            // The last vertex joins back to the first of its contour.
            const double* b = coordinates + 3 * std::size_t(i + 1 < end ? i + 1 : start);
            if (a[0] != b[0] || a[1] != b[1])
                edges.push_back({a[0], a[1], b[0], b[1]});
        }
        // An end below the current start adds no edges and never moves the start back, so no
        // vertex is used twice.
        start = std::max(start, end);
    }
    return edges;
}

std::size_t countAll(const std::vector<Edge>& edges, std::size_t limit)
{
    std::size_t found = 0;
    // Starting j after i tests each pair once; the early return gives limit + 1.
    for (std::size_t i = 0; i < edges.size(); ++i)
        for (std::size_t j = i + 1; j < edges.size(); ++j)
            if (cross(edges[i], edges[j]) && ++found > limit)
                return found;
    return found;
}

// A fixed generator: the same contours always get the same answer.
class SplitMix
{
public:
    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

private:
    std::uint64_t m_state = 0x5EED;
};

} // namespace

std::size_t ContourCrossings::count(const double* coordinates, std::uint32_t vertexCount,
                                    const std::vector<std::int32_t>& contourEnds, std::size_t limit)
{
    const std::vector<Edge> edges = edgesOf(coordinates, vertexCount, contourEnds);
    const double n = static_cast<double>(edges.size());
    const double pairs = n * (n - 1.0) / 2.0;
    // As many pair tests as the tessellator's own sweep over the edges takes steps, roughly.
    const double samples = 16.0 * n + 20000.0;
    // With 200 edges, 19900 pairs against 23200 samples are counted exactly; with 1000, 499500
    // pairs against 36000 are sampled, and each hit stands for 13.875 pairs. Sampling therefore
    // has at least two edges to draw from.
    if (pairs <= samples)
        return countAll(edges, limit);
    const double scale = pairs / samples;
    SplitMix random;
    std::size_t hits = 0;
    for (double s = 0; s < samples; ++s)
    {
        const std::size_t i = random.below(edges.size());
        const std::size_t j = random.below(edges.size() - 1);
        // j comes from one value fewer and steps over i, so an edge is never paired with itself:
        // for i = 2, j = 1 stays 1 and j = 2 becomes 3.
        if (cross(edges[i], edges[j < i ? j : j + 1]))
        {
            // The estimate only grows with further samples.
            const double estimate = static_cast<double>(++hits) * scale;
            // Adding one to the largest size_t would wrap to zero.
            if (estimate > static_cast<double>(limit))
                return limit == std::numeric_limits<std::size_t>::max() ? limit : limit + 1;
        }
    }
    return static_cast<std::size_t>(static_cast<double>(hits) * scale);
}

} // namespace cwmesh

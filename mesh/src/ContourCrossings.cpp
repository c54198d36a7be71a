#include "ContourCrossings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace cwmesh
{

namespace
{

struct Edge
{
    double ax, ay, bx, by;
};

struct Box
{
    double minX, minY, maxX, maxY;
};

double orientation(double ax, double ay, double bx, double by, double cx, double cy)
{
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

bool overlaps(const Edge& e, const Box& b)
{
    if (std::max(e.ax, e.bx) < b.minX || std::min(e.ax, e.bx) > b.maxX || std::max(e.ay, e.by) < b.minY ||
        std::min(e.ay, e.by) > b.maxY)
        return false;
    // Within the bounds, the edge misses the box only when all corners lie on one side of it.
    int above = 0;
    int below = 0;
    for (const double x : {b.minX, b.maxX})
        for (const double y : {b.minY, b.maxY})
        {
            const double o = orientation(e.ax, e.ay, e.bx, e.by, x, y);
            above += o > 0.0;
            below += o < 0.0;
        }
    return above < 4 && below < 4;
}

// Splits the plane into quarters until few edges share a cell, so that only edges close to each
// other are compared. A crossing is counted in the cell that holds its point.
class Counter
{
public:
    Counter(std::vector<Edge> edges, std::size_t limit, std::size_t workBudget)
        : m_edges(std::move(edges)), m_limit(limit), m_budget(workBudget)
    {
    }

    std::size_t run()
    {
        if (m_edges.empty())
            return 0;
        Box box{m_edges[0].ax, m_edges[0].ay, m_edges[0].ax, m_edges[0].ay};
        std::vector<std::uint32_t> all(m_edges.size());
        for (std::uint32_t i = 0; i < all.size(); ++i)
        {
            const Edge& e = m_edges[i];
            box = {std::min({box.minX, e.ax, e.bx}), std::min({box.minY, e.ay, e.by}),
                   std::max({box.maxX, e.ax, e.bx}), std::max({box.maxY, e.ay, e.by})};
            all[i] = i;
        }
        m_root = box;
        visit(box, all, 0);
        return m_found;
    }

private:
    static constexpr std::size_t leafEdges = 8;
    static constexpr int maxDepth = 24;

    bool exhausted() const { return m_found > m_limit; }

    // Gives up, reporting more than the limit, once the work runs past its budget.
    bool spend(std::size_t work)
    {
        m_work += work;
        if (m_work > m_budget)
            m_found = m_limit + 1;
        return !exhausted();
    }

    void visit(const Box& box, const std::vector<std::uint32_t>& edges, int depth)
    {
        if (exhausted())
            return;
        if (edges.size() <= leafEdges || depth == maxDepth)
        {
            compareAll(box, edges);
            return;
        }
        const double midX = 0.5 * (box.minX + box.maxX);
        const double midY = 0.5 * (box.minY + box.maxY);
        const Box quarters[4] = {{box.minX, box.minY, midX, midY},
                                 {midX, box.minY, box.maxX, midY},
                                 {box.minX, midY, midX, box.maxY},
                                 {midX, midY, box.maxX, box.maxY}};
        for (const Box& quarter : quarters)
        {
            std::vector<std::uint32_t> inside;
            for (std::uint32_t i : edges)
                if (overlaps(m_edges[i], quarter))
                    inside.push_back(i);
            if (!spend(edges.size()))
                return;
            visit(quarter, inside, depth + 1);
            if (exhausted())
                return;
        }
    }

    void compareAll(const Box& box, const std::vector<std::uint32_t>& edges)
    {
        for (std::size_t i = 0; i < edges.size(); ++i)
        {
            if (!spend(edges.size() - i))
                return;
            for (std::size_t j = i + 1; j < edges.size(); ++j)
            {
                if (crossIn(m_edges[edges[i]], m_edges[edges[j]], box) && ++m_found > m_limit)
                    return;
            }
        }
    }

    bool crossIn(const Edge& p, const Edge& q, const Box& box) const
    {
        const double o1 = orientation(p.ax, p.ay, p.bx, p.by, q.ax, q.ay);
        const double o2 = orientation(p.ax, p.ay, p.bx, p.by, q.bx, q.by);
        const double o3 = orientation(q.ax, q.ay, q.bx, q.by, p.ax, p.ay);
        const double o4 = orientation(q.ax, q.ay, q.bx, q.by, p.bx, p.by);
        if (!((o1 > 0.0 && o2 < 0.0) || (o1 < 0.0 && o2 > 0.0)) || !((o3 > 0.0 && o4 < 0.0) || (o3 < 0.0 && o4 > 0.0)))
            return false;
        const double t = o3 / (o3 - o4);
        const double x = p.ax + t * (p.bx - p.ax);
        const double y = p.ay + t * (p.by - p.ay);
        // Half-open cells, so a crossing on a cell border is counted once; the outer border is closed.
        return x >= box.minX && y >= box.minY && (x < box.maxX || x == m_root.maxX) &&
               (y < box.maxY || y == m_root.maxY);
    }

    std::vector<Edge> m_edges;
    std::size_t m_limit;
    std::size_t m_budget;
    std::size_t m_work = 0;
    std::size_t m_found = 0;
    Box m_root{};
};

} // namespace

std::size_t ContourCrossings::count(const double* coordinates, std::uint32_t vertexCount,
                                    const std::vector<std::int32_t>& contourEnds, std::size_t limit)
{
    std::vector<Edge> edges;
    edges.reserve(vertexCount);
    std::uint32_t start = 0;
    for (std::int32_t endValue : contourEnds)
    {
        const auto end = std::min(static_cast<std::uint32_t>(std::max(endValue, 0)), vertexCount);
        for (std::uint32_t i = start; i < end; ++i)
        {
            const double* a = coordinates + 3 * std::size_t(i);
            const double* b = coordinates + 3 * std::size_t(i + 1 < end ? i + 1 : start);
            if (a[0] != b[0] || a[1] != b[1])
                edges.push_back({a[0], a[1], b[0], b[1]});
        }
        start = std::max(start, end);
    }
    // Comparable to the tessellator's own sweep over the edges and the crossings it may make.
    const double n = static_cast<double>(edges.size()) + 16.0;
    const double work = 64.0 * (n + static_cast<double>(std::min<std::size_t>(limit, SIZE_MAX / 2))) * std::log2(n);
    const auto budget = static_cast<std::size_t>(std::min(work, 1e18));
    return Counter(std::move(edges), limit, budget).run();
}

} // namespace cwmesh

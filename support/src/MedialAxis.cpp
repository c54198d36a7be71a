/*
 * Reduces a polygon with holes to centre lines by way of the Voronoi diagram of its edges. Edges
 * outside the part are coloured first, so that what is then flooded from the outer contour is the
 * inner skeleton. That skeleton becomes a tree of nodes, whose forked ends are merged into single
 * ends and whose short side branches are cut before the tree is written out as polylines. The
 * nodes point at vertices owned by the diagram, and merging moves those vertices in place, so the
 * diagram must outlive the tree. Only vertices are used, so curved Voronoi edges come out as
 * straight pieces.
 */
#include "MedialAxis.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace support
{

namespace
{

using Segment = boost::polygon::segment_data<std::int32_t>;
using BPoint = boost::polygon::point_data<std::int32_t>;

// Edge colours.
constexpr std::size_t kUnmarked = 0;
// Part of the skeleton but not yet in the tree; makeGraph turns it into kTaken.
constexpr std::size_t kInside = 1;
constexpr std::size_t kOutside = 2;
// Already turned into a tree link, so it is not walked again from its other end.
constexpr std::size_t kTaken = 3;

struct Vec
{
    double x;
    double y;
};

Vec at(const MedialAxis::Vertex* v)
{
    return {v->x(), v->y()};
}

Vec sub(Vec a, Vec b)
{
    return {a.x - b.x, a.y - b.y};
}

double dot(Vec a, Vec b)
{
    return a.x * b.x + a.y * b.y;
}

double norm(Vec a)
{
    return std::sqrt(dot(a, a));
}

// Unit vector from a to b; false when the two coincide.
bool direction(Vec a, Vec b, Vec& u)
{
    const Vec d = sub(b, a);
    const double len = norm(d);
    // Written as a negation so that a NaN length is refused as well.
    if (!(len > 0.0))
        return false;
    u = {d.x / len, d.y / len};
    return true;
}

// markInside counts the inside edges of a vertex in the vertex colour, and the merges overwrite
// it. Nodes made from the same vertex share the value.
std::size_t degree(const MedialAxis::GraphNode* node)
{
    return node->vertex->color();
}

void setDegree(const MedialAxis::GraphNode* node, std::size_t d)
{
    node->vertex->color(d);
}

// The diagram owns its vertices as plain objects, so they may be moved in place; the
// incident edge and the colour stay.
void moveVertex(const MedialAxis::Vertex* v, Vec p)
{
    auto* target = const_cast<MedialAxis::Vertex*>(v);
    MedialAxis::Vertex moved(p.x, p.y);
    moved.incident_edge(target->incident_edge());
    moved.color(target->color());
    *target = moved;
}

// The diagram is built on 32-bit coordinates, and the casts in appendRingSegments would alter
// anything larger.
bool fitsInt32(const ClipperLib::IntPoint& p)
{
    constexpr ClipperLib::cInt lo = std::numeric_limits<std::int32_t>::min();
    constexpr ClipperLib::cInt hi = std::numeric_limits<std::int32_t>::max();
    return p.X >= lo && p.X <= hi && p.Y >= lo && p.Y <= hi;
}

// The closing edge first, then 0-1, 1-2, ...; repeated points give no segment, and a flat
// ring (all its points on one line) none at all: its edges would overlap each other.
void appendRingSegments(const ClipperLib::Path& ring, std::vector<Segment>& segments)
{
    // Clipper also reports area 0 for fewer than three points, so an empty ring never reaches the
    // modulo below.
    if (ClipperLib::Area(ring) == 0.0)
        return;
    const std::size_t n = ring.size();
    for (std::size_t k = 0; k < n; ++k)
    {
        // Adding n before subtracting keeps the unsigned index from wrapping: k = 0 gives n - 1,
        // the last point.
        const ClipperLib::IntPoint& a = ring[(k + n - 1) % n];
        const ClipperLib::IntPoint& b = ring[k];
        if (a == b)
            continue;
        segments.emplace_back(BPoint(static_cast<std::int32_t>(a.X), static_cast<std::int32_t>(a.Y)),
                              BPoint(static_cast<std::int32_t>(b.X), static_cast<std::int32_t>(b.Y)));
    }
}

// Calls f on every edge that starts at v, in the builder's rotation order.
template <typename F> void forEachIncident(const MedialAxis::Vertex* v, F f)
{
    const MedialAxis::Edge* first = v->incident_edge();
    if (!first)
        return;
    const MedialAxis::Edge* e = first;
    do
    {
        f(e);
        e = e->rot_next();
    } while (e != first);
}

void markWithTwin(const MedialAxis::Edge* e, std::size_t colour)
{
    e->color(colour);
    e->twin()->color(colour);
}

// Colours every primary, not yet coloured edge reachable from seed through such edges,
// with its twin; onEdge sees each once. Boundaries stop the flood: there the inside and
// the outside meet only through secondary edges.
template <typename OnEdge> void flood(const MedialAxis::Vertex* seed, std::size_t colour, OnEdge onEdge)
{
    std::vector<const MedialAxis::Vertex*> stack{seed};
    while (!stack.empty())
    {
        const MedialAxis::Vertex* v = stack.back();
        stack.pop_back();
        forEachIncident(v,
                        [&](const MedialAxis::Edge* e)
                        {
                            if (!e->is_primary() || e->color() != kUnmarked)
                                return;
                            // Marking before the push is what ends the flood on cycles, and
                            // marking the twin keeps onEdge from seeing the same edge from its
                            // other end.
                            markWithTwin(e, colour);
                            onEdge(e);
                            // An edge that runs to infinity has no vertex here.
                            if (e->vertex1())
                                stack.push_back(e->vertex1());
                        });
    }
}

// Among the nodes that keep accepts, the one whose vertex reaches farthest from base along
// u, strictly beyond 0 (the first of equals); null when none does.
template <typename Keep>
MedialAxis::GraphNode* farthestAlong(const std::vector<MedialAxis::GraphNode*>& nodes, Vec base, Vec u,
                                     Keep keep, double& reach)
{
    MedialAxis::GraphNode* found = nullptr;
    reach = 0.0;
    for (MedialAxis::GraphNode* n : nodes)
    {
        if (!keep(n))
            continue;
        const double proj = dot(sub(at(n->vertex), base), u);
        if (proj > reach)
        {
            reach = proj;
            found = n;
        }
    }
    return found;
}

Vec advanced(Vec base, Vec u, double by)
{
    return {base.x + u.x * by, base.y + u.y * by};
}

ClipperLib::IntPoint rounded(const MedialAxis::Vertex* v)
{
    return {static_cast<ClipperLib::cInt>(v->x() + 0.5), static_cast<ClipperLib::cInt>(v->y() + 0.5)};
}

} // namespace

void MedialAxis::construct(const ClipperLib::Paths& part, int pruneLength, ClipperLib::Paths& out)
{
    out.clear();
    // One point out of range gives up the whole part and leaves out empty.
    for (const ClipperLib::Path& ring : part)
        for (const ClipperLib::IntPoint& p : ring)
            if (!fitsInt32(p))
                return;
    const std::size_t outerSegments = makeVoronoi(part);
    markOutside();
    markInside(outerSegments);
    // No inside edge, as for a flat outline: out stays empty.
    if (!makeGraph())
        return;
    // Merging comes before pruning, since it changes both the positions and the branch lengths
    // that pruning measures.
    mergeLeafs();
    pruneGraph(static_cast<double>(pruneLength));
    buildPath(out);
    clear();
}

std::size_t MedialAxis::makeVoronoi(const ClipperLib::Paths& part)
{
    std::vector<Segment> segments;
    std::size_t outerSegments = 0;
    for (std::size_t r = 0; r < part.size(); ++r)
    {
        appendRingSegments(part[r], segments);
        // Segments of the outer ring come first, so a source index below this count means the
        // outer contour.
        if (r == 0)
            outerSegments = segments.size();
    }
    m_diagram = std::make_unique<Diagram>();
    // Old nodes point into the diagram that was just replaced.
    m_nodes.clear();
    m_insideCount = 0;
    boost::polygon::construct_voronoi(segments.begin(), segments.end(), m_diagram.get());
    return outerSegments;
}

void MedialAxis::markOutside()
{
    for (const Edge& edge : m_diagram->edges())
    {
        // A primary edge without an end cannot lie within a closed outline, so each one is a sure
        // start for the outside.
        if (!edge.is_primary() || edge.color() != kUnmarked || edge.is_finite())
            continue;
        edge.color(kOutside);
        // An infinite edge may have its one vertex at either end, or none at all; without one
        // there is nothing to flood from.
        const Vertex* seed = edge.vertex0() ? edge.vertex0() : edge.vertex1();
        if (seed)
            flood(seed, kOutside, [](const Edge*) {});
    }
}

void MedialAxis::markInside(std::size_t outerSegments)
{
    m_insideCount = 0;
    // Needs markOutside to have run: any primary edge still unmarked beside an outer segment is
    // then taken as inside. One flood from the first such edge is enough, hence the return.
    for (const Edge& edge : m_diagram->edges())
        if (edge.is_primary() && edge.color() == kUnmarked && edge.cell()->source_index() < outerSegments &&
            edge.vertex0())
        {
            // Only the skeleton that touches the outer contour: edges inside holes stay out.
            flood(edge.vertex0(), kInside,
                  [&](const Edge* e)
                  {
                      // Each edge adds one to both of its ends, which is the count that degree()
                      // reads.
                      e->vertex0()->color(e->vertex0()->color() + 1);
                      if (e->vertex1())
                          e->vertex1()->color(e->vertex1()->color() + 1);
                      ++m_insideCount;
                  });
            return;
        }
}

bool MedialAxis::makeGraph()
{
    m_nodes.clear();
    // Links between nodes are plain pointers: the vector must never grow past this.
    m_nodes.reserve(static_cast<std::size_t>(m_insideCount) + 1);
    const Edge* first = nullptr;
    for (const Edge& edge : m_diagram->edges())
        if (edge.color() == kInside)
        {
            first = &edge;
            break;
        }
    if (!first)
        return false;
    // Prefers an end with two or more edges, so the root is a tip only when the skeleton is a
    // single edge.
    const Vertex* rootVertex = first->vertex0()->color() >= 2 ? first->vertex0() : first->vertex1();
    m_nodes.push_back(GraphNode{rootVertex, nullptr, {}});
    std::vector<GraphNode*> stack{&m_nodes.back()};
    while (!stack.empty())
    {
        GraphNode* node = stack.back();
        stack.pop_back();
        forEachIncident(node->vertex,
                        [&](const Edge* e)
                        {
                            if (e->color() != kInside || !e->vertex1() ||
                                m_nodes.size() == m_nodes.capacity())
                                return;
                            // Must precede the child's own visit, or the child would link straight
                            // back to this node.
                            markWithTwin(e, kTaken);
                            m_nodes.push_back(GraphNode{e->vertex1(), node, {}});
                            node->children.push_back(&m_nodes.back());
                            stack.push_back(&m_nodes.back());
                        });
    }
    return true;
}

void MedialAxis::mergeLeafs()
{
    GraphNode* root = &m_nodes.front();
    std::size_t nonLeaves = 0;
    std::size_t leaves = 0;
    GraphNode* branch = nullptr;
    for (GraphNode* child : root->children)
    {
        // A node cut from a cycle counts as a branch too, since its vertex keeps a degree of at
        // least 2.
        if (degree(child) >= 2)
        {
            ++nonLeaves;
            branch = child;
        }
        else
            ++leaves;
    }
    if (nonLeaves == 0)
        mergeStarLeaf();
    else if (nonLeaves == 1 && leaves >= 2)
        mergeHeadLeaf(branch);

    // Read after the root's merge, which may have replaced its children. Parents are handled
    // before their children, so a node that becomes a tip here does not cause its parent to be
    // merged in turn.
    std::vector<GraphNode*> stack(root->children.begin(), root->children.end());
    while (!stack.empty())
    {
        GraphNode* node = stack.back();
        stack.pop_back();
        const bool branches = std::any_of(node->children.begin(), node->children.end(),
                                          [](const GraphNode* c) { return degree(c) >= 2; });
        // A vertex on a cycle has more inside edges than tree links.
        if (branches || node->children.size() + 1 < degree(node))
            stack.insert(stack.end(), node->children.begin(), node->children.end());
        else if (node->children.size() > 1)
            mergeLeaf(node);
    }
}

// Replaces a fork of tips by one tip straight ahead. With the parent at (10, 10), the node at (90,
// 10) and tips at (100, 0) and (100, 20), the direction is (1, 0) and the reach 10, so the node
// moves to (100, 10). If no tip lies ahead, the fork stays.
void MedialAxis::mergeLeaf(GraphNode* node)
{
    if (!node->parent)
        return;
    const Vec base = at(node->vertex);
    Vec u;
    double reach = 0.0;
    if (!direction(at(node->parent->vertex), base, u) ||
        !farthestAlong(
            node->children, base, u, [](const GraphNode*) { return true; }, reach))
        return;
    moveVertex(node->vertex, advanced(base, u, reach));
    node->children.clear();
    // A degree of 1 marks a real tip; left at 3, pruneGraph would take the childless node for a
    // cut cycle.
    setDegree(node, 1);
}

// The same merge for the root, which has no parent: the direction runs from its only branch
// through the root. With the branch at (90, 10), the root at (10, 10) and tips at (0, 0) and (0,
// 20), the root moves to (0, 10).
void MedialAxis::mergeHeadLeaf(GraphNode* child)
{
    GraphNode* root = &m_nodes.front();
    const Vec base = at(root->vertex);
    Vec u;
    double reach = 0.0;
    if (!direction(at(child->vertex), base, u) ||
        !farthestAlong(
            root->children, base, u, [](const GraphNode* n) { return degree(n) == 1; }, reach))
        return;
    moveVertex(root->vertex, advanced(base, u, reach));
    root->children = {child};
    setDegree(root, 1);
}

// Turns a star of tips into one line through the root. For a root at (0, 0) and tips (10, 6), (10,
// -6) and (-8, 0), the first is a, the second b as the one reaching farthest along a's direction,
// and their middle is (10, 0). The opposite direction is (-1, 0), where the third reaches 8, so
// the line runs from (10, 0) through the root to (-8, 0).
void MedialAxis::mergeStarLeaf()
{
    GraphNode* root = &m_nodes.front();
    std::vector<GraphNode*>& kids = root->children;
    if (kids.size() < 3)
        return;
    const Vec base = at(root->vertex);
    GraphNode* a = nullptr;
    double farthest = -1.0;
    for (GraphNode* c : kids)
    {
        const double d = norm(sub(at(c->vertex), base));
        if (d > farthest)
        {
            farthest = d;
            a = c;
        }
    }
    Vec u;
    if (!direction(base, at(a->vertex), u))
        return;
    GraphNode* b = nullptr;
    double bestB = -1000000.0;
    for (GraphNode* c : kids)
    {
        if (c == a)
            continue;
        const double proj = dot(sub(at(c->vertex), base), u);
        if (proj >= bestB)
        {
            bestB = proj;
            b = c;
        }
    }
    const Vec pa = at(a->vertex);
    const Vec pb = at(b->vertex);
    const Vec mid{(pa.x + pb.x) / 2.0, (pa.y + pb.y) / 2.0};
    Vec w;
    if (!direction(mid, base, w))
        return;
    double reachC = 0.0;
    GraphNode* c = farthestAlong(
        kids, base, w, [&](const GraphNode* k) { return k != a && k != b; }, reachC);
    if (!c)
        return;
    // Vertices move only from here on, so each early return above leaves the star untouched.
    moveVertex(a->vertex, mid);
    moveVertex(c->vertex, advanced(base, w, reachC));
    kids = {a, c};
    setDegree(root, 2);
}

// Visits children before their parent without recursion. The number of lengths gathered in an
// entry is also the index of its next child, and parents are named by index because push_back may
// move the entries.
void MedialAxis::pruneGraph(double length)
{
    // Index 0 is a sentinel that collects the root's length.
    std::vector<StackInfo> stack(1);
    stack.push_back(StackInfo{&m_nodes.front(), 0, {}});
    while (stack.size() > 1)
    {
        const std::size_t top = stack.size() - 1;
        GraphNode* node = stack[top].node;
        if (stack[top].lengths.size() < node->children.size())
        {
            stack.push_back(StackInfo{node->children[stack[top].lengths.size()], top, {}});
            continue;
        }
        double branch = 0.0;
        if (!node->children.empty())
            branch = pruneNode(stack[top], length);
        else if (degree(node) >= 2)
            branch = length; // cut from a cycle: never pruned
        // Hands the finished length to the parent, which needs one for each child before it is
        // pruned itself.
        stack[stack[top].parentIndex].lengths.push_back(branch);
        stack.pop_back();
    }
}

// Keeps the longest branches and those of at least the given length. With a length of 50, branches
// of 80, 60 and 30 below a parent keep 80 and 60; branches of 40 and 30 keep just 40. Requires at
// least one child and a length for each.
double MedialAxis::pruneNode(StackInfo& entry, double length)
{
    GraphNode* node = entry.node;
    const Vec base = at(node->vertex);
    std::vector<std::pair<double, GraphNode*>> branches;
    branches.reserve(node->children.size());
    for (std::size_t i = 0; i < node->children.size(); ++i)
        branches.emplace_back(norm(sub(at(node->children[i]->vertex), base)) + entry.lengths[i],
                              node->children[i]);
    std::stable_sort(branches.begin(), branches.end(),
                     [](const auto& l, const auto& r) { return l.first > r.first; });
    // The root may keep two so that a line can pass through it; below a parent one is enough to
    // carry the line on.
    std::size_t keep = 2;
    if (node->parent)
        keep = degree(node) <= node->children.size() + 1 ? 1 : 0;
    node->children.clear();
    for (std::size_t i = 0; i < branches.size(); ++i)
    {
        // The branches are sorted longest first, so everything after this one is too short as
        // well.
        if (i >= keep && branches[i].first < length)
            break;
        node->children.push_back(branches[i].second);
    }
    const double longest = branches.front().first;
    // On a cycle the result is at least the pruning length, so no ancestor can cut the cycle open.
    return keep == 0 ? std::max(length, longest) : longest;
}

void MedialAxis::buildPath(ClipperLib::Paths& out) const
{
    if (m_nodes.empty())
        return;
    std::vector<const GraphNode*> stack{&m_nodes.front()};
    ClipperLib::Path current;
    while (!stack.empty())
    {
        const GraphNode* node = stack.back();
        stack.pop_back();
        current.push_back(rounded(node->vertex));
        if (!node->children.empty())
        {
            // The last child is popped next, so the current polyline goes on through it while its
            // siblings wait.
            stack.insert(stack.end(), node->children.begin(), node->children.end());
            continue;
        }
        // For a root R with children A and B, the first polyline is R, B. The next is R, A, which
        // is reversed, loses its R and goes in front: A, R, B. The first polyline then no longer
        // starts at R, so a third child C gives a separate R, C.
        if (!out.empty() && current.front() == out.front().front())
        {
            // The first branch back to the root joins the first polyline into a through-line.
            std::reverse(current.begin(), current.end());
            current.pop_back();
            out.front().insert(out.front().begin(), current.begin(), current.end());
        }
        else
            out.push_back(current);
        current.clear();
        // The next branch starts at its parent's point, so that it stays joined to the line it
        // leaves.
        if (!stack.empty() && stack.back()->parent)
            current.push_back(rounded(stack.back()->parent->vertex));
    }
}

// The nodes are useless without the diagram, so both go together; shrink_to_fit asks for the node
// memory back too.
void MedialAxis::clear()
{
    m_diagram.reset();
    m_nodes.clear();
    m_nodes.shrink_to_fit();
    m_insideCount = 0;
}

} // namespace support

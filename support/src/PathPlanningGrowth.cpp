// One growth step of the tree planner: combining close branches, pairing free branch tops
// into junctions, aiming free branches lower and advancing every branch by one layer.
#include "PathPlanning.h"

#include "ModelSliceData.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

namespace support
{

namespace
{
constexpr std::size_t kPairChunk = 250;

// A pairing candidate as the search reads it.
struct Candidate
{
    const PathPlanning::NodePtr* node;
    SupportPoint last;
    bool free;
};

// Copies what the quadratic searches read into one flat array. Null or empty nodes keep their
// place with free false, so an index here is also the position in the list. The entries point into
// the list, which must outlive them unchanged.
std::vector<Candidate> candidatesOf(const std::list<PathPlanning::NodePtr>& list)
{
    std::vector<Candidate> out;
    out.reserve(list.size());
    for (const PathPlanning::NodePtr& node : list)
    {
        const bool usable = node && !node->points.empty();
        out.push_back({&node, usable ? node->points.back() : SupportPoint(), usable && !node->getParent()});
    }
    return out;
}

double squared(ClipperLib::cInt dx, ClipperLib::cInt dy)
{
    // Converted before multiplying, so large coordinates cannot overflow the integer type.
    return static_cast<double>(dx) * static_cast<double>(dx) + static_cast<double>(dy) * static_cast<double>(dy);
}
} // namespace

void PathPlanning::growPaths(NodeList& active, int layer)
{
    // The order matters: branches already close are combined first, free tops are then paired, and
    // only those still without a junction get a target of their own. growBranch moves nothing that
    // has no parent. The radius is half the post in micrometres, 600 for a diameter of 1.2.
    combinePaths(active, layer, static_cast<int>(m_param.postDiameter * 0.5f * 1000.0f + 0.5f));
    groupPaths(active);
    for (const NodePtr& node : active)
        if (node && !node->points.empty() && !node->bottomContact && node->points.back().layer >= layer &&
            !node->getParent())
            adjustPath(node);

    // Reached junctions are gathered apart and finished branches only leave a null slot, so the
    // indices hold during the loop and a new junction does not grow until the next layer.
    NodeList reached;
    const std::size_t count = active.size();
    for (std::size_t i = 0; i < count; ++i)
        growBranch(active, i, layer, reached);
    active.erase(std::remove(active.begin(), active.end(), nullptr), active.end());

    // Newly reached junctions join in the order they were made, each once, so a run
    // repeats exactly whatever the addresses of its nodes.
    std::sort(reached.begin(), reached.end(), [](const NodePtr& a, const NodePtr& b) { return a->serial() < b->serial(); });
    reached.erase(std::unique(reached.begin(), reached.end()), reached.end());
    // The set also knows the branches already active, so a junction that is in the list does not
    // enter it twice.
    std::unordered_set<const PathNode*> present;
    for (const NodePtr& node : active)
        present.insert(node.get());
    for (const NodePtr& node : reached)
        if (present.insert(node.get()).second)
            active.push_back(node);
}

void PathPlanning::growBranch(NodeList& active, std::size_t index, int layer, NodeList& reached)
{
    // A copy of the pointer, since the slot in active may be cleared while the node is still in
    // use.
    const NodePtr node = active[index];
    if (!node || node->points.empty())
        return;
    NodePtr parent = node->getParent();
    const int below = layer - 1;
    // A branch whose last point lies below the next slice waits until the loop has come down to
    // it.
    if (!parent || node->points.back().layer < below)
        return;
    // The position is computed from the last point and the junction, so a straight stretch adds no
    // point per layer; points are stored only where the way bends or ends.
    const ClipperLib::IntPoint q = positionAt(*node, below);
    ClipperLib::IntPoint hit;
    // Contact with the model is tested before the clearance, because it ends the branch while the
    // clearance only turns it aside.
    if (isHitLayerPolygon(q, 0.25f * m_param.postDiameter, below, hit))
    {
        endOnModel(node, hit, layer);
        active[index].reset();
        return;
    }
    if (inClearance(q, below))
    {
        // The branch is pinned at this layer while its junction is still linked, since positionAt
        // needs that link. Only then is it released and given a new target, which starts from the
        // pinned point.
        if (node->points.back().layer > layer)
        {
            const ClipperLib::IntPoint at = positionAt(*node, layer);
            pushPathPoint(node->points, {at.X, at.Y, layer}, node->topContact || node->bottomContact);
        }
        else if (parent->points.front().layer <= 0)
        {
            parent->bottomContact = false;
        }
        endPathGrowth(node, layer);
        adjustPath(node);
        if (below == 0)
            node->bottomContact = false;
        // adjustPath has linked a new junction, and the test below must use that one.
        parent = node->getParent();
    }
    // The junction is reached once the next slice is at or below its layer: at layer 51 the slice
    // is 50, so a junction at 50 counts. The branch takes the junction's first point as its end,
    // leaves the list and lets the junction grow on.
    if (parent->points.front().layer >= below)
    {
        pushPathPoint(node->points, parent->points.front(), node->topContact || parent->bottomContact);
        node->bottomContact = false;
        reached.push_back(parent);
        active[index].reset();
    }
}

// The branch's way down touches the model at hit: it ends there. A junction reached just
// now is given up and its branches end there instead.
void PathPlanning::endOnModel(const NodePtr& node, const ClipperLib::IntPoint& hit, int layer)
{
    if (node->points.size() == 1 && node->points.front().layer == layer)
    {
        // Copied first, because endPathGrowth clears the junction's child slots during the loop.
        const NodePtr children[] = {node->leftChild, node->rightChild};
        for (const NodePtr& child : children)
        {
            if (!child)
                continue;
            child->points.back().x = hit.X;
            child->points.back().y = hit.Y;
            m_nodes.push_back(child);
            child->bottomContact = true;
            endPathGrowth(child, layer);
        }
        return;
    }
    // The hit was found on the slice below, but the branch ends at layer itself, one above it. A
    // last point already at that layer is moved instead of adding a second one at the same height.
    if (node->points.back().layer > layer)
        pushPathPoint(node->points, {hit.X, hit.Y, layer}, node->topContact || node->bottomContact);
    else
    {
        node->points.back().x = hit.X;
        node->points.back().y = hit.Y;
    }
    node->bottomContact = true;
    endPathGrowth(node, layer);
    m_nodes.push_back(node);
}

namespace
{
// Positions of the active branches at one layer, bucketed in squares of the merge radius so
// that a branch finds the others within that radius without visiting all of them.
class LayerPositions
{
public:
    // The cell is kept at 1 or more, as it is a divisor. The list is held by reference, so it must
    // outlive this object and any change to it calls for update().
    LayerPositions(const PathPlanning::NodeList& active, int layer, ClipperLib::cInt cell)
        : m_active(active)
        , m_layer(layer)
        , m_cell(std::max<ClipperLib::cInt>(cell, 1))
    {
        update();
    }

    // Called after any branch changed its way: every position is taken again.
    void update()
    {
        m_live.assign(m_active.size(), false);
        m_at.resize(m_active.size());
        m_grid.clear();
        for (std::size_t k = 0; k < m_active.size(); ++k)
        {
            const PathPlanning::NodePtr& node = m_active[k];
            // Null, empty or lower branches are left out of the grid. Their entry in m_at may be
            // stale, so at(k) has a meaning only where live(k) is true.
            if (!node || node->points.empty() || node->points.back().layer < m_layer)
                continue;
            m_live[k] = true;
            m_at[k] = PathPlanning::positionAt(*node, m_layer);
            m_grid[key(cellOf(m_at[k].X), cellOf(m_at[k].Y))].push_back(k);
        }
    }

    bool live(std::size_t k) const { return m_live[k]; }
    const ClipperLib::IntPoint& at(std::size_t k) const { return m_at[k]; }

    // Indices of the live branches within one cell of p, in list order.
    std::vector<std::size_t> near(const ClipperLib::IntPoint& p) const
    {
        std::vector<std::size_t> out;
        const std::int64_t cx = cellOf(p.X), cy = cellOf(p.Y);
        // A cell is as wide as the radius, so a point closer than that lies in the same cell or
        // one of its eight neighbours. The result includes the branch that asks and may include
        // others beyond the radius; the caller measures them.
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            for (std::int64_t dy = -1; dy <= 1; ++dy)
            {
                const auto it = m_grid.find(key(cx + dx, cy + dy));
                if (it != m_grid.end())
                    out.insert(out.end(), it->second.begin(), it->second.end());
            }
        // Cells are visited by place, and sorting restores list order, on which the choice of the
        // first close branch depends.
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    std::int64_t cellOf(ClipperLib::cInt v) const
    {
        // Rounds down for negative values too: with a cell of 600, -1 and -600 fall in cell -1 and
        // -601 in -2. Plain division would put -1 into cell 0 and make that cell twice as wide.
        return v >= 0 ? v / m_cell : -((-v + m_cell - 1) / m_cell);
    }
    static std::uint64_t key(std::int64_t cx, std::int64_t cy)
    {
        // Distinct for cell numbers that fit 32 bits; a clash beyond that would only add
        // candidates for the distance test to reject.
        return (static_cast<std::uint64_t>(cx) << 32) ^ static_cast<std::uint32_t>(cy);
    }

    const PathPlanning::NodeList& m_active;
    int m_layer;
    ClipperLib::cInt m_cell;
    std::vector<bool> m_live;
    std::vector<ClipperLib::IntPoint> m_at;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> m_grid;
};
} // namespace

void PathPlanning::combinePaths(NodeList& active, int layer, int radius)
{
    // Compared with squared distances, so a root is taken only for a pair that is really combined.
    const double limit = static_cast<double>(radius) * static_cast<double>(radius);
    const float h = static_cast<float>(layerMicrons());
    if (radius > 0)
    {
        LayerPositions positions(active, layer, radius);
        for (std::size_t i = 0; i < active.size(); ++i)
            if (positions.live(i) && combineBranch(active, i, positions.near(positions.at(i)), positions, layer, radius,
                                                   limit, h))
                positions.update();
    }
    active.erase(std::remove(active.begin(), active.end(), nullptr), active.end());
}

// Combines branch i with the first branch (in list order) closer than the radius at the
// layer, unless its own junction lies just below or is nearer; true when it did.
template <typename Positions>
bool PathPlanning::combineBranch(NodeList& active, std::size_t i, const std::vector<std::size_t>& nearby,
                                 const Positions& positions, int layer, int radius, double limit, float h)
{
    const NodePtr a = active[i];
    const NodePtr parent = a->getParent();
    // Applies only to a junction with two branches. With layers of 0.05 and a radius of 600, one
    // up to 12 layers below is left alone, which also keeps a pair combined earlier in this pass
    // together.
    if (parent && parent->leftChild && parent->rightChild &&
        std::trunc(static_cast<float>(layer - parent->points.front().layer) * m_param.layerHeight * 1000.0f + 0.5f) <=
            static_cast<float>(radius))
        return false;
    const ClipperLib::IntPoint pa = positions.at(i);
    for (const std::size_t j : nearby)
    {
        const NodePtr b = active[j];
        if (b == a)
            continue;
        const ClipperLib::IntPoint pb = positions.at(j);
        const double e = squared(pb.X - pa.X, pb.Y - pa.Y);
        if (!(e < limit))
            continue;
        // This neighbour is no nearer than the branch's own junction, but a later one in the list
        // may be, so the search goes on.
        if (parent && squared(parent->points.front().x - pa.X, parent->points.front().y - pa.Y) <= e)
            continue;
        // Both must be free of their old junctions before link gives them the new one; otherwise
        // the old junctions would still name them as children.
        endPathGrowth(a, layer);
        endPathGrowth(b, layer);
        // Each branch leans over half the distance, and the cotangent turns that into height. At
        // 400 apart with a cotangent of 1 and layers of 50, the drop is 200 / 50 = 4 layers, with
        // the junction midway between the two.
        const float drop = std::trunc(static_cast<float>(std::sqrt(e))) * 0.5f * m_cotAngle / h;
        const SupportPoint junction{(pa.X + pb.X) / 2, (pa.Y + pb.Y) / 2,
                                    static_cast<std::int32_t>(static_cast<float>(layer) - drop)};
        link(makeJunction(junction, a->modelIndex), a, b);
        return true;
    }
    return false;
}

void PathPlanning::groupPaths(NodeList& active, int)
{
    std::list<NodePtr> candidates;
    for (const NodePtr& node : active)
        if (node && !node->points.empty() && node->points.back().layer > m_param.baseLayers && !node->getParent())
            candidates.push_back(node);
    // Junctions not yet reached can be paired as well. Two branches may share one, so the set lets
    // it in once, while the list keeps the order of the active branches.
    std::unordered_set<const PathNode*> parents;
    for (const NodePtr& node : active)
    {
        const NodePtr parent = node ? node->getParent() : nullptr;
        if (parent && parents.insert(parent.get()).second)
            candidates.push_back(parent);
    }
    if (candidates.empty())
        return;
    NodePair pair;
    SupportPoint point;
    // Each round takes two candidates out and puts their junction in, so the list shrinks by one
    // and the loop ends. The new junction can be paired again at once: A and B give J, then J may
    // join C.
    while (getValidNodePair(pair, point, candidates))
    {
        const NodePtr junction = makeJunction(point, pair.first->modelIndex);
        link(junction, pair.first, pair.second);
        pair.first->bottomContact = false;
        pair.second->bottomContact = false;
        candidates.remove(pair.first);
        candidates.remove(pair.second);
        candidates.push_back(junction);
    }
}

float PathPlanning::gapReach(std::int32_t a, std::int32_t b) const
{
    const std::int64_t gap = std::abs(static_cast<std::int64_t>(a) - b);
    if (gap == 0)
        return 0.0f;
    // Ten layers of 0.05 with a tangent of 1 give 10000 * 0.05 = 500 micrometres.
    return std::trunc(static_cast<float>(gap) * 1000.0f + 0.5f) * m_param.layerHeight * m_tanAngle;
}

bool PathPlanning::getValidNodePair(NodePair& pair, SupportPoint& point, const std::list<NodePtr>& candidates) const
{
    if (candidates.empty())
        return false;
    if (candidates.size() <= kPairChunk)
    {
        float cost = FLT_MAX;
        return getValidNodePairGroup(pair, point, cost, candidates);
    }
    // The search is quadratic: long lists are searched in independent chunks, and a pair
    // across two chunks is not considered.
    float best = FLT_MAX;
    bool found = false;
    auto it = candidates.begin();
    while (it != candidates.end())
    {
        std::list<NodePtr> chunk;
        for (std::size_t n = 0; n < kPairChunk && it != candidates.end(); ++n, ++it)
            chunk.push_back(*it);
        NodePair chunkPair;
        SupportPoint chunkPoint;
        float cost = FLT_MAX;
        // The strict comparison keeps the earlier chunk when costs are equal. With 600 candidates
        // the chunks hold 250, 250 and 100.
        if (getValidNodePairGroup(chunkPair, chunkPoint, cost, chunk) && cost < best)
        {
            best = cost;
            pair = chunkPair;
            point = chunkPoint;
            found = true;
        }
    }
    return found;
}

bool PathPlanning::getValidNodePairGroup(NodePair& pair, SupportPoint& point, float& cost,
                                         const std::list<NodePtr>& candidates) const
{
    cost = FLT_MAX;
    if (candidates.empty())
        return false;
    const std::vector<Candidate> all = candidatesOf(candidates);
    // The answer is the valid ordered pair (A, B) of least cost, the first in list order
    // (A's position, then B's) among equals: the pairs are visited nearest in x first, so
    // the best cost so far soon rules out all but near neighbours.
    std::vector<std::size_t> byX;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].free)
            byX.push_back(i);
    std::sort(byX.begin(), byX.end(), [&all](std::size_t a, std::size_t b) {
        return all[a].last.x < all[b].last.x || (all[a].last.x == all[b].last.x && a < b);
    });
    std::size_t bestA = 0, bestB = 0;
    bool found = false;
    const auto consider = [&](std::size_t ia, std::size_t ib) {
        const Candidate& a = all[ia];
        const Candidate& b = all[ib];
        // The cost is at least the distance across, so a pair further apart in y alone than the
        // best cost cannot win, and no root is needed to tell.
        if (*a.node == *b.node || std::fabs(static_cast<float>(a.last.y - b.last.y)) > cost)
            return;
        SupportPoint junction;
        float high = 0.0f;
        if (!pairJunction(a.last, b.last, high, junction))
            return;
        // At equal cost the smaller pair of list positions wins, so the result does not depend on
        // the order in which the pairs are visited.
        if (high > cost || (high == cost && (!found || std::make_pair(ia, ib) > std::make_pair(bestA, bestB))))
            return;
        // Tested last, so the model is asked only about pairs that would become the best. A
        // junction below the base layers or inside the model is no use, and the previous best
        // stays.
        if (junction.layer < m_param.baseLayers || inModel({junction.x, junction.y}, junction.layer))
            return;
        cost = high;
        bestA = ia;
        bestB = ib;
        point = junction;
        found = true;
    };
    // No pair spans more than the merge distance across, whatever its height.
    const float reach = static_cast<float>(m_maxMergeDistance);
    for (std::size_t i = 0; i < byX.size(); ++i)
        for (std::size_t j = i + 1; j < byX.size(); ++j)
        {
            const float dx = static_cast<float>(all[byX[j]].last.x - all[byX[i]].last.x);
            // byX is sorted, so every later partner is at least as far away in x and the inner
            // loop can stop.
            if (dx > cost || dx >= reach)
                break;
            // Both orders are tried because they can differ: for two close tops at the same layer
            // the junction goes below the second one, and only one of the two places may be clear
            // of the model.
            consider(byX[i], byX[j]);
            consider(byX[j], byX[i]);
        }
    if (found)
        pair = {*all[bestA].node, *all[bestB].node};
    return found;
}

// The cost of joining the tops a and b (their distance widened by the lean over the height
// between them) and where they would meet; false when they are no pair at all.
bool PathPlanning::pairJunction(const SupportPoint& a, const SupportPoint& b, float& high,
                                SupportPoint& junction) const
{
    const float d = static_cast<float>(std::sqrt(squared(a.x - b.x, a.y - b.y)));
    const float g = gapReach(a.layer, b.layer);
    const float low = d - g;
    high = d + g;
    // A zero cost means both tops are the same point at the same layer, which leaves nothing to
    // join.
    if (!(high > 0.0f && high < static_cast<float>(m_maxMergeDistance)))
        return false;
    const float h = static_cast<float>(layerMicrons());
    const SupportPoint& up = b.layer > a.layer ? b : a;
    const SupportPoint& down = b.layer > a.layer ? a : b;
    // The default when the upper top can lean far enough to stand over the lower one, give or take
    // a layer: they meet right below the lower top.
    junction = {down.x, down.y, down.layer - 1};
    if (low > h)
    {
        // Tops at x 0, layer 100 and x 1000, layer 90, with layers of 50 and an angle factor of 1,
        // give g 500, low 500 and high 1500. Then u is 550 * 0.5 / 50 = 5 and f is 0.75, so they
        // meet at x 750, layer 85. low above h also means that d is not zero.
        const int u = static_cast<int>((low + h) * m_cotAngle * 0.5f / h);
        const float f = high * 0.5f / d;
        junction.x = static_cast<ClipperLib::cInt>(static_cast<float>(up.x) + static_cast<float>(down.x - up.x) * f);
        junction.y = static_cast<ClipperLib::cInt>(static_cast<float>(up.y) + static_cast<float>(down.y - up.y) * f);
        junction.layer = down.layer - u;
    }
    return true;
}

void PathPlanning::adjustPath(const NodePtr& node)
{
    const SupportPoint& last = node->points.back();
    SupportPoint target;
    // Without a valid point the branch aims ten layers straight down, stopping at the plate: from
    // layer 7 it aims at 0.
    if (!getValidPathPoint(target, last, m_adjustLayers, false))
        target = {last.x, last.y, std::max(0, last.layer - 10)};
    // A junction with a single child, which optimizePath later folds away.
    link(makeJunction(target, node->modelIndex), node, nullptr);
}

void PathPlanning::endPathGrowth(NodePtr node, int layer)
{
    // Releases the node from its junction, then that junction from the next one, and so on to the
    // root, because a junction that lost a branch no longer has a reason for its planned way.
    while (node)
    {
        const NodePtr parent = node->getParent();
        if (!parent)
            return;
        NodePtr sibling;
        if (parent->leftChild == node)
        {
            parent->leftChild.reset();
            sibling = parent->rightChild;
        }
        else
        {
            parent->rightChild.reset();
            sibling = parent->leftChild;
        }
        node->parent.reset();
        // A sibling that starts below this layer has not begun its way yet, so it is released too
        // and can be paired anew.
        if (sibling && sibling->points.back().layer < layer)
        {
            sibling->parent.reset();
            parent->leftChild.reset();
            parent->rightChild.reset();
        }
        else if (sibling)
        {
            // A sibling already on its way keeps the junction and gets a point at this layer,
            // which fixes the part it has grown so far.
            const ClipperLib::IntPoint at = calcInterpolationPoint(sibling->points.back(), parent->points.front(), layer);
            pushPathPoint(sibling->points, {at.X, at.Y, layer}, sibling->topContact);
        }
        node = parent;
    }
}

bool PathPlanning::getClosestNodePair(std::list<NodePtr>& candidates, NodePair& pair) const
{
    const std::vector<Candidate> all = candidatesOf(candidates);
    float best = FLT_MAX;
    bool found = false;
    for (const Candidate& a : all)
        for (const Candidate& b : all)
        {
            if (!a.free || !b.free || *b.node == *a.node)
                continue;
            // A pair further apart than the best along one axis is skipped before the costlier
            // distance call.
            if (std::fabs(static_cast<float>(a.last.x - b.last.x)) > best ||
                std::fabs(static_cast<float>(a.last.y - b.last.y)) > best)
                continue;
            const float c = std::trunc((*a.node)->distance(b.last, m_param.layerHeight, m_tanAngle, true));
            // The strict comparison keeps the first pair in list order among equals, and a
            // distance of zero after truncation is not accepted. pair is left untouched when
            // nothing is found.
            if (c > 0.0f && c < best && c < static_cast<float>(m_maxMergeDistance))
            {
                best = c;
                pair = {*a.node, *b.node};
                found = true;
            }
        }
    return found;
}

void PathPlanning::calcDistance(float& far, float& near, const NodePtr& a, const NodePtr& b) const
{
    const float d = a->distance(*b);
    const float g = gapReach(a->points.back().layer, b->points.back().layer);
    // The range of the distance once the lean over the height difference is counted: 300 across
    // with a reach of 500 gives far 800 and near -200, where a negative near means the lean more
    // than covers the distance. Both nodes need a point.
    far = d + g;
    near = d - g;
}

void PathPlanning::removePathNode(NodePtr node)
{
    while (node)
    {
        // Dissolves every junction from this node down to the root, so side branches become free
        // as well. The node's own parent link is still set when the loop reads it and is cleared
        // in the next round, as a child of that parent.
        for (const NodePtr& child : {node->leftChild, node->rightChild})
            if (child)
                child->parent.reset();
        node->leftChild.reset();
        node->rightChild.reset();
        node = node->getParent();
    }
}

} // namespace support

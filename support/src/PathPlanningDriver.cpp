// The tree planner's run: the layer loop with its progress, the collapse of single-child
// chains and the shaping of every root's lower end.
#include "PathPlanning.h"

#include "ModelSliceData.h"

#include <algorithm>
#include <cmath>

namespace support
{

namespace
{
// p continues the segment M-L in space (planar and vertical proportions alike).
bool continuesInSpace(const SupportPoint& m, const SupportPoint& l, const SupportPoint& p)
{
    // Both proportions are cross-multiplied, so the test stays in exact integers and divides by
    // nothing. With m at x 0, layer 10, l at x 10, layer 8 and p at x 15, layer 7, 10 * -1 equals
    // 5 * -2 and l is redundant; p at x 16 gives -12 and l stays a bend.
    const std::int64_t dl = static_cast<std::int64_t>(l.layer) - m.layer;
    const std::int64_t dp = static_cast<std::int64_t>(p.layer) - l.layer;
    return (l.x - m.x) * dp == (p.x - l.x) * dl && (l.y - m.y) * dp == (p.y - l.y) * dl;
}
} // namespace

int PathPlanning::generatePaths(const std::vector<SupportPath>& paths, NodeList& roots,
                                cwmesh::ProgressCallback progress, void* user, int start, int end)
{
    if (paths.empty())
        return 0;
    // Cleared before the parameter check, so a refused record leaves nodes() as empty as roots.
    m_nodes.clear();
    m_runNodes.clear();
    if (!isUsableSupportParam(m_param))
    {
        roots.clear();
        return -1;
    }
    // The stages edit and remove paths, so they work on a copy and the caller's list stays as it
    // was.
    std::vector<SupportPath> work = paths;
    m_maxLayer = getMaxPathLayerIndex(work);
    m_adjustLayers = 10;
    // Millimetres become rounded micrometres: a post diameter of 1.2 gives a node margin of 780
    // and, below, a merge distance of 8 * 1200 = 9600.
    m_nodeMargin = static_cast<std::int64_t>(0.65f * m_param.postDiameter * 1000.0f + 0.5f);
    m_maxMergeDistance = 8 * static_cast<std::int64_t>(m_param.postDiameter * 1000.0f + 0.5f);

    generateTopPaths(work);
    // The tips take the first tenth of the progress range and growth the rest: 0 to 100 splits at
    // 10.
    const int first = start + (end - start) / 10;
    if (progress)
        progress(first, user);
    generateMiddlePaths(work, progress, user, first, end);
    optimizePaths();
    generateBottomPaths();
    roots = m_nodes;
    // Nodes no root reaches (junctions never reached, trunks given up) end with the run.
    m_runNodes.clear();
    return 0;
}

void PathPlanning::generateMiddlePaths(std::vector<SupportPath>& paths, cwmesh::ProgressCallback progress,
                                       void* user, int start, int end)
{
    NodeList active;
    convertPathNode(paths, active);
    const int top = getMaxPathLayerIndex(paths);
    if (top >= 1)
    {
        // The range is shared evenly over the layers in floating point, since a tall model moves
        // less than one unit per layer: 90 units over 300 layers is 0.3. Only a whole unit above
        // the last report calls back, and layers without active branches add nothing.
        const double step = static_cast<double>(end - start) / top;
        double along = start;
        int reported = start;
        // Each step looks at the slice below its layer, so layer 1 is the last one with a slice to
        // look at.
        for (int layer = top; layer >= 1; --layer)
        {
            if (active.empty())
                continue;
            growPaths(active, layer);
            along += step;
            const int value = std::min(end, static_cast<int>(along));
            if (progress && value > reported)
            {
                progress(value, user);
                reported = value;
            }
        }
    }
    for (const NodePtr& node : active)
        if (node)
            finishBranch(*node);
    // Must follow the finishing loop: the collection tells branches from bare junctions by their
    // number of points, and finishing may add the second one.
    collectBranches(active);
}

// A branch still growing after the last layer goes on to the plate: along its way to its
// junction when it has one, else straight down to the first model below it or the plate.
void PathPlanning::finishBranch(PathNode& node)
{
    if (node.points.empty() || node.points.back().layer <= 0)
        return;
    const SupportPoint last = node.points.back();
    SupportPoint end{last.x, last.y, 0};
    const NodePtr parent = node.getParent();
    if (parent)
    {
        const SupportPoint& target = parent->points.front();
        if (target.layer < last.layer)
        {
            // Stretches the way from the last point through the junction until it meets layer 0.
            // From layer 6 to a junction at layer 2, f is 6 / 4 = 1.5, so a junction 400 across
            // puts the end 600 across.
            const float f = static_cast<float>(last.layer) / static_cast<float>(last.layer - target.layer);
            end.x = static_cast<ClipperLib::cInt>(static_cast<float>(last.x) + static_cast<float>(target.x - last.x) * f);
            end.y = static_cast<ClipperLib::cInt>(static_cast<float>(last.y) + static_cast<float>(target.y - last.y) * f);
        }
    }
    else
    {
        node.bottomContact = true;
        // Searches downwards from the branch's own layer, capped at the highest slice, so the
        // first hit is the nearest model surface below; without a hit the end keeps layer 0.
        for (int n = std::min(last.layer, layerCount() - 1); n >= 0; --n)
            if (inModel({last.x, last.y}, n))
            {
                end.layer = n;
                break;
            }
    }
    pushPathPoint(node.points, end, node.topContact || node.bottomContact);
}

// A junction left with a single point (reached on the plate) is no segment: its branches
// become roots of their own.
void PathPlanning::collectBranches(const NodeList& active)
{
    for (const NodePtr& node : active)
    {
        if (!node)
            continue;
        if (node->points.size() >= 2)
        {
            node->bottomContact = true;
            m_nodes.push_back(node);
            continue;
        }
        for (const NodePtr& child : {node->leftChild, node->rightChild})
            if (child)
            {
                child->bottomContact = true;
                m_nodes.push_back(child);
            }
    }
}

void PathPlanning::optimizePaths()
{
    const std::size_t count = m_nodes.size();
    for (std::size_t i = 0; i < count; ++i)
        optimizePath(m_nodes[i]);
}

void PathPlanning::optimizePath(NodePtr node)
{
    // An explicit stack: a tree may be deeper than the call stack is safe for.
    std::vector<NodePtr> pending{std::move(node)};
    while (!pending.empty())
    {
        const NodePtr x = pending.back();
        pending.pop_back();
        if (!x)
            continue;
        // Runs while x has exactly one child. x absorbs that child and takes over its children, so
        // a chain of any length folds into x, which stays the object that the root list or its
        // parent holds.
        while ((x->leftChild != nullptr) != (x->rightChild != nullptr))
        {
            NodePtr& slot = x->leftChild ? x->leftChild : x->rightChild;
            const NodePtr y = slot;
            slot.reset();
            // Points run from top to bottom and the child lies above x, so its points come first.
            // x starts at the point where the child ended, hence the loop from 1.
            std::vector<SupportPoint> merged = y->points;
            for (std::size_t k = 1; k < x->points.size(); ++k)
            {
                const SupportPoint& p = x->points[k];
                if (merged.size() >= 2 && continuesInSpace(merged[merged.size() - 2], merged.back(), p))
                    merged.back() = p;
                else
                    merged.push_back(p);
            }
            x->points = std::move(merged);
            x->leftChild = y->leftChild;
            x->rightChild = y->rightChild;
            for (const NodePtr& child : {x->leftChild, x->rightChild})
                if (child)
                    child->setParent(x);
            // The upper end now belongs to y and the lower end is still that of x, so only the top
            // flag changes.
            x->topContact = y->topContact;
        }
        pending.push_back(x->rightChild);
        pending.push_back(x->leftChild);
    }
}

void PathPlanning::generateBottomPaths()
{
    NodeList roots;
    // backAdjustPath appends what it keeps to m_nodes, so the old roots are moved out before the
    // loop.
    roots.swap(m_nodes);
    const int tip = m_param.tipLayers;
    for (const NodePtr& root : roots)
    {
        if (!root || root->points.empty())
            continue;
        // With a tip height of 5, a root with a top contact from layer 12 down to 4 spans 8, less
        // than 10, and is dropped; from layer 14 it spans 10 and stays.
        const int b = root->points.back().layer;
        const int top = root->points.front().layer;
        // A lone column that ends on the model within two tip heights has no room for a foot.
        if (!(b < 1 || !root->topContact || static_cast<std::int64_t>(top) - b >= 2 * static_cast<std::int64_t>(tip)))
            continue;
        if (root->bottomContact && b <= 0 && m_param.baseLayers == 0)
            root->bottomContact = false;
        // A foot on the plate is as high as the base, one on the model as high as a tip. If that
        // reaches the top of the root, the tip is left out of it: base 10, top 8 and tip 3 give 5.
        int n = b < 1 ? m_param.baseLayers : tip;
        if (n >= top)
            n = root->topContact ? top - tip : top;
        // A copy, because backAdjustPath cuts the point list this value comes from.
        const SupportPoint bottom = root->points.back();
        backAdjustPath(root, bottom, n);
    }
}

bool PathPlanning::backAdjustPath(const NodePtr& node, const SupportPoint& bottom, int layers)
{
    const int e = bottom.layer + layers;
    std::vector<SupportPoint>& pts = node->points;
    if (pts.empty())
        return false;
    if (pts.front().layer < e)
    {
        // Shorter than its foot: its branches go down to the foot on their own.
        bool kept = false;
        for (NodePtr* slot : {&node->leftChild, &node->rightChild})
        {
            const NodePtr child = *slot;
            if (!child)
                continue;
            child->bottomContact = node->bottomContact;
            if (backAdjustPath(child, bottom, layers))
                kept = true;
            else
            {
                child->parent.reset();
                slot->reset();
            }
        }
        return kept;
    }
    std::size_t i = 0;
    int f = pts.front().layer;
    // Finds the lowest point at or above the foot's upper layer e, leaving out the last point.
    // With points at layers 40, 20, 3 and 0 and e at 10 it stops at 20; the points at 3 and 0 are
    // then replaced by one at layer 10 and the bottom.
    for (std::size_t k = pts.size() - 1; k-- > 0;)
        if (pts[k].layer >= e)
        {
            i = k;
            f = pts[k].layer;
            break;
        }
    const bool keep = node->topContact || node->bottomContact;
    if (f > 0 && layers > 0)
    {
        pts.resize(i + 1);
        const ClipperLib::IntPoint q = calcInterpolationPoint(pts.back(), bottom, e);
        pushPathPoint(pts, {q.X, q.Y, e}, keep);
        pushPathPoint(pts, bottom, keep);
    }
    // Covers a foot of zero layers on a branch that ends above the bottom point, such as a child
    // that took over from a root that was too short.
    if (bottom.layer < pts.back().layer)
        pushPathPoint(pts, bottom, keep);
    m_nodes.push_back(node);
    return true;
}

void PathPlanning::filterPaths()
{
    NodeList kept;
    for (const NodePtr& root : m_nodes)
        if (root && root->points.size() >= 2 && keepsSample(*root))
            kept.push_back(root);
    m_nodes.swap(kept);
}

bool PathPlanning::keepsSample(const PathNode& root) const
{
    // Tests every second layer of each segment, from its lower end up to but not including the
    // upper one: 4, 6 and 8 for a segment from 9 to 4. The first sample outside the clearance
    // decides, and branches above the root are not looked at.
    for (std::size_t k = 0; k + 1 < root.points.size(); ++k)
    {
        const SupportPoint& upper = root.points[k];
        const SupportPoint& lower = root.points[k + 1];
        for (int layer = lower.layer; layer < upper.layer; layer += 2)
            if (!inClearance(calcInterpolationPoint(upper, lower, layer), layer))
                return true;
    }
    return false;
}

} // namespace support

/*
 * Supplies the building blocks for planning support paths against the sliced model: making and
 * linking nodes, adding the tip below each contact, finding a free point further down and checking
 * a path for collisions. Collision queries go through inLayer to the ModelSliceData cache, which
 * must already hold the slices for the current layer height. setSupportParam has to run before the
 * geometric steps, since they use its layer height, tip length and angle. Coordinates are in
 * micrometres and heights are layer numbers, turned into micrometres through the layer height.
 */
#include "PathPlanning.h"

#include "ModelSliceData.h"
#include "SupportGeneratorImpl.h"

#include <algorithm>
#include <cmath>

namespace support
{

namespace
{
constexpr float kDegToRad = 0.017453292f;

// trunc(value x 1000 + 0.5) in single precision.
std::int64_t microns(float mm)
{
    return static_cast<std::int64_t>(mm * 1000.0f + 0.5f);
}
} // namespace

PathPlanning::PathPlanning(ModelSliceData* sliceData)
    : m_sliceData(sliceData)
{
}

void PathPlanning::setSupportParam(const SupportParam& param)
{
    m_param = param;
    // The angle is capped at 45 degrees, where the tangent is about 1 and a path may move sideways
    // as far as it descends. At 30 degrees a drop of 1000 allows about 577.
    const float radians = std::min(45.0f, param.overhangAngle) * kDegToRad;
    m_tanAngle = static_cast<float>(std::tan(static_cast<double>(radians)));
    m_cotAngle = 1.0f / m_tanAngle;
}

PathPlanning::NodePtr PathPlanning::makeNode()
{
    // The run list holds a reference of its own, because a junction's children point back to it
    // only weakly and would not keep it alive.
    m_runNodes.push_back(std::make_shared<PathNode>());
    return m_runNodes.back();
}

PathPlanning::NodePtr PathPlanning::makeNode(const SupportPath& path)
{
    m_runNodes.push_back(std::make_shared<PathNode>(path));
    return m_runNodes.back();
}

PathPlanning::NodePtr PathPlanning::makeJunction(const SupportPoint& point, std::int32_t modelIndex)
{
    NodePtr node = makeNode();
    pushPathPoint(node->points, point, false);
    node->topContact = false;
    node->modelIndex = modelIndex;
    return node;
}

// left must be a node, while right may be null for a junction with a single child. The links are
// set in both directions here, so the two sides agree.
void PathPlanning::link(const NodePtr& junction, const NodePtr& left, const NodePtr& right)
{
    junction->setLeftChild(left);
    junction->setRightChild(right);
    left->setParent(junction);
    if (right)
        right->setParent(junction);
}

// Without slice data the count is 0, and that makes inLayer return before it would use the null
// pointer.
int PathPlanning::layerCount() const
{
    return m_sliceData ? static_cast<int>(m_sliceData->layerPolygons().size()) : 0;
}

bool PathPlanning::inLayer(const ClipperLib::IntPoint& p, int layer, bool useOffset) const
{
    // A layer below the plate (a manual support picked under it) or above the slices
    // holds no model: nothing there is read.
    if (layer < 0 || layer >= layerCount())
        return false;
    int modelIndex = -1;
    return m_sliceData->isPointInPolygon(p, layer, useOffset, modelIndex);
}

bool PathPlanning::inModel(const ClipperLib::IntPoint& p, int layer) const
{
    return inLayer(p, layer, false);
}

bool PathPlanning::inClearance(const ClipperLib::IntPoint& p, int layer) const
{
    return inLayer(p, layer, true);
}

std::int64_t PathPlanning::layerMicrons() const
{
    return microns(m_param.layerHeight);
}

// Between a node's last point and its parent's first point there is no stored point, so the
// position on a layer in that gap is interpolated. A node without a parent stays at its last x and
// y.
ClipperLib::IntPoint PathPlanning::positionAt(const PathNode& node, int layer)
{
    const NodePtr parent = node.getParent();
    if (parent)
        return calcInterpolationPoint(node.points.back(), parent->points.front(), layer);
    return {node.points.back().x, node.points.back().y};
}

void PathPlanning::generateTopPaths(std::vector<SupportPath>& paths)
{
    // The tip height in whole millimetres, added to micrometres as it is: with the
    // contact direction straight down it moves nothing.
    const float h = std::trunc(static_cast<float>(m_param.tipLayers) * m_param.layerHeight);
    for (SupportPath& path : paths)
    {
        // Only contacts pointing downwards get a tip; the bound also keeps the division by
        // normal[2] away from zero. Written as a negation, the test skips a NaN as well.
        if (path.points.empty() || !(path.normal[2] < -0.001f))
            continue;
        const SupportPoint first = path.points.front();
        SupportPoint c;
        // The tip ends on the plate when there are fewer layers left than it needs: from layer 3
        // with 5 tip layers it ends on layer 0.
        c.layer = std::max(0, path.points.back().layer - m_param.tipLayers);
        c.x = first.x + static_cast<ClipperLib::cInt>(h / path.normal[2] * path.normal[0]);
        c.y = first.y + static_cast<ClipperLib::cInt>(h / path.normal[2] * path.normal[1]);
        if (inModel({c.x, c.y}, c.layer))
        {
            SupportPoint q;
            // When no free point is found nothing is added, and a path still holding a single
            // point is removed after the loop.
            if (getValidPathPoint(q, first, m_param.tipLayers, true))
                pushPathPoint(path.points, q, path.topContact);
        }
        else
        {
            pushPathPoint(path.points, c, path.topContact);
        }
    }
    paths.erase(std::remove_if(paths.begin(), paths.end(), [](const SupportPath& p) { return p.points.size() < 2; }),
                paths.end());
}

void PathPlanning::pushPathPoint(std::vector<SupportPoint>& points, const SupportPoint& p, bool keep)
{
    if (points.size() >= 2 && !keep && p.layer != 0)
    {
        SupportPoint& last = points.back();
        const SupportPoint& before = points[points.size() - 2];
        // The cross product compares directions without dividing, in x and y only. For (0,0),
        // (100,50) and (200,100) both sides are 5000, so the middle point is replaced. Points on
        // layer 0, and those pushed with keep set, are appended in any case.
        if ((last.x - before.x) * (p.y - last.y) == (last.y - before.y) * (p.x - last.x))
        {
            last = p;
            return;
        }
    }
    points.push_back(p);
}

ClipperLib::IntPoint PathPlanning::calcInterpolationPoint(const SupportPoint& a, const SupportPoint& b, int layer)
{
    return SupportGeneratorImpl::calcInterpolationPoint(a, b, layer);
}

bool PathPlanning::getValidPathPoint(SupportPoint& out, const SupportPoint& from, int layers, bool flag) const
{
    int drop = layers;
    out.layer = from.layer - layers;
    if (out.layer < 0)
    {
        out.layer = 0;
        drop = std::max(0, from.layer);
    }
    const float reach = std::trunc(static_cast<float>(drop) * m_param.layerHeight * 1000.0f + 0.5f);
    const ClipperLib::cInt s = static_cast<ClipperLib::cInt>(reach * m_tanAngle);

    const AABB2i fromBox = m_sliceData ? m_sliceData->layerAABB(from.layer, m_nodeMargin) : AABB2i();
    if (fromBox.maxX > fromBox.minX && fromBox.maxY > fromBox.minY && !fromBox.contains(ClipperLib::IntPoint(from.x, from.y)))
    {
        // Far from the model: head towards it, no polygon test needed.
        out.x = from.x + (from.x < fromBox.minX ? s : 0) - (from.x > fromBox.maxX ? s : 0);
        out.y = from.y + (from.y < fromBox.minY ? s : 0) - (from.y > fromBox.maxY ? s : 0);
        return true;
    }

    const ClipperLib::cInt d = static_cast<ClipperLib::cInt>(static_cast<float>(s) * inverseLog2);
    // The order is the preference: straight down first, then the four axis directions, then the
    // diagonals. The first free candidate is taken, so a path moves sideways only when it must.
    const ClipperLib::IntPoint candidates[] = {{from.x, from.y},         {from.x + s, from.y},     {from.x - s, from.y},
                                               {from.x, from.y + s},     {from.x, from.y - s},     {from.x + d, from.y + d},
                                               {from.x + d, from.y - d}, {from.x - d, from.y + d}, {from.x - d, from.y - d}};
    const AABB2i box = m_sliceData ? m_sliceData->layerAABB(out.layer, m_nodeMargin) : AABB2i();
    for (const ClipperLib::IntPoint& c : candidates)
    {
        if (!box.contains(c))
            continue;
        // The flag is inverted on purpose of inLayer's parameter: true tests the outlines as
        // sliced, false the grown ones. The candidate has to be free on the layer it leaves as
        // well as on the one it reaches.
        if (!inLayer(c, out.layer, !flag) && !inLayer(c, from.layer, !flag))
        {
            out.x = c.X;
            out.y = c.Y;
            return true;
        }
    }
    return false;
}

bool PathPlanning::isHitLayerPolygon(const ClipperLib::IntPoint& p, float radius, int layer,
                                     ClipperLib::IntPoint& hit) const
{
    if (layer < 0 || layer >= layerCount())
        return false;
    // The probes sit on a ring at 0.8 of the radius, so a radius of 0.5 mm puts them 400
    // micrometres from the centre.
    const ClipperLib::cInt s = microns(radius * 0.8f);
    const ClipperLib::cInt d = static_cast<ClipperLib::cInt>(static_cast<float>(s) * inverseLog2);
    const ClipperLib::IntPoint probes[] = {p,
                                           {p.X + s, p.Y},
                                           {p.X - s, p.Y},
                                           {p.X, p.Y + s},
                                           {p.X, p.Y - s},
                                           {p.X + d, p.Y + d},
                                           {p.X - d, p.Y - d},
                                           {p.X - d, p.Y + d},
                                           {p.X + d, p.Y - d}};
    // The centre is probed first and the first probe inside a model is returned, so hit is not
    // necessarily the nearest contact. It stays unchanged when nothing is hit.
    for (const ClipperLib::IntPoint& probe : probes)
        if (inModel(probe, layer))
        {
            hit = probe;
            return true;
        }
    return false;
}

bool PathPlanning::checkPath(const SupportPath& path) const
{
    if (path.points.size() < 2)
        return true;
    const std::vector<SupportPoint>& pts = path.points;
    const int last = pts.back().layer;
    // Layers outside the slices hold no model, so the walk covers only those inside.
    const int top = std::min(pts.front().layer - m_param.tipLayers, layerCount() - 1);
    // The layer of the last point itself is not tested. A path from layer 20 to layer 5 with 2 tip
    // layers is checked on layers 18 down to 6.
    const int bottom = std::max(last + 1, 0);
    std::size_t j = 0;
    for (int i = top; i >= bottom; --i)
    {
        // j only moves forward, which relies on the points being ordered from high to low layers.
        // With points on layers 20, 12 and 5, layer 12 still uses the first segment and layer 11
        // the second.
        while (j + 2 < pts.size() && pts[j + 1].layer > i)
            ++j;
        if (inModel(calcInterpolationPoint(pts[j], pts[j + 1], i), i))
            return false;
    }
    return true;
}

// Paths without points have no layer and are passed over here too.
int PathPlanning::getMaxPointLayerIndex(const std::vector<SupportPath>& paths)
{
    return getMaxPathLayerIndex(paths);
}

// The layer of a path is that of its last point, its lowest end. The result is -1 when no path has
// points, which gives splitPaths zero rows.
int PathPlanning::getMaxPathLayerIndex(const std::vector<SupportPath>& paths)
{
    int top = -1;
    for (const SupportPath& path : paths)
        if (!path.points.empty())
            top = std::max(top, path.points.back().layer);
    return top;
}

bool PathPlanning::isPointInLayerPolygon(const ClipperLib::IntPoint& p, int layer, bool flag) const
{
    return inLayer(p, layer, flag);
}

// Makes one node per path in the same order, including paths without points, so positions in an
// empty list match those in paths.
void PathPlanning::convertPathNode(const std::vector<SupportPath>& paths, NodeList& nodes)
{
    nodes.reserve(nodes.size() + paths.size());
    for (const SupportPath& path : paths)
        nodes.push_back(makeNode(path));
}

void PathPlanning::mergeLayerPaths(NodeList& nodes, const std::vector<SupportPath*>& paths)
{
    // Null entries and paths without points are passed over. Each node holds a copy, so later
    // changes to the path do not reach it.
    for (const SupportPath* path : paths)
        if (path && !path->points.empty())
            nodes.push_back(makeNode(*path));
}

// Rows are indexed by the layer of the last point: paths ending on layers 4, 2 and 4 give five
// rows, with two entries in row 4 and one in row 2. The rows point into paths, so that vector must
// not grow, shrink or be reordered while they are in use.
void PathPlanning::splitPaths(std::vector<SupportPath>& paths, std::vector<std::vector<SupportPath*>>& byLayer)
{
    byLayer.clear();
    byLayer.resize(static_cast<std::size_t>(getMaxPathLayerIndex(paths) + 1));
    for (SupportPath& path : paths)
        if (!path.points.empty() && path.points.back().layer >= 0)
            byLayer[path.points.back().layer].push_back(&path);
}

} // namespace support

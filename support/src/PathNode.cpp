/*
 * Gives tree nodes their creation numbers and measures distances between the last points of paths.
 * The plain distance is planar, and lean then widens or narrows it by the height between the two
 * layers. The distance methods and pathSortFunc read points.back(), so the paths must not be
 * empty.
 */
#include "PathNode.h"

#include <atomic>
#include <cmath>
#include <cstdlib>

namespace support
{

namespace
{
std::uint64_t nextSerial()
{
    static std::atomic<std::uint64_t> s_count{0};
    return ++s_count;
}

float planar(const SupportPoint& a, const SupportPoint& b)
{
    const double dx = static_cast<double>(a.x - b.x);
    const double dy = static_cast<double>(a.y - b.y);
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

// For layers 10 and 4 at 0.05 mm the height is 300 micrometres; with factor 1 a planar distance of
// 500 becomes 800 when adding and 200 otherwise. The narrowed result can be negative.
float lean(float d, std::int32_t layerA, std::int32_t layerB, float layerHeight, float factor, bool add)
{
    if (layerA == layerB)
        return d;
    const float gap = static_cast<float>(std::abs(static_cast<std::int64_t>(layerA) - layerB)) * layerHeight * 1000.0f;
    const float v = std::trunc(gap + 0.5f);
    return add ? d + v * factor : d - v * factor;
}
} // namespace

PathNode::PathNode()
    : m_serial(nextSerial())
{
}

PathNode::PathNode(const SupportPath& path)
    : SupportPath(path)
    , m_serial(nextSerial())
{
}

PathNode::PathNode(const PathNode& other)
    : SupportPath(other)
    , targetLayer(other.targetLayer)
    , parent(other.parent)
    , leftChild(other.leftChild)
    , rightChild(other.rightChild)
    , m_serial(nextSerial())
{
}

// The serial is left alone, so a node keeps its place in the creation order when its content is
// replaced.
PathNode& PathNode::operator=(const PathNode& other)
{
    SupportPath::operator=(other);
    targetLayer = other.targetLayer;
    parent = other.parent;
    leftChild = other.leftChild;
    rightChild = other.rightChild;
    return *this;
}

float PathNode::distance(const PathNode& node) const
{
    return planar(points.back(), node.points.back());
}

float PathNode::distance(const SupportPoint& point) const
{
    return planar(point, points.back());
}

float PathNode::distance(const PathNode& node, float layerHeight, float factor, bool add) const
{
    return lean(distance(node), points.back().layer, node.points.back().layer, layerHeight, factor, add);
}

float PathNode::distance(const SupportPoint& point, float layerHeight, float factor, bool add) const
{
    return lean(distance(point), points.back().layer, point.layer, layerHeight, factor, add);
}

// Layers are ignored, so paths ending at the same x and y compare as equal, whatever their
// heights.
bool pathSortFunc(const SupportPath* a, const SupportPath* b)
{
    const SupportPoint& pa = a->points.back();
    const SupportPoint& pb = b->points.back();
    return pa.x < pb.x || (pa.x == pb.x && pa.y < pb.y);
}

} // namespace support

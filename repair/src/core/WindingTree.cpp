/*
 * Sums the signed solid angles of many faces at a point, replacing distant groups by a two-term
 * approximation. The constructor builds a tree of boxes over the faces and then reorders them so
 * that each node covers one contiguous range. The walk in WindingTree::solidAngle takes a far node
 * whole through farAngle, sums a near leaf face by face, and opens other nodes. For a closed mesh
 * wound outwards the exact sum is 4 pi inside and 0 outside. A face that contains the point yields
 * NaN, which carries through the sum, so callers must test for it with isnan.
 */
#include "core/WindingTree.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace cwrepair {
namespace winding {

namespace {

const std::size_t kLeafFaces = 8;

// Whether a point lies on a face, given the face's corners a, b, c taken from the point,
// the triple product and the denominator of the face's solid angle there, the product
// of the corners' distances and the size of the coordinates: in the face's plane as near
// as rounded corners come, and on or inside its sides (the face fills half the view).
bool onFace(const Point& a, const Point& b, const Point& c, double volume, double facing, double lengths,
            double magnitude)
{
    if (lengths == 0.0)
        return true;
    // For a point in the face's plane, facing is negative inside the face, zero on a side and
    // positive outside it.
    if (facing > kCornerRounding * lengths)
        return false;
    // The triple product over twice the face's area is the point's distance from the plane. A face
    // without area divides by zero, and the infinity or NaN fails the comparison.
    return std::fabs(volume) / norm(cross(b - a, c - a)) <= kCornerRounding * magnitude;
}

bool before(const Point& a, const Point& b, int axis)
{
    // Compares the chosen axis first and the other two in turn, so only points with equal
    // coordinates tie.
    const auto along = [axis](const Point& p) {
        return axis == 0 ? std::make_tuple(p.x, p.y, p.z)
                         : axis == 1 ? std::make_tuple(p.y, p.z, p.x) : std::make_tuple(p.z, p.x, p.y);
    };
    return along(a) < along(b);
}

double along(const Point& p, int axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

} // namespace

Point middleOf(const FaceCorners& t)
{
    return {(t.corner[0].x + t.corner[1].x + t.corner[2].x) / 3.0, (t.corner[0].y + t.corner[1].y + t.corner[2].y) / 3.0,
            (t.corner[0].z + t.corner[1].z + t.corner[2].z) / 3.0};
}

double solidAngle(const FaceCorners& t, const Point& p)
{
    const Point a = t.corner[0] - p;
    const Point b = t.corner[1] - p;
    const Point c = t.corner[2] - p;
    const double la = norm(a), lb = norm(b), lc = norm(c);
    const double lengths = la * lb * lc;
    const double volume = dot(a, cross(b, c));
    const double facing = lengths + dot(a, b) * lc + dot(a, c) * lb + dot(b, c) * la;
    if (onFace(a, b, c, volume, facing, lengths, norm(p) + la))
        return kOnSurface;
    // The tangent of half the angle is volume over facing. Corners at unit distance along x, y and
    // z give 2 atan2(1, 1), or pi / 2, an eighth of the full sphere. The sign follows the winding.
    const double angle = 2.0 * std::atan2(volume, facing);
    // A NaN from overflowing or non-finite input becomes 0, so that NaN keeps its one meaning, a
    // point on the face.
    return std::isfinite(angle) ? angle : 0.0;
}

WindingTree::WindingTree(std::vector<FaceCorners> faces) : m_faces(std::move(faces))
{
    std::vector<Place> places;
    places.reserve(m_faces.size());
    for (const FaceCorners& t : m_faces) {
        Place place{middleOf(t), t.corner[0], t.corner[0]};
        for (const Point& q : t.corner) {
            place.lowest = before(q, place.lowest, 0) ? q : place.lowest;
            place.highest = before(place.highest, q, 0) ? q : place.highest;
        }
        places.push_back(place);
    }
    std::vector<uint32_t> ids(m_faces.size());
    for (uint32_t i = 0; i < ids.size(); ++i)
        ids[i] = i;
    if (!ids.empty())
        buildNode(ids, places, 0, static_cast<uint32_t>(ids.size()));
    // Reordering waits until the tree is complete, because buildNode reads m_faces through ids in
    // the given order. Afterwards a node's first and last index m_faces directly.
    std::vector<FaceCorners> ordered(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
        ordered[i] = m_faces[ids[i]];
    m_faces.swap(ordered);
}

uint32_t WindingTree::buildNode(std::vector<uint32_t>& ids, const std::vector<Place>& places, uint32_t first,
                                uint32_t last)
{
    // Ties on the middle are settled by the lowest and then the highest corner, so the split does
    // not depend on the order the faces came in.
    const auto placedBefore = [](const Place& a, const Place& b, int axis) {
        if (along(a.middle, axis) != along(b.middle, axis))
            return along(a.middle, axis) < along(b.middle, axis);
        if (before(a.middle, b.middle, axis) || before(b.middle, a.middle, axis))
            return before(a.middle, b.middle, axis);
        if (before(a.lowest, b.lowest, 0) || before(b.lowest, a.lowest, 0))
            return before(a.lowest, b.lowest, 0);
        return before(a.highest, b.highest, 0);
    };
    Node node;
    node.first = first;
    node.last = last;
    Point low{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
              std::numeric_limits<double>::infinity()};
    Point high{-low.x, -low.y, -low.z};
    for (uint32_t i = first; i < last; ++i)
        for (const Point& q : m_faces[ids[i]].corner) {
            low = {std::min(low.x, q.x), std::min(low.y, q.y), std::min(low.z, q.z)};
            high = {std::max(high.x, q.x), std::max(high.y, q.y), std::max(high.z, q.z)};
        }
    node.middle = {0.5 * (low.x + high.x), 0.5 * (low.y + high.y), 0.5 * (low.z + high.z)};
    // Half the box's diagonal, so a sphere of this radius about the middle encloses every corner
    // in the node.
    node.radius = 0.5 * norm(high - low);
    for (uint32_t i = first; i < last; ++i) {
        const FaceCorners& t = m_faces[ids[i]];
        const Point n = cross(t.corner[1] - t.corner[0], t.corner[2] - t.corner[0]);
        const double an[3] = {0.5 * n.x, 0.5 * n.y, 0.5 * n.z};
        const Point offset = places[ids[i]].middle - node.middle;
        const double d[3] = {offset.x, offset.y, offset.z};
        node.areaNormal = {node.areaNormal.x + an[0], node.areaNormal.y + an[1], node.areaNormal.z + an[2]};
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                node.moment[static_cast<std::size_t>(3 * a + b)] += an[a] * d[b];
        node.area += 0.5 * norm(n);
    }
    // The node takes its index before its children, which puts the root at 0 and leaves 0 free to
    // mean no child.
    const uint32_t at = static_cast<uint32_t>(m_nodes.size());
    m_nodes.push_back(node);
    if (last - first <= kLeafFaces)
        return at;
    const Point size = high - low;
    const int axis = size.x >= size.y && size.x >= size.z ? 0 : size.y >= size.z ? 1 : 2;
    const uint32_t half = first + (last - first) / 2;
    // Only the division at the median matters, not the order within the halves: 9 faces split into
    // 4 and 5. Halving by count keeps the depth logarithmic even when many faces share a place.
    std::nth_element(ids.begin() + first, ids.begin() + half, ids.begin() + last,
                     [&](uint32_t a, uint32_t b) { return placedBefore(places[a], places[b], axis); });
    const uint32_t left = buildNode(ids, places, first, half);
    const uint32_t right = buildNode(ids, places, half, last);
    // Written through the index, since the recursive calls grow m_nodes and may move its elements.
    m_nodes[at].left = left;
    m_nodes[at].right = right;
    return at;
}

// The solid angle a box's faces subtend at a point well away, towards its middle, from
// the first two terms of their expansion.
double WindingTree::farAngle(const Node& node, const Point& towards, double distance)
{
    const double cube = distance * distance * distance;
    const double w[3] = {towards.x / distance, towards.y / distance, towards.z / distance};
    double trace = 0.0, along = 0.0;
    for (int a = 0; a < 3; ++a) {
        // Entries 0, 4 and 8 are the diagonal of the 3 x 3 moment.
        trace += node.moment[static_cast<std::size_t>(4 * a)];
        for (int b = 0; b < 3; ++b)
            along += w[a] * node.moment[static_cast<std::size_t>(3 * a + b)] * w[b];
    }
    // The area normal alone gives area over distance squared: area 1 facing straight along the
    // view at distance 10 gives 10 / 1000 = 0.01. The moment terms correct for faces lying off the
    // middle.
    return (dot(node.areaNormal, towards) + trace - 3.0 * along) / cube;
}

double WindingTree::solidAngle(const Point& p, double share, double& most, std::size_t& work, std::size_t limit) const
{
    double sum = 0.0;
    if (m_nodes.empty())
        return sum;
    // Well away: beyond twice the box's reach, and farther from all its faces than the
    // rounding a face's plane allows.
    const double rounding = kCornerRounding * norm(p);
    // Opening a node replaces one entry by two, so the stack grows by one per level. Halving a
    // 32-bit face count down to 8 takes at most 29 levels, which fits.
    uint32_t stack[64];
    int top = 0;
    stack[top++] = 0;
    while (top > 0 && work <= limit) {
        const Node& node = m_nodes[stack[--top]];
        const Point towards = node.middle - p;
        const double distance = norm(towards);
        const double gap = distance - node.radius;
        // The error of the two terms is at most 3 r^2 area / gap^4, what the faces can
        // subtend at most area / gap^2.
        if (distance > 2.0 * node.radius + 2.0 * rounding && 3.0 * node.radius * node.radius <= share * gap * gap) {
            ++work;
            sum += farAngle(node, towards, distance);
            most += node.area / (gap * gap);
        } else if (node.left == 0) {
            // The limit is checked between nodes, so a leaf can carry work past it by up to its
            // own face count.
            work += node.last - node.first;
            for (uint32_t i = node.first; i < node.last; ++i)
                sum += winding::solidAngle(m_faces[i], p);
        } else {
            stack[top++] = node.left;
            stack[top++] = node.right;
        }
    }
    return sum;
}

} // namespace winding
} // namespace cwrepair

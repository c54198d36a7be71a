#pragma once

#include "SupportPath.h"

#include <cstdint>
#include <memory>

namespace support
{

// One segment of a planned support tree: a polyline from its top (a contact or a junction)
// down to where it runs into its parent. Children are owned, the parent is not, so a
// finished tree is kept alive by its root alone and never by itself; the planner keeps a
// node whose only reference is a child's parent link alive for the rest of its run.
struct PathNode : SupportPath
{
    PathNode();
    explicit PathNode(const SupportPath& path);
    // A copy is a new node: it takes the links but a creation number of its own.
    PathNode(const PathNode& other);
    PathNode& operator=(const PathNode& other);

    std::int32_t targetLayer = -1;
    std::weak_ptr<PathNode> parent;
    std::shared_ptr<PathNode> leftChild;
    std::shared_ptr<PathNode> rightChild;

    std::shared_ptr<PathNode> getParent() const { return parent.lock(); }
    void setParent(const std::shared_ptr<PathNode>& node) { parent = node; }
    void setLeftChild(const std::shared_ptr<PathNode>& node) { leftChild = node; }
    void setRightChild(const std::shared_ptr<PathNode>& node) { rightChild = node; }
    void setTargetLayer(std::int32_t layer) { targetLayer = layer; }

    // Increases with every node made in this process, so ordering by it orders by creation
    // and runs over the same input order their nodes alike.
    std::uint64_t serial() const { return m_serial; }

    // Planar distances between last points, in micrometres.
    float distance(const PathNode& node) const;
    float distance(const SupportPoint& point) const;
    // The planar distance widened (add) or narrowed by factor times the height between the
    // two last layers in micrometres.
    float distance(const PathNode& node, float layerHeight, float factor, bool add) const;
    float distance(const SupportPoint& point, float layerHeight, float factor, bool add) const;

private:
    std::uint64_t m_serial;
};

// Orders paths by their last points, x first.
bool pathSortFunc(const SupportPath* a, const SupportPath* b);

} // namespace support

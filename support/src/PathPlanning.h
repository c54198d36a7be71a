#pragma once

#include "MeshIO.h"
#include "PathNode.h"
#include "SupportParam.h"
#include "SupportPath.h"

#include <clipper.hpp>

#include <cstdint>
#include <list>
#include <memory>
#include <utility>
#include <vector>

namespace support
{

class ModelSliceData;

// Plans tree supports: turns one path per contact point into a forest of branching paths
// that grow down one layer at a time, merge where they meet, keep clear of the model and
// end on the plate or on the model. Works in integer micrometres across and layer indices
// up, against the layer polygons of the slice cache. One planner per run, one thread.
class PathPlanning
{
public:
    using NodePtr = std::shared_ptr<PathNode>;
    using NodeList = std::vector<NodePtr>;
    using NodePair = std::pair<NodePtr, NodePtr>;

    // 1/sqrt(2): the factor of the diagonal probes.
    static constexpr float inverseLog2 = 0.70710677f;

    explicit PathPlanning(ModelSliceData* sliceData);

    void setSupportParam(const SupportParam& param);
    const SupportParam& supportParam() const { return m_param; }

    // A whole run: tips, growth, optimisation, bottom ends. roots receives the finished
    // roots; an empty input leaves it untouched and reports nothing. A record that
    // isUsableSupportParam refuses gives no roots and -1; otherwise 0.
    int generatePaths(const std::vector<SupportPath>& paths, NodeList& roots, cwmesh::ProgressCallback progress,
                      void* user, int start, int end);

    // Stage 1: a tip point below every contact that faces down; paths left with fewer
    // than two points are removed.
    void generateTopPaths(std::vector<SupportPath>& paths);
    // Stage 2: the layer loop, then the finishing and collection of the branches.
    void generateMiddlePaths(std::vector<SupportPath>& paths, cwmesh::ProgressCallback progress, void* user,
                             int start, int end);
    // Stage 3: chains of single-child nodes collapse into one node.
    void optimizePaths();
    void optimizePath(NodePtr node);
    // Stage 4: drops roots too short for a foot and straightens the lowest layers of the rest.
    void generateBottomPaths();
    bool backAdjustPath(const NodePtr& node, const SupportPoint& bottom, int layers);
    // Keeps the roots with a sample outside the clearance polygons.
    void filterPaths();

    // One growth step at layer L and its parts.
    void growPaths(NodeList& active, int layer);
    void combinePaths(NodeList& active, int layer, int radius);
    void groupPaths(NodeList& active, int unused = 0);
    bool getValidNodePair(NodePair& pair, SupportPoint& point, const std::list<NodePtr>& candidates) const;
    bool getValidNodePairGroup(NodePair& pair, SupportPoint& point, float& cost,
                               const std::list<NodePtr>& candidates) const;
    void adjustPath(const NodePtr& node);
    void endPathGrowth(NodePtr node, int layer);
    bool getClosestNodePair(std::list<NodePtr>& candidates, NodePair& pair) const;
    void calcDistance(float& far, float& near, const NodePtr& a, const NodePtr& b) const;
    void removePathNode(NodePtr node);

    // Whether a single path runs clear of the model below its tip.
    bool checkPath(const SupportPath& path) const;

    // Point services.
    static void pushPathPoint(std::vector<SupportPoint>& points, const SupportPoint& p, bool keep);
    bool getValidPathPoint(SupportPoint& out, const SupportPoint& from, int layers, bool flag) const;
    bool isHitLayerPolygon(const ClipperLib::IntPoint& p, float radius, int layer, ClipperLib::IntPoint& hit) const;
    static ClipperLib::IntPoint calcInterpolationPoint(const SupportPoint& a, const SupportPoint& b, int layer);

    // Position of a node at a layer: on its way to its parent's first point, or its last point.
    static ClipperLib::IntPoint positionAt(const PathNode& node, int layer);

    // Auxiliary operations.
    static int getMaxPointLayerIndex(const std::vector<SupportPath>& paths);
    static int getMaxPathLayerIndex(const std::vector<SupportPath>& paths);
    bool isPointInLayerPolygon(const ClipperLib::IntPoint& p, int layer, bool flag) const;
    void convertPathNode(const std::vector<SupportPath>& paths, NodeList& nodes);
    void mergeLayerPaths(NodeList& nodes, const std::vector<SupportPath*>& paths);
    static void splitPaths(std::vector<SupportPath>& paths, std::vector<std::vector<SupportPath*>>& byLayer);

    const NodeList& nodes() const { return m_nodes; }
    std::int32_t maxLayer() const { return m_maxLayer; }
    std::int32_t adjustLayers() const { return m_adjustLayers; }
    std::int64_t nodeMargin() const { return m_nodeMargin; }
    std::int64_t maxMergeDistance() const { return m_maxMergeDistance; }
    float tanAngle() const { return m_tanAngle; }
    float cotAngle() const { return m_cotAngle; }

private:
    // Every node of a run is made here and kept until the run ends, so a junction that
    // only a child's parent link names lives until a branch reaches it.
    NodePtr makeNode();
    NodePtr makeNode(const SupportPath& path);
    NodePtr makeJunction(const SupportPoint& point, std::int32_t modelIndex);
    void link(const NodePtr& junction, const NodePtr& left, const NodePtr& right);

    // The point tests of the slice cache; layers below 0 or above the slices hold nothing.
    bool inModel(const ClipperLib::IntPoint& p, int layer) const;
    bool inClearance(const ClipperLib::IntPoint& p, int layer) const;
    bool inLayer(const ClipperLib::IntPoint& p, int layer, bool useOffset) const;
    int layerCount() const;
    std::int64_t layerMicrons() const;
    // How far a branch may lean over the height between two layers, in micrometres.
    float gapReach(std::int32_t a, std::int32_t b) const;
    bool pairJunction(const SupportPoint& a, const SupportPoint& b, float& high, SupportPoint& junction) const;

    template <typename Positions>
    bool combineBranch(NodeList& active, std::size_t i, const std::vector<std::size_t>& nearby,
                       const Positions& positions, int layer, int radius, double limit, float h);
    void growBranch(NodeList& active, std::size_t index, int layer, NodeList& reached);
    void endOnModel(const NodePtr& node, const ClipperLib::IntPoint& hit, int layer);
    void finishBranch(PathNode& node);
    void collectBranches(const NodeList& active);
    bool keepsSample(const PathNode& root) const;

    std::int32_t m_maxLayer = 0;
    std::int32_t m_adjustLayers = 10;
    std::int64_t m_nodeMargin = 0;
    SupportParam m_param;
    float m_tanAngle = 1.0f;
    float m_cotAngle = 1.0f;
    std::int64_t m_maxMergeDistance = 1000;
    NodeList m_nodes;
    ModelSliceData* m_sliceData;
    NodeList m_runNodes;
};

} // namespace support

#pragma once

#include "PathNode.h"
#include "SupportParam.h"

#include <clipper.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace support
{

class ModelSliceData;
struct SupportNode;

// One link of a pillar to another: the zigzag segments between them, listed with both.
struct SupportLinkInfo
{
    // Null for a link erased but not yet compacted away.
    SupportNode* other = nullptr;
    std::vector<std::shared_ptr<PathNode>> segments;
};

// A pillar while links are made: its top point, height in layers and links.
struct SupportNode
{
    ClipperLib::cInt x = 0;
    ClipperLib::cInt y = 0;
    std::int32_t height = 0;
    bool reduced = false;
    std::vector<SupportLinkInfo> links;
};

// Cross links between neighbouring pillars: slanted two-point segments in a zigzag from
// one pillar down to the other, left out where they would pass through the model, then
// thinned so that each pillar keeps a few well spread links. Micrometres across, layers up.
class SupportLink
{
public:
    using NodePtr = std::shared_ptr<PathNode>;
    using Pillars = std::vector<NodePtr>;
    using Nodes = std::vector<std::shared_ptr<SupportNode>>;

    void init(ModelSliceData* sliceData, const SupportParam& param);
    // out receives the surviving segments, then every pillar.
    void linkSupports(const Pillars& pillars, Pillars& out);
    void makeFullLinks(const Pillars& pillars, Pillars& out, Nodes& nodes);
    void makeLinks(const NodePtr& a, const NodePtr& b, Pillars& out, SupportNode& nodeA, SupportNode& nodeB,
                   float longest);
    // The layer ranges of the two pillars a segment may end in, each narrowed to what the
    // other can reach; false when they cannot be linked.
    bool getZSection(const PathNode& a, const PathNode& b, int rise, int& aLow, int& aHigh, int& bLow,
                     int& bHigh) const;
    static void layoutNodeZ(int low1, int high1, int low2, int high2, int rise, std::vector<int>& z1,
                            std::vector<int>& z2);
    static int getBestZ1(int low1, int high1, int low2, int high2, int rise);
    void linkNodeZList(const NodePtr& a, const NodePtr& b, const std::vector<int>& za, const std::vector<int>& zb,
                       Pillars& out, SupportNode& nodeA, SupportNode& nodeB);
    // A segment from p (the upper end) to q, unless it passes through the model.
    void linkNodeZ(const NodePtr& p, const NodePtr& q, int zp, int zq, Pillars& out, Pillars& segmentsP,
                   Pillars& segmentsQ);
    static ClipperLib::IntPoint getPoint(const PathNode& pillar, int layer);
    bool isIntersectModel(const ClipperLib::IntPoint& p1, int z1, const ClipperLib::IntPoint& p2, int z2) const;

    void reduceLinks(Nodes& nodes, Pillars& out);
    void removeLappedLinks(SupportNode& node);
    void reduceNodeLinks(SupportNode& node);
    void removeUnnecessaryLinks(SupportNode& node);
    int calcLinkPairVal(const SupportNode& node, std::size_t i, std::size_t j) const;
    int findHighValLink(const SupportNode& node, std::size_t i, std::size_t j) const;
    int calcLinkPair3Val(const SupportNode& node, std::size_t i, std::size_t j, std::size_t k) const;
    static void eraseLink(SupportNode& node, std::size_t index);
    static void eraseRemovedDstNodes(Pillars& out);

    float minLinkLength() const { return m_minLinkLength; }
    float maxLinkLength() const { return m_maxLinkLength; }
    float maxLonelyLinkLength() const { return m_maxLonelyLinkLength; }
    std::int32_t minRise() const { return m_minRise; }
    std::int32_t tallHeight() const { return m_tallHeight; }

private:
    bool takesPart(const PathNode& pillar) const;
    bool isTall(const SupportNode& node) const { return node.height > m_tallHeight; }
    bool isShort(const SupportNode& node) const { return node.height < m_tallHeight; }
    static void compact(SupportNode& node);

    bool m_touchPlatformOnly = true;
    float m_minLinkLength = 0.0f;
    float m_maxLinkLength = 0.0f;
    float m_maxLonelyLinkLength = 0.0f;
    float m_halfStation = 0.0f;
    float m_scoreScale = 1.0f;
    std::int32_t m_layerHeight = 200;
    std::int32_t m_footClearance = 5;
    std::int32_t m_topClearance = 5;
    std::int32_t m_minRise = 30;
    std::int32_t m_tallHeight = 50;
    float m_linkAngle = 0.78539819f;
    ModelSliceData* m_sliceData = nullptr;
};

} // namespace support

/*
 * Joins neighbouring support pillars with slanted segments that zigzag between them, then prunes
 * the links a pillar can do without. linkSupports drives both steps over one SupportNode per
 * pillar. Both ends of a link hold an entry pointing at the other node and at the same segment
 * objects, so a link has to be removed from both sides. A removed segment is marked by clearing
 * its points and stays in the output list until the end of pruning. init must run first, as it
 * sets the limits and the slice data the later steps read.
 */
#include "SupportLink.h"

#include "ModelSliceData.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace support
{

namespace
{

constexpr float kPi = 3.1415927f;

struct Vec
{
    float x, y;
    float length() const { return std::sqrt(x * x + y * y); }
    float dot(const Vec& o) const { return x * o.x + y * o.y; }
};

Vec towards(const SupportNode& from, const SupportNode& to)
{
    return {static_cast<float>(to.x - from.x), static_cast<float>(to.y - from.y)};
}

Vec linkVector(const SupportNode& node, std::size_t i)
{
    return towards(node, *node.links[i].other);
}

float cosine(const Vec& a, const Vec& b)
{
    return std::max(-1.0f, std::min(1.0f, a.dot(b) / (a.length() * b.length())));
}

} // namespace

void SupportLink::init(ModelSliceData* sliceData, const SupportParam& param)
{
    const auto microns = [](double mm) { return static_cast<float>(static_cast<std::int64_t>(mm * 1000.0 + 0.5)); };
    m_touchPlatformOnly = param.touchPlatformOnly;
    m_minLinkLength = microns(static_cast<double>(param.postDiameter) * 1.25);
    m_maxLinkLength = microns(1.5 * static_cast<double>(param.stationSpace));
    m_maxLonelyLinkLength = microns(3.5 * static_cast<double>(param.stationSpace));
    m_halfStation = microns(static_cast<double>(param.stationSpace) * 0.5);
    // This is the furthest a link up to m_maxLinkLength can be from m_halfStation, so the length
    // terms of the scores stay between 0 and 1 for such links. A station space of 4 mm gives 2000
    // and 6000, hence a scale of 4000.
    m_scoreScale = std::max(m_halfStation, m_maxLinkLength - m_halfStation);
    if (!(m_scoreScale > 0.0f))
        m_scoreScale = 1.0f;
    m_layerHeight = std::max(1, static_cast<std::int32_t>(param.layerHeight * 1000.0f + 0.5f));
    // These limits count layers, so layerHeight must be above zero. With a layer height of 0.25
    // and a post diameter of 1, the foot clearance is 4, the least rise 12 and the tall height 20.
    m_footClearance = static_cast<std::int32_t>(1.0f / param.layerHeight);
    m_topClearance = std::max(m_footClearance, param.tipLayers);
    m_minRise = static_cast<std::int32_t>(3.0f * param.postDiameter / param.layerHeight);
    m_tallHeight = static_cast<std::int32_t>(param.postDiameter * 5.0f / param.layerHeight);
    m_linkAngle = 45.0f * 0.017453292f;
    m_sliceData = sliceData;
}

// Points run from top to bottom, so the last one is the foot, and layer 0 there means the pillar
// reaches the platform.
bool SupportLink::takesPart(const PathNode& pillar) const
{
    return !pillar.points.empty() && (!m_touchPlatformOnly || pillar.points.back().layer == 0);
}

void SupportLink::linkSupports(const Pillars& pillars, Pillars& out)
{
    Nodes nodes;
    makeFullLinks(pillars, out, nodes);
    // Pruning runs before the pillars are added because it drops entries without points, which
    // would take an empty pillar along.
    reduceLinks(nodes, out);
    out.insert(out.end(), pillars.begin(), pillars.end());
}

// Nodes match pillars by index, so a pillar without points still gets a node. The first pass tries
// each pair once; the second gives a longer reach to pillars that still have no link. A link made
// there counts for both ends, so a pair is linked at most once.
void SupportLink::makeFullLinks(const Pillars& pillars, Pillars& out, Nodes& nodes)
{
    nodes.clear();
    for (const NodePtr& pillar : pillars)
    {
        auto node = std::make_shared<SupportNode>();
        if (!pillar->points.empty())
        {
            node->x = pillar->points.front().x;
            node->y = pillar->points.front().y;
            node->height = pillar->points.front().layer - pillar->points.back().layer;
        }
        nodes.push_back(node);
    }
    const std::size_t n = pillars.size();
    for (std::size_t l = 0; l < n; ++l)
        for (std::size_t m = l + 1; m < n && takesPart(*pillars[l]); ++m)
            if (takesPart(*pillars[m]))
                makeLinks(pillars[l], pillars[m], out, *nodes[l], *nodes[m], m_maxLinkLength);
    for (std::size_t i = 0; i < n; ++i)
    {
        if (!takesPart(*pillars[i]) || !nodes[i]->links.empty())
            continue;
        for (std::size_t m = 0; m < n; ++m)
            if (m != i && takesPart(*pillars[m]))
                makeLinks(pillars[i], pillars[m], out, *nodes[i], *nodes[m], m_maxLonelyLinkLength);
    }
}

// Lays one zigzag between two pillars. rise is the number of layers a segment climbs: at 45
// degrees, a distance of 5000 with layers of 250 gives 20. The pillar with the shorter range is
// laid out first and the other follows from it.
void SupportLink::makeLinks(const NodePtr& a, const NodePtr& b, Pillars& out, SupportNode& nodeA,
                            SupportNode& nodeB, float longest)
{
    const double d = std::hypot(static_cast<double>(nodeA.x - nodeB.x), static_cast<double>(nodeA.y - nodeB.y));
    if (d > longest || d < m_minLinkLength)
        return;
    // No segment flatter than the link angle; at least one layer, so the zigzag advances.
    const int rise = std::max({m_minRise, 1,
                               static_cast<int>(std::round(std::tan(static_cast<double>(m_linkAngle)) * d /
                                                           static_cast<double>(m_layerHeight)))});
    int aLow = 0, aHigh = 0, bLow = 0, bHigh = 0;
    if (!getZSection(*a, *b, rise, aLow, aHigh, bLow, bHigh))
        return;
    std::vector<int> za, zb;
    if (aHigh - aLow < bHigh - bLow)
        layoutNodeZ(aLow, aHigh, bLow, bHigh, rise, za, zb);
    else
        layoutNodeZ(bLow, bHigh, aLow, aHigh, rise, zb, za);
    if (!za.empty() && !zb.empty())
        linkNodeZList(a, b, za, zb, out, nodeA, nodeB);
}

// Finds the layers where each pillar may take link ends, then trims each range to at most one rise
// beyond the other, since nothing further out could be joined. With a rise of 12, ranges 4 to 100
// and 50 to 90 become 38 to 100 and 50 to 90. On false the outputs must not be used.
bool SupportLink::getZSection(const PathNode& a, const PathNode& b, int rise, int& aLow, int& aHigh, int& bLow,
                              int& bHigh) const
{
    if (a.points.empty() || b.points.empty())
        return false;
    aLow = a.points.back().layer + m_footClearance;
    aHigh = a.points.front().layer - m_topClearance;
    bLow = b.points.back().layer + m_footClearance;
    bHigh = b.points.front().layer - m_topClearance;
    if (aLow > bHigh + rise || (aLow >= aHigh && bLow >= bHigh) || aHigh < bLow - rise)
        return false;
    if (aLow < bLow - rise)
        aLow = bLow - rise;
    else if (bLow < aLow - rise)
        bLow = aLow - rise;
    if (aHigh > bHigh + rise)
        aHigh = bHigh + rise;
    else if (bHigh > aHigh + rise)
        bHigh = aHigh + rise;
    return true;
}

// Ends on one pillar lie two rises apart, with the other pillar's ends halfway between. With a
// rise of 12, a range of 10 to 70 leaves 12 layers over, split between both sides, so its ends are
// 16, 40 and 64. For the same second range 4 is too low, so that side starts at 28 and adds 52.
void SupportLink::layoutNodeZ(int low1, int high1, int low2, int high2, int rise, std::vector<int>& z1,
                              std::vector<int>& z2)
{
    z1.clear();
    z2.clear();
    const int step = 2 * rise;
    if (step <= 0)
        return;
    if (high1 - low1 > step)
        for (int z = low1 + ((high1 - low1) % step) / 2; z <= high1; z += step)
            z1.push_back(z);
    else
        z1.push_back(getBestZ1(low1, high1, low2, high2, rise));
    int z = z1[0] - rise;
    if (z < low2)
    {
        z = z1[0] + rise;
        if (z > high2)
            return;
    }
    for (; z <= high2 && z2.size() <= z1.size(); z += step)
        z2.push_back(z);
}

// Chooses the one end for a range too short for two. A candidate must have its partner, one rise
// away, inside the second range, and aims at the mean of both range centres. For ranges 10 to 20
// and 10 to 60 with rise 12, the shift of -12 yields 19, while +12 would need at least 22 and
// drops out.
int SupportLink::getBestZ1(int low1, int high1, int low2, int high2, int rise)
{
    struct Candidate
    {
        bool exists = false;
        int layer = 0;
        int cost = 0;
    };
    const auto candidate = [&](int shift) {
        Candidate c;
        const int lo = std::max(low1, low2 + shift);
        const int hi = std::min(high1, high2 + shift);
        if (lo > hi)
            return c;
        const int wish = (high1 + low1 + (low2 + shift) + (high2 + shift)) / 4;
        c.exists = true;
        c.layer = std::max(lo, std::min(hi, wish));
        c.cost = std::abs(c.layer - wish);
        return c;
    };
    const Candidate below = candidate(-rise);
    const Candidate above = candidate(rise);
    if (below.exists && (!above.exists || below.cost < above.cost))
        return below.layer;
    if (above.exists)
        return above.layer;
    return (high1 + low1) / 2;
}

// Joins the ends in climbing order, passing the higher one first. Ends 16, 40, 64 on a and 28, 52
// on b give the segments 16-28, 28-40, 40-52 and 52-64.
void SupportLink::linkNodeZList(const NodePtr& a, const NodePtr& b, const std::vector<int>& za,
                                const std::vector<int>& zb, Pillars& out, SupportNode& nodeA, SupportNode& nodeB)
{
    Pillars segmentsA, segmentsB;
    const std::size_t count = std::min(za.size(), zb.size());
    for (std::size_t i = 0; i < count; ++i)
    {
        if (za[0] < zb[0])
        {
            linkNodeZ(b, a, zb[i], za[i], out, segmentsB, segmentsA);
            if (i + 1 < za.size())
                linkNodeZ(a, b, za[i + 1], zb[i], out, segmentsA, segmentsB);
        }
        else
        {
            linkNodeZ(a, b, za[i], zb[i], out, segmentsA, segmentsB);
            if (i + 1 < zb.size())
                linkNodeZ(b, a, zb[i + 1], za[i], out, segmentsB, segmentsA);
        }
    }
    // linkNodeZ adds a segment to both lists or to neither, so testing one is enough. One segment
    // that misses the model is enough for a link.
    if (segmentsA.empty())
        return;
    nodeA.links.push_back({&nodeB, segmentsA});
    nodeB.links.push_back({&nodeA, segmentsB});
}

void SupportLink::linkNodeZ(const NodePtr& p, const NodePtr& q, int zp, int zq, Pillars& out, Pillars& segmentsP,
                            Pillars& segmentsQ)
{
    const ClipperLib::IntPoint pp = getPoint(*p, zp);
    const ClipperLib::IntPoint pq = getPoint(*q, zq);
    if (isIntersectModel(pp, zp, pq, zq))
        return;
    auto segment = std::make_shared<PathNode>();
    segment->points = {{pp.X, pp.Y, zp}, {pq.X, pq.Y, zq}};
    segment->normal[0] = segment->normal[1] = 0.0f;
    segment->normal[2] = -1.0f;
    segment->topContact = false;
    segment->bottomContact = false;
    segment->modelIndex = p->modelIndex;
    segment->setParent(p);
    // out and both link entries share this one object, so clearing its points in eraseLink empties
    // the entry in out as well.
    out.push_back(segment);
    segmentsP.push_back(segment);
    segmentsQ.push_back(segment);
}

// Interpolates between the first point at or below the layer and the one before it. From x 1000 at
// layer 30 to x 0 at layer 10, layer 15 gives the fraction 0.25 and x 250. At or below the foot,
// the foot's position is used.
ClipperLib::IntPoint SupportLink::getPoint(const PathNode& pillar, int layer)
{
    const std::vector<SupportPoint>& pts = pillar.points;
    if (pts.empty())
        return {0, 0};
    if (layer <= pts.back().layer)
        return {pts.back().x, pts.back().y};
    for (std::size_t i = 1; i < pts.size(); ++i)
    {
        if (pts[i].layer > layer)
            continue;
        const SupportPoint& upper = pts[i - 1];
        const SupportPoint& lower = pts[i];
        if (upper.layer == lower.layer)
            return {lower.x, lower.y};
        const float f = static_cast<float>(layer - lower.layer) / static_cast<float>(upper.layer - lower.layer);
        return {lower.x + static_cast<ClipperLib::cInt>(static_cast<float>(upper.x - lower.x) * f),
                lower.y + static_cast<ClipperLib::cInt>(static_cast<float>(upper.y - lower.y) * f)};
    }
    return {pts.front().x, pts.front().y};
}

// Samples the segment once per layer, both ends included, and skips layers outside the slice
// stack. A level segment gets a single sample.
bool SupportLink::isIntersectModel(const ClipperLib::IntPoint& p1, int z1, const ClipperLib::IntPoint& p2,
                                   int z2) const
{
    const bool ordered = z1 <= z2;
    const ClipperLib::IntPoint& low = ordered ? p1 : p2;
    const ClipperLib::IntPoint& high = ordered ? p2 : p1;
    const int from = std::min(z1, z2);
    const int span = std::abs(z2 - z1);
    const int total = static_cast<int>(m_sliceData->offsetPolygons().size());
    int model = -1;
    for (int k = 0; k <= span; ++k)
    {
        const int layer = from + k;
        if (layer < 0 || layer >= total)
            continue;
        const float f = span == 0 ? 0.0f : static_cast<float>(k) / static_cast<float>(span);
        const ClipperLib::IntPoint p{low.X + static_cast<ClipperLib::cInt>(static_cast<float>(high.X - low.X) * f),
                                     low.Y + static_cast<ClipperLib::cInt>(static_cast<float>(high.Y - low.Y) * f)};
        if (m_sliceData->isPointInPolygon(p, layer, true, model))
            return true;
    }
    return false;
}

// Near-parallel links go first so that they do not enter the pair scores. Nodes with three or more
// links follow, fewest first; the choice is made anew each round because erasing a link also
// shortens a neighbour's list, and the reduced flag lets the loop end.
void SupportLink::reduceLinks(Nodes& nodes, Pillars& out)
{
    for (const auto& node : nodes)
        removeLappedLinks(*node);
    for (;;)
    {
        SupportNode* fewest = nullptr;
        for (const auto& node : nodes)
            if (!node->reduced && node->links.size() >= 3 && (!fewest || node->links.size() < fewest->links.size()))
                fewest = node.get();
        if (!fewest)
            break;
        reduceNodeLinks(*fewest);
        fewest->reduced = true;
    }
    for (const auto& node : nodes)
        removeUnnecessaryLinks(*node);
    eraseRemovedDstNodes(out);
}

// eraseLink leaves a null entry in the node being worked on, so loop indices stay valid. Compact
// before anything calls linkVector on that node again, as it reads other without a check.
void SupportLink::compact(SupportNode& node)
{
    node.links.erase(std::remove_if(node.links.begin(), node.links.end(),
                                    [](const SupportLinkInfo& link) { return link.other == nullptr; }),
                     node.links.end());
}

void SupportLink::removeLappedLinks(SupportNode& node)
{
    if (node.links.size() < 2)
        return;
    for (std::size_t i = 0; i < node.links.size(); ++i)
        for (std::size_t j = i + 1; j < node.links.size() && node.links[i].other; ++j)
        {
            if (!node.links[j].other)
                continue;
            const Vec vi = linkVector(node, i);
            const Vec vj = linkVector(node, j);
            // A cosine above 0.995 means directions within about 5.7 degrees. The longer of the
            // two links is dropped; if that is link i, the inner loop's condition stops it.
            if (!(vi.dot(vj) / (vi.length() * vj.length()) > 0.995f))
                continue;
            eraseLink(node, vi.length() < vj.length() ? j : i);
        }
    compact(node);
}

void SupportLink::reduceNodeLinks(SupportNode& node)
{
    const std::size_t n = node.links.size();
    if (n < 3)
        return;
    struct Pair
    {
        std::size_t i, j;
        int value;
    };
    std::vector<Pair> pairs;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            pairs.push_back({i, j, calcLinkPairVal(node, i, j)});
    // Equal scores keep the order of their link indices, so runs repeat exactly.
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.value > b.value; });
    const Pair best = pairs.front();
    const int third = findHighValLink(node, best.i, best.j);
    // Two links remain, or three if a third was found; a third of -1 matches no index.
    for (std::size_t k = 0; k < n; ++k)
        if (k != best.i && k != best.j && static_cast<int>(k) != third)
            eraseLink(node, k);
    compact(node);
}

// A short pillar gives up its links to other short ones, and to a neighbour with two or more links
// if it is that neighbour's farthest short one. The neighbour's list shrinks at once, so later
// nodes judge by what is left.
void SupportLink::removeUnnecessaryLinks(SupportNode& node)
{
    if (!isShort(node))
        return;
    for (std::size_t i = 0; i < node.links.size(); ++i)
    {
        SupportNode* const other = node.links[i].other;
        if (!other)
            continue;
        if (isShort(*other))
        {
            eraseLink(node, i);
            continue;
        }
        if (other->links.size() < 2)
            continue;
        const SupportNode* farthest = nullptr;
        float distance = -1.0f;
        for (const SupportLinkInfo& link : other->links)
        {
            if (!link.other || !isShort(*link.other))
                continue;
            const float d = towards(*other, *link.other).length();
            if (d > distance)
            {
                distance = d;
                farthest = link.other;
            }
        }
        if (farthest == &node)
            eraseLink(node, i);
    }
    compact(node);
}

// Rates two links together. Five terms of at most 1 each reward lengths near m_halfStation, a wide
// angle and many segments, and add up to at most 1000000. A tall neighbour adds 11000000 if this
// is its one link and 10000000 if it has two, which outweighs the rest.
int SupportLink::calcLinkPairVal(const SupportNode& node, std::size_t i, std::size_t j) const
{
    const Vec vi = linkVector(node, i);
    const Vec vj = linkVector(node, j);
    const float ci = vi.length();
    const float cj = vj.length();
    const float angle = std::acos(cosine(vi, vj));
    int bonus = 0;
    for (const SupportNode* other : {node.links[i].other, node.links[j].other})
    {
        const auto n = static_cast<int>(other->links.size());
        if (isTall(*other) && n <= 2)
            bonus += 10000000 + (2 - n) * 1000000;
    }
    const auto segments = [&](std::size_t k) {
        return std::sqrt(std::min(1.0f, 0.1f * static_cast<float>(node.links[k].segments.size())));
    };
    const float sum = (1.0f - std::fabs(m_halfStation - cj) / m_scoreScale) +
                      (1.0f - std::fabs(m_halfStation - ci) / m_scoreScale) + std::pow(angle / kPi, 0.75f) +
                      segments(i) + segments(j);
    return static_cast<int>(sum * 1000000.0f / 5.0f) + bonus;
}

// Considers links whose neighbour has no other link, since dropping one would leave that pillar
// unlinked. Returns -1 if there is none.
int SupportLink::findHighValLink(const SupportNode& node, std::size_t i, std::size_t j) const
{
    int best = -1;
    int bestValue = 0;
    for (std::size_t k = 0; k < node.links.size(); ++k)
    {
        if (k == i || k == j || !node.links[k].other || node.links[k].other->links.size() >= 2)
            continue;
        const int value = calcLinkPair3Val(node, i, j, k);
        if (best < 0 || value > bestValue)
        {
            best = static_cast<int>(k);
            bestValue = value;
        }
    }
    return best;
}

// Favours a third link at equal, wide angles to the kept pair and near m_halfStation in length. If
// the pair points opposite ways and the third stands at a right angle, the angle terms give 1 and
// 0.5. The sum is at most 3, so the scaled value fits an int.
int SupportLink::calcLinkPair3Val(const SupportNode& node, std::size_t i, std::size_t j, std::size_t k) const
{
    const Vec vi = linkVector(node, i);
    const Vec vj = linkVector(node, j);
    const Vec vk = linkVector(node, k);
    const float ck = vk.length();
    const auto angle = [&](const Vec& v) { return static_cast<float>(std::acos(static_cast<double>(cosine(v, vk)))); };
    const float a1 = angle(vi);
    const float a2 = angle(vj);
    const float sum = (1.0f - std::fabs(a1 - a2) / kPi) + (1.0f - std::fabs(m_halfStation - ck) / m_scoreScale) +
                      (a1 + a2) / (2.0f * kPi);
    return static_cast<int>(sum * 100000000.0f);
}

// Takes the link out of both ends: the neighbour's entry is erased at once, while this node's slot
// turns null until compact runs. The cleared segments leave the output list in
// eraseRemovedDstNodes.
void SupportLink::eraseLink(SupportNode& node, std::size_t index)
{
    SupportLinkInfo& link = node.links[index];
    if (!link.other)
        return;
    std::vector<SupportLinkInfo>& back = link.other->links;
    const auto it = std::find_if(back.begin(), back.end(), [&](const SupportLinkInfo& l) { return l.other == &node; });
    if (it != back.end())
        back.erase(it);
    for (const auto& segment : link.segments)
        segment->points.clear();
    link.other = nullptr;
}

void SupportLink::eraseRemovedDstNodes(Pillars& out)
{
    out.erase(std::remove_if(out.begin(), out.end(), [](const NodePtr& n) { return !n || n->points.empty(); }),
              out.end());
}

} // namespace support

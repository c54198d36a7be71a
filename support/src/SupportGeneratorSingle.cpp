// Single supports placed at picked points during manual support editing.
#include "LineSupport.h"
#include "ModelSliceData.h"
#include "PathPlanning.h"
#include "PillarSupport.h"
#include "Singleton.h"
#include "SupportGeneratorImpl.h"
#include "SupportMesh.h"
#include "base/Maths.h"

#include <cmath>

namespace support
{

namespace
{

// Serves both as a length in millimetres and as a margin for cosines and normal lengths, which
// have no unit.
constexpr float kTolerance = 0.001f;
// Beyond a kilometre the micrometre grid and the layer index would overflow.
constexpr float kMaxCoordinate = 1.0e6f;
// A contact lower than this already sits on the plate.
constexpr float kLowestPillarContact = 0.009f;

// A coordinate of exactly 1.0e6 mm passes and becomes 1.0e9 micrometres. NaN needs the isfinite
// test, because the comparison alone would let it through.
bool usablePoint(const cwmesh::Vector3& p)
{
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(p[i]) || std::fabs(p[i]) > kMaxCoordinate)
            return false;
    return true;
}

// The length test turns away vectors too short to have a usable direction.
bool usableNormal(const cwmesh::Vector3& n)
{
    return std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z) && n.length() > kTolerance;
}

// Fills and returns the slice cache that the batch runs use too; with a null callback it reports
// no progress.
ModelSliceData* slicedModels(const ModelInfo& models, const SupportParam& param)
{
    ModelSliceData* const cache = Singleton<ModelSliceData>::instance();
    cache->sliceModel(models, param, nullptr, nullptr, 0, 100);
    return cache;
}

float horizontalLength(const cwmesh::Vector3& v)
{
    return std::hypot(v.x, v.y);
}

// One end of a two-point pillar: the allowance it claims of the span, its length and its
// horizontal direction per unit of length.
struct PillarTip
{
    float allowance = 0.0f;
    // Measured vertically: the tip ends this far below or above its contact, and length x dx and
    // length x dy to the side.
    float length = 0.0f;
    float dx = 0.0f;
    float dy = 0.0f;
};

// A tip along the surface normal, shortened so that it leans out by one post diameter at most.
PillarTip normalTip(bool wanted, const cwmesh::Vector3& normal, float tipHeight, float postDiameter)
{
    PillarTip tip;
    tip.dx = normal.x;
    tip.dy = normal.y;
    if (!wanted)
        return tip;
    tip.allowance = postDiameter;
    tip.length = tipHeight;
    const float across = horizontalLength(normal);
    // With a post of 1.0 mm, a tip height of 2.0 and across 0.8 the lean of 1.6 is too much, so
    // the length becomes 1.25 and the lean 1.0. A vertical normal gives a product of 0, so the
    // division by across is not reached.
    if (tipHeight * across > postDiameter)
        tip.length = postDiameter / across;
    return tip;
}

// Where the span leaves no room for tips along the normals, both run along the pillar and
// share what the slope leaves.
void tipsAlongPillar(PillarTip& top, PillarTip& bottom, const cwmesh::Vector3& upper, const cwmesh::Vector3& lower,
                     bool topContact, bool bottomContact, float room)
{
    const cwmesh::Vector3 down = (lower - upper).normalisedCopy();
    top.dx = down.x;
    top.dy = down.y;
    // The bottom tip grows upward from its contact, so its direction is the reverse of the top
    // one's.
    bottom.dx = -down.x;
    bottom.dy = -down.y;
    if (!(room > kTolerance))
        return;
    top.length = topContact ? (bottomContact ? room / 2.0f : room) : 0.0f;
    bottom.length = !topContact && bottomContact ? room : 0.0f;
}

// A surface leaning 45 degrees or more from facing down would throw the tip far out
// sideways; halving the horizontal part keeps it under the contact.
cwmesh::Vector3 plannedContactNormal(const cwmesh::Vector3& normal)
{
    const cwmesh::Vector3 n = normal.normalisedCopy();
    // The cosine is about 0.707. A normal (0.8, 0, -0.6) falls short of it and is planned as (0.4,
    // 0, -0.6), normalised to about (0.555, 0, -0.832).
    if (-n.z - std::cos(45.0f * cwmesh::Math::deg2Rad) > kTolerance)
        return n;
    return cwmesh::Vector3(normal.x / 2.0f, normal.y / 2.0f, normal.z).normalisedCopy();
}

} // namespace

SupportStructurePtr SupportGeneratorImpl::makeSingleSupport(std::vector<cwmesh::Vector3> points, bool topContact,
                                                            bool bottomContact, const SupportParam& param,
                                                            const cwmesh::Vector3& direction)
{
    SupportMesh* const shapes = Singleton<SupportMesh>::instance();
    initCircularShapes(*shapes, param);
    auto structure = std::make_shared<SupportStructure>();
    structure->topContact = topContact ? 1 : 0;
    structure->bottomContact = bottomContact ? 1 : 0;
    structure->points = std::move(points);
    // Reads the points and both contact flags of the structure, so it has to come after they are
    // set.
    structure->meshes = getTreeMeshInfo(*shapes, *structure, param, direction);
    return structure;
}

SupportStructurePtr SupportGeneratorImpl::generateSingleTreeSupport(const ModelInfo& models, const cwmesh::Vector3& a,
                                                                    const cwmesh::Vector3& b, bool topContact,
                                                                    bool bottomContact, const SupportParam& param)
{
    if (!isUsableSupportParam(param) || !usablePoint(a) || !usablePoint(b))
        return nullptr;
    const int k = param.tipLayers;
    const float h = param.layerHeight;
    const int tipLayers = (topContact ? k : 0) + (bottomContact && b.z > 0.0f ? k : 0);
    if (static_cast<float>(tipLayers) * h > std::fabs(a.z - b.z))
        return nullptr;
    const cwmesh::Vector3& upper = a.z > b.z ? a : b;
    const cwmesh::Vector3& lower = a.z > b.z ? b : a;
    // Slicing starts only below this point, so requests refused by the checks above cost none.
    if (!(upper.z - lower.z > kTolerance))
        return nullptr;

    PathPlanning planner(slicedModels(models, param));
    planner.setSupportParam(param);
    const SupportPoint top = convertVector3ToPoint(upper, h);
    const SupportPoint bottom = convertVector3ToPoint(lower, h);
    // Two descriptions grow side by side: path on the grid for the collision check, points in
    // millimetres for the finished support.
    SupportPath path;
    path.points.push_back(top);
    std::vector<cwmesh::Vector3> points{upper};
    const auto onSegment = [&](int layer) {
        const ClipperLib::IntPoint p = calcInterpolationPoint(top, bottom, layer);
        return SupportPoint{p.X, p.Y, layer};
    };
    if (topContact)
    {
        // With a top contact the checked path starts at the tip's lower end, because the tip
        // itself is meant to touch the model. The picked point stays first in points.
        path.points.front() = onSegment(top.layer - k);
        points.push_back(convertPointToVector3(path.points.front(), h, 0.0f));
    }
    if (bottomContact)
    {
        // On the plate the foot part is baseLayers high, elsewhere as high as a tip.
        const int footLayer = bottom.layer + (bottom.layer <= 0 ? param.baseLayers : k);
        // Skipped when it would make the path climb: with the tip ending on layer 12, a foot layer
        // of 15 adds no point.
        if (footLayer <= path.points.back().layer)
        {
            path.points.push_back(onSegment(footLayer));
            points.push_back(convertPointToVector3(path.points.back(), h, 0.0f));
        }
    }
    path.points.push_back(bottom);
    points.push_back(lower);
    const int ends = (topContact ? 1 : 0) + (bottomContact ? 1 : 0);
    // Tests the room again in whole layers, this time counting a bottom contact on the plate too:
    // k = 10 with two contacts needs 20 layers.
    if (top.layer - bottom.layer < k * ends || !planner.checkPath(path))
        return nullptr;
    return makeSingleSupport(std::move(points), topContact, bottomContact, param, cwmesh::Vector3::negativeUnitZ);
}

SingleLineResult SupportGeneratorImpl::generateSingleLineSupport(const ModelInfo& models, const cwmesh::AABB& box,
                                                                 const cwmesh::Vector3& point, bool downward,
                                                                 float height, const SupportParam& param)
{
    SingleLineResult result;
    if (!isUsableSupportParam(param) || !usablePoint(point) || !std::isfinite(height) ||
        (models.models.empty() && models.slcModels.empty()))
        return result;
    const float h = param.layerHeight;
    // No model lies outside the box, so a point there meets none.
    std::pair<std::int32_t, std::int32_t> met{-1, -1};
    // The margin lets a point picked right on the edge of the box count as inside. Outside it the
    // models are not even sliced.
    const bool inBox = point.x >= box.min.x - kTolerance && point.x <= box.max.x + kTolerance &&
                       point.y >= box.min.y - kTolerance && point.y <= box.max.y + kTolerance;
    if (inBox)
    {
        const SupportPoint p = convertVector3ToPoint(point, h);
        met = LineSupport(slicedModels(models, param)).intersect({p.x, p.y}, p.layer, downward, 1);
    }

    const bool meetsNothing = met.first == -1;
    // The column runs from the picked point to the near face of the layer it meets. With 0.1 mm
    // layers, downward onto layer 19 the foot stands at 2.0 mm; upward against layer 40 the top
    // ends at 4.0 mm.
    float top = point.z;
    float bottom = point.z;
    if (downward)
        bottom = meetsNothing ? 0.0f : static_cast<float>(met.second + 1) * h;
    else
        top = meetsNothing ? height : static_cast<float>(met.second) * h;
    // Besides columns of one layer or less this refuses an upward one whose height lies below the
    // picked point. The result then has no structure.
    if (!(top - bottom > h))
        return result;

    SupportMesh* const shapes = Singleton<SupportMesh>::instance();
    shapes->initialize(param.postDiameter / 2.0f);
    auto line = std::make_shared<SupportStructure>();
    // Set for an upward column that met no model and therefore ends at the given height.
    line->previewError = !downward && meetsNothing ? 1 : 0;
    line->points = {{point.x, point.y, top}, {point.x, point.y, bottom}};
    line->meshes = getLineMeshInfo(*shapes, *line);
    result.structure = std::move(line);
    // Both values stay -1 when the column met nothing.
    result.modelIndex = met.first;
    result.layer = met.second;
    return result;
}

SupportStructurePtr SupportGeneratorImpl::generateSinglePillarSupport_2(
    const ModelInfo& models, const cwmesh::Vector3& a, const cwmesh::Vector3& normalA, const cwmesh::Vector3& b,
    const cwmesh::Vector3& normalB, bool topContact, bool bottomContact, const SupportParam& param)
{
    if (!isUsableSupportParam(param) || !usablePoint(a) || !usablePoint(b) || !usableNormal(normalA) ||
        !usableNormal(normalB))
        return nullptr;
    // The points may come in either order; the normals are picked by the same flag, so each stays
    // with its point.
    const bool aOnTop = !(b.z > a.z);
    const cwmesh::Vector3& upper = aOnTop ? a : b;
    const cwmesh::Vector3& lower = aOnTop ? b : a;
    const cwmesh::Vector3 direction = (lower - upper).normalisedCopy();
    const float angle = param.overhangAngle * cwmesh::Math::deg2Rad;
    // At 45 degrees the cosine is about 0.707: a pillar dropping 4 mm over 3 mm sideways has 0.8
    // and passes, one dropping 3 mm over 4 mm has 0.6 and is refused.
    if (!(-direction.z - std::cos(angle) > kTolerance))
        return nullptr;

    ModelSliceData* const cache = slicedModels(models, param);
    const float tipHeight = static_cast<float>(param.tipLayers) * param.layerHeight;
    const float span = upper.z - lower.z;
    // The height that the sideways shift uses up at the limit angle: 3 mm across at 45 degrees
    // takes 3 mm.
    const float slope = horizontalLength(lower - upper) / std::tan(angle);
    PillarTip top = normalTip(topContact, aOnTop ? normalA : normalB, tipHeight, param.postDiameter);
    PillarTip bottom =
        normalTip(lower.z > kTolerance && bottomContact, aOnTop ? normalB : normalA, tipHeight, param.postDiameter);
    // With a span of 4 mm, a slope of 3 mm and two allowances of 1 mm, only 2 mm would remain, so
    // the tips are worked out anew from the 1 mm of room.
    if (span - top.allowance - bottom.allowance < slope || span - top.length - bottom.length < slope)
        tipsAlongPillar(top, bottom, upper, lower, topContact, bottomContact, span - slope);

    // The column between the tip ends (or the picked points) must run clear of the model.
    const cwmesh::Vector3 topEnd = upper + cwmesh::Vector3(top.length * top.dx, top.length * top.dy, -top.length);
    const cwmesh::Vector3 bottomEnd =
        lower + cwmesh::Vector3(bottom.length * bottom.dx, bottom.length * bottom.dy, bottom.length);
    // A tip of no real length adds no point, which avoids a segment of zero height; the picked
    // point then ends the column itself.
    const bool hasTopTip = top.length > kTolerance;
    const bool hasBottomTip = bottom.length > kTolerance;
    SupportPath column;
    column.points = {convertVector3ToPoint(hasTopTip ? topEnd : upper, param.layerHeight),
                     convertVector3ToPoint(hasBottomTip ? bottomEnd : lower, param.layerHeight)};
    if (!PillarSupport(cache).checkPath(column))
        return nullptr;

    // Two to four points, from the top down, the order in which getTreeMeshInfo looks for the tips
    // at the first and last segment.
    std::vector<cwmesh::Vector3> points{upper};
    if (hasTopTip)
        points.push_back(topEnd);
    if (hasBottomTip)
        points.push_back(bottomEnd);
    points.push_back(lower);
    // The pillar's own direction is passed on, so the offset at the top ball follows its axis.
    return makeSingleSupport(std::move(points), topContact, bottomContact, param, direction);
}

SupportStructurePtr SupportGeneratorImpl::generateSinglePillarSupport_1(const ModelInfo& models,
                                                                        const cwmesh::Vector3& point,
                                                                        const cwmesh::Vector3& normal,
                                                                        const SupportParam& param)
{
    if (!isUsableSupportParam(param) || !usablePoint(point) || !usableNormal(normal) ||
        point.z < kLowestPillarContact)
        return nullptr;
    ModelSliceData* const cache = slicedModels(models, param);
    SupportPath contact;
    contact.points.push_back(convertVector3ToPoint(point, param.layerHeight));
    const cwmesh::Vector3 planned = plannedContactNormal(normal);
    for (int i = 0; i < 3; ++i)
        contact.normal[i] = planned[i];

    std::vector<std::shared_ptr<PathNode>> pillars;
    PillarSupport(cache).generatePaths(pillars, {contact}, param, nullptr, nullptr, 0, 100);
    // The planner may return no pillar for the contact, and fewer than two points give no segment
    // to draw.
    if (pillars.empty() || !pillars.front() || pillars.front()->points.size() < 2)
        return nullptr;
    // A copy, so moving the ends leaves the planner's node as it was.
    std::vector<SupportPoint> grid = pillars.front()->points;
    // The ends reach a layer into what they touch.
    grid.front().layer += 1;
    // Points on layers 50 and 10 end up on 51 and 9, while a foot on layer 0 stays there instead
    // of going below the plate.
    if (grid.back().layer > 0)
        grid.back().layer -= 1;
    std::vector<cwmesh::Vector3> points;
    points.reserve(grid.size());
    for (const SupportPoint& p : grid)
        points.push_back(convertPointToVector3(p, param.layerHeight, 0.0f));
    // Shown along the surface's own normal, not the one the planner was given.
    return makeSingleSupport(std::move(points), true, pillars.front()->bottomContact, param,
                             normal.normalisedCopy());
}

} // namespace support

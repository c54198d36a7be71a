/*
 * Grows pillars downward from contact points by testing fixed columns against cached layer slices.
 * A path lists its points from the contact down, and generatePaths sends one working copy through
 * the stages, which append points or drop paths. The point count carries state between them: a
 * contact of one point has two once the tip is added and three or more once the search finds an
 * end, so the base stage finishes those with two. Positions are micrometres; parameter lengths are
 * scaled by 1000 before being added to them.
 */
#include "PillarSupport.h"

#include "ModelSliceData.h"
#include "PathPlanning.h"
#include "SupportLink.h"
#include "base/Maths.h"

#include <algorithm>
#include <cmath>

namespace support
{

namespace
{

void report(cwmesh::ProgressCallback progress, void* user, float value)
{
    if (progress)
        progress(static_cast<int>(value), user);
}

} // namespace

PillarSupport::PillarSupport(ModelSliceData* sliceData) : m_sliceData(sliceData) {}

// A layer outside the cached slices answers false without a lookup, so callers may probe past
// either end.
bool PillarSupport::inModel(const ClipperLib::IntPoint& p, int layer) const
{
    int model = -1;
    const int total = static_cast<int>(m_sliceData->layerPolygons().size());
    return layer >= 0 && layer < total && m_sliceData->isPointInPolygon(p, layer, false, model);
}

bool PillarSupport::inClearance(const ClipperLib::IntPoint& p, int layer) const
{
    int model = -1;
    const int total = static_cast<int>(m_sliceData->offsetPolygons().size());
    return layer >= 0 && layer < total && m_sliceData->isPointInPolygon(p, layer, true, model);
}

// The order of the stages matters: the search starts from the tip point, the base stage must see
// which paths the search has ended, and the attachment check needs the final lower end. Edits go
// to a copy, so the caller's paths stay as they were.
int PillarSupport::generatePaths(std::vector<std::shared_ptr<PathNode>>& out, const std::vector<SupportPath>& paths,
                                 const SupportParam& param, cwmesh::ProgressCallback progress, void* user, int start,
                                 int end)
{
    std::vector<SupportPath> work = paths;
    makeSupportTop(work, param);
    // The last ten progress units are held back for linking.
    makeSupportPath(work, param, progress, user, start, end - 10);
    makeSupportBase(work, param);
    removeAttachedSupport(work, param);
    std::vector<std::shared_ptr<PathNode>> nodes;
    for (const SupportPath& path : work)
        if (path.points.size() > 1)
            nodes.push_back(std::make_shared<PathNode>(path));
    if (param.linkPillars && work.size() >= 2)
    {
        SupportLink link;
        link.init(m_sliceData, param);
        link.linkSupports(nodes, out);
        report(progress, user, static_cast<float>(end - 10) + 10.0f);
        return 0;
    }
    out = std::move(nodes);
    return 0;
}

void PillarSupport::makeSupportTop(std::vector<SupportPath>& paths, const SupportParam& param)
{
    const float t = static_cast<float>(param.tipLayers) * param.layerHeight;
    std::vector<SupportPath> result;
    for (const SupportPath& path : paths)
    {
        // Written as a negated comparison so that a NaN normal is dropped along with level and
        // upward ones.
        if (path.points.empty() || path.points.front().layer <= 0 || !(path.normal[2] < -0.001f))
            continue;
        const float nx = path.normal[0];
        const float ny = path.normal[1];
        // Example: 10 tip layers of 0.1 give t = 1.0. With normal (0.6, 0, -0.8) and post diameter
        // 0.5, the lean of 0.6 is too long, so s = 0.833 and the tip moves 500 micrometres in x.
        // From contact layer 50 it drops 8.33 layers, and 41.67 is cut to 41.
        float s = t;
        // A tip leaning out by more than a post diameter is shortened to exactly one.
        if ((t * nx) * (t * nx) + (t * ny) * (t * ny) > param.postDiameter * param.postDiameter)
            s = param.postDiameter / std::sqrt(nx * nx + ny * ny);
        const SupportPoint& first = path.points.front();
        SupportPoint tip;
        tip.x = first.x + static_cast<ClipperLib::cInt>(s * nx * 1000.0f + 0.5f);
        tip.y = first.y + static_cast<ClipperLib::cInt>(s * ny * 1000.0f + 0.5f);
        tip.layer = std::max(0, static_cast<int>(static_cast<float>(path.points.back().layer) - s / param.layerHeight));
        result.push_back(path);
        result.back().points.push_back(tip);
    }
    paths.swap(result);
}

void PillarSupport::makeSupportPath(std::vector<SupportPath>& paths, const SupportParam& param,
                                    cwmesh::ProgressCallback progress, void* user, int start, int end)
{
    const float range = static_cast<float>(end - start);
    if (paths.empty())
    {
        report(progress, user, static_cast<float>(start) + 0.95f * range);
        return;
    }
    report(progress, user, static_cast<float>(start) + 0.05f * range);
    // The search stops above layer m and leaves the rest to makeSupportBase. The same m is the
    // height of the straight foot above an end point.
    const int m = std::min(param.tipLayers, param.baseLayers);
    const float n = static_cast<float>(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i)
    {
        SupportPath& path = paths[i];
        if (path.points.size() <= 1 || path.points.back().layer == 0)
            continue;
        const SupportPoint tip = path.points.back();
        const ClipperLib::IntPoint c{tip.x, tip.y};
        int k = 0;
        ClipperLib::IntPoint candidate;
        // The column keeps the tip's x and y. A hit inside the model ends it at once, while a side
        // contact has to last: for a run starting at layer 40, k goes from 1 to 5 over layers 40
        // to 36 and side turns true at 35. A layer that breaks the run sets k back to 0.
        for (int l = tip.layer - 1; l > m; --l)
        {
            const bool landing = inModel(c, l);
            ClipperLib::IntPoint q;
            bool side = false;
            if (!landing && inClearance(c, l) && getPointInPolygon(c, l, param, q))
            {
                if (k == 0)
                {
                    // The first probe hit of a run is kept as the contact position; the layer
                    // comes from where the run completes.
                    k = 1;
                    candidate = q;
                }
                else if (k > 4)
                    side = true;
                else
                    ++k;
            }
            else if (!landing)
                k = 0;
            if (!landing && !side)
                continue;
            // The upper joint of the foot is added if it lies below the tip, which keeps the
            // layers descending. With m = 5 and the tip at 41, an end at 20 gets a joint at 25; an
            // end at 38 gets none.
            if (l + m < path.points.back().layer)
                path.points.push_back({c.X, c.Y, l + m});
            const ClipperLib::IntPoint& end = landing ? c : candidate;
            path.points.push_back({end.X, end.Y, l});
            path.bottomContact = true;
            break;
        }
        report(progress, user, static_cast<float>(start) + (static_cast<float>(i + 1) * 0.9f / n + 0.05f) * range);
    }
    report(progress, user, static_cast<float>(start) + 0.95f * range);
}

// The probes lie on a circle in steps of 22.5 degrees and are tried axes first, then diagonals,
// then the rest; the first hit wins. A tip diameter of 0.4 gives r = 200, a = 141, b = 184 and e =
// 76. Without a hit, out is left unchanged.
bool PillarSupport::getPointInPolygon(const ClipperLib::IntPoint& p, int layer, const SupportParam& param,
                                      ClipperLib::IntPoint& out) const
{
    static const float s45 = std::sin(cwmesh::Math::pi * 0.25f);
    static const float s22 = std::sin(cwmesh::Math::pi * 0.125f);
    static const float c22 = std::cos(cwmesh::Math::pi * 0.125f);
    const auto r = static_cast<ClipperLib::cInt>(param.tipDiameter * 0.5f * 1000.0f + 0.5f);
    const auto rf = static_cast<float>(r);
    const auto a = static_cast<ClipperLib::cInt>(rf * s45);
    const auto b = static_cast<ClipperLib::cInt>(rf * c22);
    const auto e = static_cast<ClipperLib::cInt>(rf * s22);
    const ClipperLib::cInt x = p.X;
    const ClipperLib::cInt y = p.Y;
    const ClipperLib::IntPoint probes[] = {
        {x + r, y},     {x - r, y},     {x, y + r},     {x, y - r},     {x + a, y + a}, {x - a, y + a},
        {x - a, y - a}, {x + a, y - a}, {x + b, y + e}, {x + e, y + b}, {x - e, y + b}, {x - b, y + e},
        {x - b, y - e}, {x - e, y - b}, {x + e, y - b}, {x + b, y - e},
    };
    for (const ClipperLib::IntPoint& probe : probes)
        if (inModel(probe, layer))
        {
            out = probe;
            return true;
        }
    return false;
}

void PillarSupport::makeSupportBase(std::vector<SupportPath>& paths, const SupportParam& param)
{
    for (SupportPath& path : paths)
    {
        if (path.points.empty() || path.points.size() > 2 || path.points.back().layer == 0)
            continue;
        const SupportPoint tip = path.points.back();
        const ClipperLib::IntPoint c{tip.x, tip.y};
        const int baseTop = std::min(tip.layer, param.baseLayers);
        bool clearance = false;
        bool landed = false;
        // A landing at any layer of the base zone takes precedence, so clearance is only
        // remembered here and judged after the loop.
        for (int n = baseTop; n >= 1 && !landed; --n)
        {
            if (inModel(c, n))
            {
                if (n + param.baseLayers < path.points.back().layer)
                    path.points.push_back({c.X, c.Y, n + param.baseLayers});
                path.points.push_back({c.X, c.Y, n});
                path.bottomContact = true;
                landed = true;
            }
            else if (!clearance)
                clearance = inClearance(c, n);
        }
        if (landed)
            continue;
        // With no clearance hit the pillar gets a base: for baseLayers 5 and a tip at 41 its lower
        // points are at 41, 5 and 0. Near the model it goes straight to the plate without the
        // point at baseTop.
        if (!clearance)
            path.points.push_back({c.X, c.Y, baseTop});
        path.bottomContact = !clearance;
        path.points.push_back({c.X, c.Y, 0});
    }
}

void PillarSupport::removeAttachedSupport(std::vector<SupportPath>& paths, const SupportParam& param)
{
    const float reach = param.postDiameter * 0.5f;
    const auto attached = [&](const SupportPath& path) {
        if (path.points.empty())
            return true;
        const int first = path.points.front().layer;
        const int last = path.points.back().layer;
        if (first - 1 <= last)
            return true;
        // Samples every second layer strictly between the ends: 29, 27, 25, 23 and 21 for a pillar
        // from 30 to 20. A single sample that misses the model, or falls outside the slices, keeps
        // the pillar.
        for (int i = first - 1; i > last; i -= 2)
        {
            int model = -1;
            const int total = static_cast<int>(m_sliceData->layerPolygons().size());
            if (i < 0 || i >= total ||
                !m_sliceData->isPointInPolygon(getIinterpolationPoint(path.points, i), i, reach, model))
                return false;
        }
        return true;
    };
    paths.erase(std::remove_if(paths.begin(), paths.end(), attached), paths.end());
}

bool PillarSupport::checkPath(const SupportPath& path) const
{
    if (path.points.empty())
        return true;
    std::size_t j = 0;
    const int lowest = std::max(path.points.back().layer + 1, 0);
    for (int i = path.points.front().layer - 1; i >= lowest; --i)
    {
        // Leaves points[j] above layer i and points[j + 1] at or below it, so the interpolated
        // segment has height even where points share a layer. With points at 50, 42 and 20, layer
        // 42 uses the first segment and 41 the second. Since j only moves forward, layers must not
        // rise along the path.
        while (j + 1 < path.points.size() && path.points[j + 1].layer >= i + 1)
            ++j;
        if (j + 1 >= path.points.size())
            return true;
        if (inModel(PathPlanning::calcInterpolationPoint(path.points[j], path.points[j + 1], i), i))
            return false;
    }
    return true;
}

void PillarSupport::updateProgress(cwmesh::ProgressCallback progress, void* user, int start, int end, float fraction)
{
    report(progress, user, static_cast<float>(start) + static_cast<float>(end - start) * fraction);
}

ClipperLib::IntPoint PillarSupport::getIinterpolationPoint(const std::vector<SupportPoint>& points, int layer)
{
    // The strict comparison gives a layer that holds a point to the segment starting there: with
    // points at 50, 42 and 20, layer 42 is the top of the second segment.
    for (std::size_t j = 0; j + 1 < points.size(); ++j)
        if (points[j + 1].layer < layer)
            return PathPlanning::calcInterpolationPoint(points[j], points[j + 1], layer);
    if (points.empty())
        return {0, 0};
    return {points.front().x, points.front().y};
}

} // namespace support

/*
 * Refuses a print whose sequences stand too close together. The vertices of each sequence are
 * gathered in plan, reduced to one convex hull and compared pair by pair; the files behind every
 * offending pair go into a single SliceError. hullDistance() relies on the counter-clockwise order
 * that convexHull() gives.
 */
#include "SequenceSpacing.h"

#include "FailureReason.h"
#include "SliceError.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

namespace cwslicer
{

namespace
{

// Twice the signed area of the triangle o, a, b: positive where b lies to the left of the way from
// o to a, 0 where the three are in line.
double cross(const PlanePoint& o, const PlanePoint& a, const PlanePoint& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Projects p onto the line and clamps to the segment's ends; a segment of no length is taken as
// the point a.
double segmentDistance(const PlanePoint& p, const PlanePoint& a, const PlanePoint& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, length = dx * dx + dy * dy;
    const double t = length > 0.0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length, 0.0, 1.0) : 0.0;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Whether p lies in the convex outline, its edge included.
bool inside(const PlanePoint& p, const std::vector<PlanePoint>& hull)
{
    // A point or a segment encloses nothing; the edge distances deal with those.
    if (hull.size() < 3)
        return false;
    for (std::size_t i = 0; i < hull.size(); ++i)
        if (cross(hull[i], hull[(i + 1) % hull.size()], p) < 0.0)
            return false;
    return true;
}

// Each segment's ends must lie on different sides of the other. Segments that merely touch or run
// along each other may be missed here, but their distance then comes out as 0.
bool crosses(const PlanePoint& a, const PlanePoint& b, const PlanePoint& c, const PlanePoint& d)
{
    const double d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
    return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0));
}

} // namespace

// Monotone chain: counter-clockwise, without repeated or collinear points.
std::vector<PlanePoint> convexHull(std::vector<PlanePoint> points)
{
    std::sort(points.begin(), points.end(),
              [](const PlanePoint& a, const PlanePoint& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    points.erase(std::unique(points.begin(), points.end(),
                             [](const PlanePoint& a, const PlanePoint& b) { return a.x == b.x && a.y == b.y; }),
                 points.end());
    if (points.size() < 3)
        return points;
    // Each point is pushed at most once by either chain, so twice the count is room enough.
    std::vector<PlanePoint> hull(2 * points.size());
    std::size_t k = 0;
    for (const PlanePoint& p : points)
    {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0.0)
            --k;
        hull[k++] = p;
    }
    // The way back starts at the last point but one, and lower keeps it from popping the finished
    // first chain. Points in line at x = 0, 1 and 2 end as the two outer ones.
    for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;)
    {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0.0)
            --k;
        hull[k++] = points[i];
    }
    // The way back ends on the first point again, so that repeat is dropped.
    hull.resize(k - 1);
    return hull;
}

double hullDistance(const std::vector<PlanePoint>& a, const std::vector<PlanePoint>& b)
{
    // An outline without points is far from everything, so it never counts as too close.
    if (a.empty() || b.empty())
        return 1e30;
    // Where no edges cross, convex outlines overlap only if one holds the other whole, so one
    // point of each tells.
    if (inside(a.front(), b) || inside(b.front(), a))
        return 0.0;
    double nearest = 1e30;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < b.size(); ++j)
        {
            const PlanePoint &a0 = a[i], &a1 = a[(i + 1) % a.size()], &b0 = b[j], &b1 = b[(j + 1) % b.size()];
            if (crosses(a0, a1, b0, b1))
                return 0.0;
            // Between outlines that do not cross, the shortest way starts at a corner of one of
            // them, so corners against edges, both ways, are enough.
            nearest = std::min({nearest, segmentDistance(a0, b0, b1), segmentDistance(b0, a0, a1)});
        }
    return nearest;
}

void checkSequenceSpacing(const std::vector<LoadedModel>& models, float clearance)
{
    // Keyed by sequence, so models printed in the same sequence share a hull and are not measured
    // against each other.
    std::map<int, std::vector<PlanePoint>> outlines;
    for (const LoadedModel& model : models)
    {
        if (model.input.role == ModelRole::LineSupport)
            continue; // a region that only asks for supports, not printed itself
        std::vector<PlanePoint>& points = outlines[model.input.sequence];
        for (const cwmesh::Vector3& v : model.mesh->vertices)
            points.push_back({v.x, v.y});
    }
    if (outlines.size() < 2)
        return;
    for (auto& [sequence, points] : outlines)
        points = convexHull(std::move(points));
    std::set<int> close;
    for (auto a = outlines.begin(); a != outlines.end(); ++a)
        for (auto b = std::next(a); b != outlines.end(); ++b)
            if (hullDistance(a->second, b->second) < clearance)
                close.insert({a->first, b->first});
    if (close.empty())
        return;
    // Each file is named once, in the order of the models. Other roles widen the outline above but
    // are not named.
    std::vector<std::string> files;
    for (const LoadedModel& model : models)
        if (close.count(model.input.sequence) && model.input.role == ModelRole::Model &&
            std::find(files.begin(), files.end(), model.input.file) == files.end())
            files.push_back(model.input.file);
    throw SliceError(tooCloseText(files, clearance));
}

} // namespace cwslicer

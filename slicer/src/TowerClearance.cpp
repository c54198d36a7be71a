#include "TowerClearance.h"

#include "BackendSettings.h"
#include "FailureReason.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>

namespace cwslicer
{

namespace
{

// A footprint reaching this far into the square still counts as touching it: corners rounded to
// floats land a little either side of an edge they were placed on.
constexpr float kTouchTolerance = 0.001f;

struct Point
{
    float x, y;
};

// A convex outline seen from above: a triangle, or a triangle cut at the first layer's top.
struct Piece
{
    std::array<Point, 4> corners{};
    int count = 0;
};

struct Square
{
    float x0, y0, x1, y1;
};

float pointToSquare(Point p, const Square& s)
{
    const float dx = std::max({s.x0 - p.x, 0.0f, p.x - s.x1});
    const float dy = std::max({s.y0 - p.y, 0.0f, p.y - s.y1});
    return std::hypot(dx, dy);
}

float pointToSegment(Point p, Point a, Point b)
{
    const float ex = b.x - a.x, ey = b.y - a.y;
    const float length2 = ex * ex + ey * ey;
    float t = length2 > 0.0f ? ((p.x - a.x) * ex + (p.y - a.y) * ey) / length2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    return std::hypot(p.x - (a.x + t * ex), p.y - (a.y + t * ey));
}

// Separating axes of two convex shapes in the plane: the square's two and the shape's edge normals.
bool overlaps(const Point* corners, int count, const Square& s)
{
    float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (int i = 1; i < count; ++i)
    {
        x0 = std::min(x0, corners[i].x), x1 = std::max(x1, corners[i].x);
        y0 = std::min(y0, corners[i].y), y1 = std::max(y1, corners[i].y);
    }
    if (x1 < s.x0 || x0 > s.x1 || y1 < s.y0 || y0 > s.y1)
        return false;
    const std::array<Point, 4> square = {{{s.x0, s.y0}, {s.x1, s.y0}, {s.x1, s.y1}, {s.x0, s.y1}}};
    for (int i = 0; i < count; ++i)
    {
        const Point a = corners[i], b = corners[(i + 1) % count];
        const float nx = a.y - b.y, ny = b.x - a.x;
        if (nx == 0.0f && ny == 0.0f)
            continue;
        float low = std::numeric_limits<float>::max(), high = -low;
        for (int j = 0; j < count; ++j)
        {
            const float d = nx * corners[j].x + ny * corners[j].y;
            low = std::min(low, d), high = std::max(high, d);
        }
        float squareLow = std::numeric_limits<float>::max(), squareHigh = -squareLow;
        for (const Point& c : square)
        {
            const float d = nx * c.x + ny * c.y;
            squareLow = std::min(squareLow, d), squareHigh = std::max(squareHigh, d);
        }
        if (high < squareLow || squareHigh < low)
            return false;
    }
    return true;
}

// Two convex shapes apart are nearest at a corner of one and an edge of the other.
float distance(const Point* corners, int count, const Square& s)
{
    if (overlaps(corners, count, s))
        return 0.0f;
    const std::array<Point, 4> square = {{{s.x0, s.y0}, {s.x1, s.y0}, {s.x1, s.y1}, {s.x0, s.y1}}};
    float nearest = std::numeric_limits<float>::max();
    for (int i = 0; i < count; ++i)
    {
        nearest = std::min(nearest, pointToSquare(corners[i], s));
        const Point a = corners[i], b = corners[(i + 1) % count];
        for (const Point& c : square)
            nearest = std::min(nearest, pointToSegment(c, a, b));
    }
    return nearest;
}

bool overlaps(const Piece& piece, const Square& s) { return overlaps(piece.corners.data(), piece.count, s); }
float distance(const Piece& piece, const Square& s) { return distance(piece.corners.data(), piece.count, s); }

// Whether the piece comes nearer to the square than `margin`; with no margin, whether it reaches
// into it.
bool reaches(const Piece& piece, const Square& s, float margin)
{
    return margin > 0.0f ? distance(piece, s) < margin : overlaps(piece, s);
}

// The part of a triangle at or below `top`, seen from above; empty where it lies wholly above.
Piece below(const std::array<cwmesh::Vector3, 3>& t, float top)
{
    Piece piece;
    for (int i = 0; i < 3; ++i)
    {
        const cwmesh::Vector3& a = t[i];
        const cwmesh::Vector3& b = t[(i + 1) % 3];
        if (a.z <= top)
            piece.corners[piece.count++] = {a.x, a.y};
        if ((a.z <= top) != (b.z <= top))
        {
            const float f = (top - a.z) / (b.z - a.z);
            piece.corners[piece.count++] = {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)};
        }
    }
    return piece;
}

Piece seenFromAbove(const std::array<cwmesh::Vector3, 3>& t)
{
    Piece piece;
    for (const cwmesh::Vector3& v : t)
        piece.corners[piece.count++] = {v.x, v.y};
    return piece;
}

// The part's corners on the plate, each placed once.
std::vector<cwmesh::Vector3> placedCorners(const PlatePart& part)
{
    std::vector<cwmesh::Vector3> placed;
    placed.reserve(part.mesh->vertices.size());
    for (const cwmesh::Vector3& v : part.mesh->vertices)
        placed.push_back(part.placement * v);
    return placed;
}

template <class Visit> void forEachTriangle(const PlatePart& part, Visit&& visit)
{
    const std::vector<cwmesh::Vector3> placed = placedCorners(part);
    const std::vector<std::uint32_t>& indices = part.mesh->indices;
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3)
    {
        if (indices[i] >= placed.size() || indices[i + 1] >= placed.size() || indices[i + 2] >= placed.size())
            continue;
        visit(std::array<cwmesh::Vector3, 3>{placed[indices[i]], placed[indices[i + 1]], placed[indices[i + 2]]});
    }
}

float lowestPoint(const std::vector<PlatePart>& parts)
{
    float lowest = std::numeric_limits<float>::max();
    for (const PlatePart& part : parts)
        if (part.mesh && part.kind != PlatePartKind::SupportRegion)
            for (const cwmesh::Vector3& v : placedCorners(part))
                lowest = std::min(lowest, v.z);
    return lowest;
}

// What the backend lays around a part's first layer, and how far out.
struct Base
{
    TowerClash clash = TowerClash::None;
    float margin = 0.0f;
};

Base baseOf(const PlateMargins& margins)
{
    if (margins.raft > 0.0f)
        return {TowerClash::Raft, margins.raft};
    if (margins.brim > 0.0f)
        return {TowerClash::Brim, margins.brim};
    return {};
}

TowerClash partClash(const PlatePart& part, const Square& square, const Base& base, float firstLayerTop,
                     float supportBase, bool generatesSupport)
{
    const TowerClash body = part.kind == PlatePartKind::Model ? TowerClash::Model : TowerClash::Support;
    // The backend's own supports reach the plate anywhere under the part, on a widened first layer
    // (the raft's, where there is one).
    const bool supported = part.kind == PlatePartKind::SupportRegion || generatesSupport;
    const Base under = supported && base.margin < supportBase && base.clash != TowerClash::Raft
                           ? Base{TowerClash::Support, supportBase}
                           : base;
    TowerClash found = TowerClash::None;
    forEachTriangle(part, [&](const std::array<cwmesh::Vector3, 3>& t) {
        if (found == TowerClash::Model || found == TowerClash::Support)
            return;
        const Piece whole = seenFromAbove(t);
        if (part.kind != PlatePartKind::SupportRegion && reaches(whole, square, 0.0f))
            found = body;
        else if (found == TowerClash::None && under.margin > 0.0f)
        {
            const Piece first = supported ? whole : below(t, firstLayerTop);
            if (first.count >= 1 && reaches(first, square, under.margin))
                found = under.clash;
        }
    });
    return found;
}

// Andrew's monotone chain, counter-clockwise; fewer than three points stay as they are.
std::vector<Point> convexHull(std::vector<Point> points)
{
    std::sort(points.begin(), points.end(), [](Point a, Point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    if (points.size() < 3)
        return points;
    const auto turn = [](Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    std::vector<Point> hull(2 * points.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        while (k >= 2 && turn(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    for (std::size_t i = points.size() - 1, t = k + 1; i > 0; --i)
    {
        while (k >= t && turn(hull[k - 2], hull[k - 1], points[i - 1]) <= 0)
            --k;
        hull[k++] = points[i - 1];
    }
    hull.resize(k - 1);
    return hull;
}

// How far a point lies outside a counter-clockwise convex outline; 0 inside.
float outside(Point p, const std::vector<Point>& hull)
{
    bool inside = hull.size() >= 3;
    float nearest = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < hull.size(); ++i)
    {
        const Point a = hull[i], b = hull[(i + 1) % hull.size()];
        inside = inside && (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) >= 0;
        nearest = std::min(nearest, pointToSegment(p, a, b));
    }
    return inside ? 0.0f : nearest;
}

// The hulls round what stands on the plate seen from above, and round its first layer.
struct Hulls
{
    std::vector<Point> whole, first;
};

Hulls hullsOf(const std::vector<PlatePart>& parts, float firstLayerTop)
{
    std::vector<Point> whole, first;
    for (const PlatePart& part : parts)
    {
        if (!part.mesh || part.kind == PlatePartKind::SupportRegion)
            continue;
        for (const cwmesh::Vector3& v : placedCorners(part))
            whole.push_back({v.x, v.y});
        forEachTriangle(part, [&](const std::array<cwmesh::Vector3, 3>& t) {
            if (std::min({t[0].z, t[1].z, t[2].z}) > firstLayerTop)
                return;
            const Piece low = below(t, firstLayerTop);
            first.insert(first.end(), low.corners.begin(), low.corners.begin() + low.count);
        });
    }
    return {convexHull(std::move(whole)), convexHull(std::move(first))};
}

// The wall goes round the hull of the print; the backend's own tower stands inside it, another
// must stand wholly inside the wall or wholly outside it.
bool crossesWall(const std::vector<PlatePart>& parts, const Square& square, const PlateMargins& margins,
                 float firstLayerTop)
{
    if (margins.wallOuter <= 0.0f)
        return false;
    std::set<int> tools, sequences;
    for (const PlatePart& part : parts)
        if (part.mesh && part.kind != PlatePartKind::SupportRegion)
        {
            tools.insert(backendTool(part.head, part.kind == PlatePartKind::PrintedSupport));
            sequences.insert(part.sequence);
        }
    if (backendBuildsTower(tools, sequences.size() > 1))
        return false;
    const Hulls hulls = hullsOf(parts, firstLayerTop);
    if (hulls.whole.empty() ||
        distance(hulls.whole.data(), static_cast<int>(hulls.whole.size()), square) >= margins.wallOuter)
        return false;
    const Point corners[] = {{square.x0, square.y0}, {square.x1, square.y0}, {square.x1, square.y1}, {square.x0, square.y1}};
    return std::any_of(std::begin(corners), std::end(corners),
                       [&](Point c) { return outside(c, hulls.first) > margins.wallInner; });
}

} // namespace

TowerClash towerClash(const slicer_config_t& config, const std::vector<PlatePart>& parts)
{
    const auto& tower = config.primeTower;
    if (!tower.enable)
        return TowerClash::None;
    const float half = tower.outerSize / 2.0f - kTouchTolerance;
    const Square square{tower.posX - half, tower.posY - half, tower.posX + half, tower.posY + half};
    const PlateMargins margins = plateMargins(config);
    const Base base = baseOf(margins);
    const float firstLayerTop = lowestPoint(parts) + config.firstLayerHeight;
    TowerClash found = TowerClash::None;
    for (const PlatePart& part : parts)
    {
        if (!part.mesh)
            continue;
        const TowerClash clash =
            partClash(part, square, base, firstLayerTop, margins.supportBase, config.fullSupport.enable);
        if (clash == TowerClash::Model || clash == TowerClash::Support)
            return clash;
        if (found == TowerClash::None)
            found = clash;
    }
    if (found == TowerClash::None && crossesWall(parts, square, margins, firstLayerTop))
        found = TowerClash::Wall;
    return found;
}

std::string towerClashText(TowerClash clash)
{
    static const PrintPart parts[] = {PrintPart::Model, PrintPart::Model, PrintPart::Support, PrintPart::Brim,
                                      PrintPart::Raft, PrintPart::Wall};
    if (clash == TowerClash::None)
        return std::string();
    return "the prime tower stands over " + printPartName(parts[static_cast<int>(clash)]) +
           " and would be printed through it: place it clear of the models, their supports and their brim, raft or wall";
}

} // namespace cwslicer

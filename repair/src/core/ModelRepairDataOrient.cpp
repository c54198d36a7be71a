#include "core/ModelRepairData.h"
#include "core/ReadAhead.h"
#include "core/RepairFlags.h"
#include "core/SpatialHash.h"
#include "core/WindingTree.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <tuple>

namespace cwrepair {

namespace {

using winding::FaceCorners;
using winding::Point;
using winding::WindingTree;
using winding::cross;
using winding::dot;
using winding::kCornerRounding;
using winding::middleOf;
using winding::norm;

Point toPoint(const Vector3& v)
{
    return {double(v.x), double(v.y), double(v.z)};
}

// What the winding pass keeps of each face: whether it must be reversed to wind like the
// first face of its piece, whether the walk reached it, and which of its sides (one bit
// each from kMatedSide up) lie on an edge of two faces.
enum : uint8_t { kTurned = 1, kReached = 2, kMatedSide = 4 };

// A piece: faces joined through edges of exactly two faces, wound alike relative to
// its first face (kTurned marks the faces that must be reversed for that). Its faces are
// the range [first, last) of the walk order.
struct Piece
{
    std::size_t first = 0, last = 0;
    // Sums under the alike winding: area of the faces kept and of those reversed, and
    // six times the enclosed volume measured from the piece's first corner.
    double keptArea = 0.0;
    double turnedArea = 0.0;
    double volume6 = 0.0;
    bool closed = true;
    // Every side of every face on an edge of two faces.
    bool allMated = true;
    // Every two faces across an edge already wound alike, none to be reversed.
    bool agrees = true;
    bool measured = false;
    Point origin{0, 0, 0}, low{0, 0, 0}, high{0, 0, 0};
    std::size_t size() const { return last - first; }
};

bool finite(const Point& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

FaceCorners cornersOfFace(const std::vector<Vector3>& positions, const Face& f)
{
    FaceCorners t;
    for (int k = 0; k < 3; ++k)
        t.corner[k] = toPoint(positions.at(static_cast<std::size_t>(f.m_vert[k])));
    return t;
}

// The faces of a holding piece, wound as they will be, in a tree of boxes.
WindingTree windingTree(const ModelRepairData& m, const std::vector<Vector3>& positions, const Piece& piece,
                        const std::vector<int32_t>& order, const std::vector<uint8_t>& state)
{
    std::vector<FaceCorners> faces;
    faces.reserve(piece.size());
    for (std::size_t i = piece.first; i < piece.last; ++i) {
        const int32_t id = order[i];
        FaceCorners t = cornersOfFace(positions, *m.faceAt(static_cast<std::size_t>(id)));
        if (state[static_cast<std::size_t>(id)] & kTurned)
            std::swap(t.corner[1], t.corner[2]);
        faces.push_back(t);
    }
    return WindingTree(std::move(faces));
}

// Where a point lies against a closed piece, by how many times the piece's surface
// winds round it (about 0 outside, about +-1 inside).
enum class Side { Outside, Halfway, Inside, OnSurface };

Side sideOf(double winding)
{
    if (std::isnan(winding))
        return Side::OnSurface;
    if (std::fabs(winding) < 0.25)
        return Side::Outside;
    return std::fabs(winding) <= 0.75 ? Side::Halfway : Side::Inside;
}

// The side of the point, from the boxes well away taken whole while the winding's
// bound leaves no doubt, else from nearer ones, at last face by face: the same answer
// every way. False when the sums it took ran past limit before it was told.
bool sideOf(const WindingTree& tree, const Point& p, std::size_t& work, std::size_t limit, Side& side)
{
    const double turn = 4.0 * 3.14159265358979323846;
    for (double share : {0.1, 0.01}) {
        double most = 0.0;
        const double winding = tree.solidAngle(p, share, most, work, limit) / turn;
        if (work > limit)
            return false;
        const double error = share * most / turn;
        if (std::isnan(winding)) {
            side = Side::OnSurface;
            return true;
        }
        const Side low = sideOf(winding - error), high = sideOf(winding + error);
        if (low == high && (low == Side::Outside || (winding - error) * (winding + error) > 0.0)) {
            side = low;
            return true;
        }
    }
    double most = 0.0;
    side = sideOf(tree.solidAngle(p, 0.0, most, work, limit) / turn);
    return work <= limit;
}

// Whether piece inner lies wholly inside piece outer: no face of it crosses a face of
// the outer piece, no point of it lies outside, and one at least inside. Its corners are
// tried, and when every corner lies on the outer surface (a shell touching the outer
// one's walls with its corners), the middles of its faces. A point on the outer surface
// (a pocket whose floor lies on the skin) decides nothing.
struct Test
{
    Test(std::size_t in, std::size_t out) : inner(in), outer(out) {}
    std::size_t inner, outer;
    bool crossing = false;
    // Some face of each comes within rounding of a face of the other. When none does,
    // the surfaces do not meet: all of the inner one lies on one side of the outer one,
    // and the first point that decides tells it.
    bool near = false;
    // Where the test stands: the points taken so far of those it is on, the corners or,
    // when none of those decided, the middles of the faces.
    std::size_t next = 0;
    bool onMiddles = false;
    // Its share of the budget ran out before the test was done.
    bool unjudged = false;
    std::size_t outside = 0, halfway = 0, inside = 0;
};

// Where a test finds the inner piece: inside the outer one only when no face crosses
// and every point that decides is inside, outside when a face crosses or any point is
// outside (shells that cross each other do not nest), unclear when a point is about
// half inside, none decides or the test was not done.
enum class Nesting { Inside, Outside, Unclear };

Nesting nesting(const Test& t)
{
    if (t.crossing || t.outside > 0)
        return Nesting::Outside;
    return t.unjudged || t.halfway > 0 || t.inside == 0 ? Nesting::Unclear : Nesting::Inside;
}

// Points ordered by where they stand, each once: the order of the file's faces and
// corners has no say in which decides first.
std::vector<Point> sortedPoints(std::vector<Point> points)
{
    const auto less = [](const Point& a, const Point& b) { return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z); };
    std::sort(points.begin(), points.end(), less);
    points.erase(std::unique(points.begin(), points.end(),
                             [&](const Point& a, const Point& b) { return !less(a, b) && !less(b, a); }),
                 points.end());
    return points;
}

std::vector<Point> cornersOf(const std::vector<Vector3>& positions, const Piece& piece,
                             const std::vector<int32_t>& order, const ModelRepairData& m)
{
    std::vector<Point> corners;
    corners.reserve(3 * piece.size());
    for (std::size_t i = piece.first; i < piece.last; ++i)
        for (int32_t v : m.faceAt(static_cast<std::size_t>(order[i]))->m_vert)
            corners.push_back(toPoint(positions.at(static_cast<std::size_t>(v))));
    return sortedPoints(std::move(corners));
}

std::vector<Point> faceMiddlesOf(const std::vector<Vector3>& positions, const Piece& piece,
                                 const std::vector<int32_t>& order, const ModelRepairData& m)
{
    std::vector<Point> middles;
    middles.reserve(piece.size());
    for (std::size_t i = piece.first; i < piece.last; ++i)
        middles.push_back(middleOf(cornersOfFace(positions, *m.faceAt(static_cast<std::size_t>(order[i])))));
    return sortedPoints(std::move(middles));
}

// Counts the sides of the points from the test's next one until one lies outside, or,
// when the surfaces are not near, until one decides; false when the sums granted ran
// out first. Spent adds up the sums taken.
bool countSides(const WindingTree& tree, const std::vector<Point>& points, Test& t, std::size_t grant,
                std::size_t& spent)
{
    for (; t.next < points.size(); ++t.next) {
        std::size_t work = 0;
        Side side = Side::OnSurface;
        const bool told = sideOf(tree, points[t.next], work, grant > spent ? grant - spent : 0, side);
        spent += work;
        if (!told)
            return false;
        t.outside += side == Side::Outside;
        t.halfway += side == Side::Halfway;
        t.inside += side == Side::Inside;
        if (side == Side::Outside || (!t.near && side != Side::OnSurface)) {
            ++t.next;
            return true;
        }
    }
    return true;
}

// The distances of t's corners from the plane of s, those nearer than tolerance made 0;
// whether t has corners beyond tolerance on both sides of it.
bool straddles(const FaceCorners& s, const FaceCorners& t, double tolerance, double d[3])
{
    const Point n = cross(s.corner[1] - s.corner[0], s.corner[2] - s.corner[0]);
    const double length = norm(n);
    if (!(length > 0.0))
        return false;
    bool above = false, below = false;
    for (int k = 0; k < 3; ++k) {
        d[k] = dot(n, t.corner[k] - s.corner[0]) / length;
        above = above || d[k] > tolerance;
        below = below || d[k] < -tolerance;
        if (std::fabs(d[k]) <= tolerance)
            d[k] = 0.0;
    }
    return above && below;
}

// Where the triangle meets the plane its corners lie at distances d from, as an
// interval along the direction.
void spanAlong(const FaceCorners& t, const double d[3], const Point& direction, double& low, double& high)
{
    low = std::numeric_limits<double>::infinity();
    high = -low;
    const auto take = [&](const Point& p) {
        low = std::min(low, dot(p, direction));
        high = std::max(high, dot(p, direction));
    };
    for (int k = 0; k < 3; ++k) {
        const int j = (k + 1) % 3;
        if (d[k] == 0.0)
            take(t.corner[k]);
        if ((d[k] > 0.0 && d[j] < 0.0) || (d[k] < 0.0 && d[j] > 0.0)) {
            const double along = d[k] / (d[k] - d[j]);
            const Point step = t.corner[j] - t.corner[k];
            take({t.corner[k].x + along * step.x, t.corner[k].y + along * step.y, t.corner[k].z + along * step.z});
        }
    }
}

// Whether the two faces pass through each other: each has corners on both sides of the
// other's plane, and the lines where they meet those planes overlap. Faces touching
// along a side or a corner, or lying in one plane (a pocket on the skin), do not cross.
bool facesCross(const FaceCorners& a, const FaceCorners& b)
{
    double magnitude = 0.0;
    for (const FaceCorners* t : {&a, &b})
        for (const Point& p : t->corner)
            magnitude = std::max(magnitude, norm(p));
    const double tolerance = kCornerRounding * magnitude;
    double da[3], db[3];
    if (!straddles(b, a, tolerance, da) || !straddles(a, b, tolerance, db))
        return false;
    Point direction = cross(cross(a.corner[1] - a.corner[0], a.corner[2] - a.corner[0]),
                            cross(b.corner[1] - b.corner[0], b.corner[2] - b.corner[0]));
    const double length = norm(direction);
    if (!(length > 0.0))
        return false;
    direction = {direction.x / length, direction.y / length, direction.z / length};
    double lowA, highA, lowB, highB;
    spanAlong(a, da, direction, lowA, highA);
    spanAlong(b, db, direction, lowB, highB);
    return std::min(highA, highB) - std::max(lowA, lowB) > tolerance;
}

// The point of the face nearest to p.
Point nearestOnFace(const FaceCorners& t, const Point& p)
{
    const Point& a = t.corner[0];
    const Point& b = t.corner[1];
    const Point& c = t.corner[2];
    const Point ab = b - a, ac = c - a, ap = p - a;
    const auto at = [&](double v, double w) {
        return Point{a.x + v * ab.x + w * ac.x, a.y + v * ab.y + w * ac.y, a.z + v * ab.z + w * ac.z};
    };
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0.0 && d2 <= 0.0)
        return a;
    const Point bp = p - b;
    const double d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0.0 && d4 <= d3)
        return b;
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0)
        return at(d1 / (d1 - d3), 0.0);
    const Point cp = p - c;
    const double d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0.0 && d5 <= d6)
        return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0)
        return at(0.0, d2 / (d2 - d6));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && d4 - d3 >= 0.0 && d5 - d6 >= 0.0) {
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return {b.x + w * (c.x - b.x), b.y + w * (c.y - b.y), b.z + w * (c.z - b.z)};
    }
    const double sum = va + vb + vc;
    if (!(sum > 0.0))
        return a;
    return at(vb / sum, vc / sum);
}

// The distance between the segments pq and rs.
double segmentsApart(const Point& p, const Point& q, const Point& r, const Point& s)
{
    const Point d1 = q - p, d2 = s - r, w = p - r;
    const double a = dot(d1, d1), e = dot(d2, d2), f = dot(d2, w);
    const auto clamp = [](double v) { return std::min(1.0, std::max(0.0, v)); };
    double u = 0.0, v = 0.0;
    if (a <= 0.0 && e <= 0.0)
        return norm(w);
    if (a <= 0.0) {
        v = clamp(f / e);
    } else {
        const double c = dot(d1, w);
        if (e <= 0.0) {
            u = clamp(-c / a);
        } else {
            const double b = dot(d1, d2);
            const double denominator = a * e - b * b;
            u = denominator > 0.0 ? clamp((b * f - c * e) / denominator) : 0.0;
            v = (b * u + f) / e;
            if (v < 0.0) {
                v = 0.0;
                u = clamp(-c / a);
            } else if (v > 1.0) {
                v = 1.0;
                u = clamp((b - c) / a);
            }
        }
    }
    const Point x{p.x + u * d1.x, p.y + u * d1.y, p.z + u * d1.z};
    const Point y{r.x + v * d2.x, r.y + v * d2.y, r.z + v * d2.z};
    return norm(x - y);
}

// Whether the segment pq passes through the face: its ends on both sides of the plane,
// the point where it meets the plane on or inside the sides.
bool passesThrough(const Point& p, const Point& q, const FaceCorners& t)
{
    const Point n = cross(t.corner[1] - t.corner[0], t.corner[2] - t.corner[0]);
    const double hp = dot(n, p - t.corner[0]), hq = dot(n, q - t.corner[0]);
    if (!((hp > 0.0 && hq < 0.0) || (hp < 0.0 && hq > 0.0)))
        return false;
    const double along = hp / (hp - hq);
    const Point x{p.x + along * (q.x - p.x), p.y + along * (q.y - p.y), p.z + along * (q.z - p.z)};
    for (int k = 0; k < 3; ++k)
        if (dot(cross(t.corner[(k + 1) % 3] - t.corner[k], x - t.corner[k]), n) < 0.0)
            return false;
    return true;
}

// Whether the two faces come within the rounding of their corners of each other: a
// corner of one near the other, sides near each other, or a side through the other.
bool facesMeet(const FaceCorners& a, const FaceCorners& b)
{
    double magnitude = 0.0;
    for (const FaceCorners* t : {&a, &b})
        for (const Point& p : t->corner)
            magnitude = std::max(magnitude, norm(p));
    const double tolerance = 2.0 * kCornerRounding * magnitude;
    for (int k = 0; k < 3; ++k) {
        if (norm(nearestOnFace(b, a.corner[k]) - a.corner[k]) <= tolerance
            || norm(nearestOnFace(a, b.corner[k]) - b.corner[k]) <= tolerance)
            return true;
        const Point& p = a.corner[k];
        const Point& q = a.corner[(k + 1) % 3];
        const Point& r = b.corner[k];
        const Point& s = b.corner[(k + 1) % 3];
        if (passesThrough(p, q, b) || passesThrough(r, s, a))
            return true;
        for (int j = 0; j < 3; ++j)
            if (segmentsApart(p, q, b.corner[j], b.corner[(j + 1) % 3]) <= tolerance)
                return true;
    }
    return false;
}

// Marks the tests whose inner piece has a face crossing a face of the outer one. The
// faces of the outer pieces go into a spatial hash, and each face of an inner piece is
// tried against those whose boxes meet its own. The flags the hash uses are given back
// as they were.
void findCrossings(const ModelRepairData& m, const std::vector<Vector3>& positions, const std::vector<Piece>& pieces,
                   const std::vector<int32_t>& order, const std::vector<int32_t>& pieceOf, std::vector<Test>& tests)
{
    // Per outer piece, the box round the inner pieces tested against it: only its faces
    // that reach into that box can cross one (none of a shell round a cavity well
    // inside it).
    std::vector<GridBox> reach(pieces.size());
    for (const Test& t : tests) {
        GridBox& box = reach[t.outer];
        const Piece& inner = pieces[t.inner];
        const GridBox own{Vector3(float(inner.low.x), float(inner.low.y), float(inner.low.z)),
                          Vector3(float(inner.high.x), float(inner.high.y), float(inner.high.z))};
        box = box.isEmpty() ? own : GridBox{Vector3(std::min(box.min.x, own.min.x), std::min(box.min.y, own.min.y),
                                                    std::min(box.min.z, own.min.z)),
                                            Vector3(std::max(box.max.x, own.max.x), std::max(box.max.y, own.max.y),
                                                    std::max(box.max.z, own.max.z))};
    }
    std::vector<Face*> held;
    std::vector<int32_t> flagsBefore;
    for (std::size_t p = 0; p < pieces.size(); ++p)
        for (std::size_t i = pieces[p].first; i < pieces[p].last && !reach[p].isEmpty(); ++i) {
            Face* f = m.faceAt(static_cast<std::size_t>(order[i]));
            if (!faceBoundingBox(*f, positions).overlaps(reach[p]))
                continue;
            held.push_back(f);
            flagsBefore.push_back(f->m_flags);
            f->m_flags &= ~(FLAG_VISITED | FACE_SEARCHED);
        }
    if (held.empty())
        return;
    SpatialHash grid(positions);
    grid.build(held, GridBox());
    std::vector<int64_t> testAt(pieces.size(), -1);
    std::vector<Face*> candidates;
    for (std::size_t from = 0; from < tests.size();) {
        const std::size_t inner = tests[from].inner;
        std::size_t to = from;
        for (; to < tests.size() && tests[to].inner == inner; ++to)
            testAt[tests[to].outer] = static_cast<int64_t>(to);
        std::size_t open = to - from;
        for (std::size_t i = pieces[inner].first; i < pieces[inner].last && open > 0; ++i) {
            const Face& f = *m.faceAt(static_cast<std::size_t>(order[i]));
            const GridBox box = faceBoundingBox(f, positions);
            grid.queryBox(box, candidates);
            const FaceCorners a = cornersOfFace(positions, f);
            for (Face* c : candidates) {
                c->m_flags &= ~FLAG_VISITED;
                const int64_t at = testAt[static_cast<std::size_t>(pieceOf[static_cast<std::size_t>(c->m_id)])];
                if (at < 0 || tests[static_cast<std::size_t>(at)].crossing || !box.overlaps(faceBoundingBox(*c, positions)))
                    continue;
                Test& t = tests[static_cast<std::size_t>(at)];
                const FaceCorners b = cornersOfFace(positions, *c);
                if (!facesCross(a, b)) {
                    t.near = t.near || facesMeet(a, b);
                    continue;
                }
                t.near = true;
                t.crossing = true;
                --open;
            }
        }
        for (std::size_t t = from; t < to; ++t)
            testAt[tests[t].outer] = -1;
        from = to;
    }
    for (std::size_t i = 0; i < held.size(); ++i)
        held[i]->m_flags = flagsBefore[i];
}

// Takes the test on from where it stopped, its corners first and, when none of them
// decides, the middles of its faces; true when it is done, false when the sums granted
// ran out first. Spent adds up the sums taken.
bool goOn(const ModelRepairData& m, const std::vector<Vector3>& positions, const Piece& inner,
          const std::vector<int32_t>& order, const WindingTree& tree, const std::vector<Point>& corners, Test& t,
          std::size_t grant, std::size_t& spent)
{
    if (!t.onMiddles) {
        if (!countSides(tree, corners, t, grant, spent))
            return false;
        if (t.outside + t.halfway + t.inside > 0)
            return true;
        t.onMiddles = true;
        t.next = 0;
    }
    return countSides(tree, faceMiddlesOf(positions, inner, order, m), t, grant, spent);
}

// Judges every test: first whether faces cross, then, for those that found none, the
// sides of the inner piece's points against a tree of the outer piece, built once for
// all the tests against it in a round. The budget of point-face sums is shared out in
// rounds: each open test is granted a part of what is left in proportion to the faces
// of its two pieces, so that a pair costly to judge (a thin wall, a cavity touching its
// skin) never takes the turns of the others; what the tests done leave over is shared
// among the rest in the next round. A tree built costs the budget a sum per face. Those
// the budget does not see done stay unjudged. The shares, like the order of the tests (their
// pieces' places, rank), depend on sizes and places alone.
void judgeTests(const ModelRepairData& m, const std::vector<Vector3>& positions, const std::vector<Piece>& pieces,
                const std::vector<int32_t>& order, const std::vector<uint8_t>& state,
                const std::vector<int32_t>& pieceOf, const std::vector<std::size_t>& rank, std::vector<Test>& tests,
                std::size_t budget)
{
    findCrossings(m, positions, pieces, order, pieceOf, tests);
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < tests.size(); ++i)
        if (!tests[i].crossing)
            open.push_back(i);
    std::sort(open.begin(), open.end(), [&](std::size_t a, std::size_t b) {
        return std::make_pair(rank[tests[a].outer], rank[tests[a].inner])
             < std::make_pair(rank[tests[b].outer], rank[tests[b].inner]);
    });
    const auto weight = [&](const Test& t) { return pieces[t.inner].size() + pieces[t.outer].size(); };
    WindingTree tree;
    std::size_t treeOf = pieces.size();
    // The corners of each inner piece, listed once however many pieces it is tested against.
    std::vector<std::vector<Point>> corners(pieces.size());
    while (!open.empty() && budget > 0) {
        long double weights = 0.0L;
        for (std::size_t i : open)
            weights += static_cast<long double>(weight(tests[i]));
        const std::size_t pool = budget;
        std::vector<std::size_t> left;
        for (std::size_t i : open) {
            Test& t = tests[i];
            if (t.outer != treeOf) {
                tree = windingTree(m, positions, pieces[t.outer], order, state);
                treeOf = t.outer;
                budget -= std::min(budget, tree.size());
            }
            if (corners[t.inner].empty())
                corners[t.inner] = cornersOf(positions, pieces[t.inner], order, m);
            const auto grant =
                static_cast<std::size_t>(static_cast<long double>(pool) * weight(t) / weights);
            std::size_t spent = 0;
            if (!goOn(m, positions, pieces[t.inner], order, tree, corners[t.inner], t, grant, spent))
                left.push_back(i);
            budget -= std::min(budget, spent);
        }
        // When no test was done, every one took its whole grant: nothing is left over.
        if (left.size() == open.size())
            break;
        open.swap(left);
    }
    for (std::size_t i : open)
        tests[i].unjudged = true;
}

bool boxInside(const Piece& inner, const Piece& outer)
{
    return inner.low.x >= outer.low.x && inner.low.y >= outer.low.y && inner.low.z >= outer.low.z
        && inner.high.x <= outer.high.x && inner.high.y <= outer.high.y && inner.high.z <= outer.high.z;
}

// Adds face f, wound as it will be, to the sums of the piece.
void measureFace(const std::vector<Vector3>& positions, Piece& piece, const Face& f, bool turned)
{
    if (!piece.measured)
        piece.origin = piece.low = piece.high = toPoint(positions.at(static_cast<std::size_t>(f.m_vert[0])));
    piece.measured = true;
    const Point origin = piece.origin;
    Point c[3];
    for (int k = 0; k < 3; ++k) {
        const Point q = toPoint(positions.at(static_cast<std::size_t>(f.m_vert[k])));
        piece.low = {std::min(piece.low.x, q.x), std::min(piece.low.y, q.y), std::min(piece.low.z, q.z)};
        piece.high = {std::max(piece.high.x, q.x), std::max(piece.high.y, q.y), std::max(piece.high.z, q.z)};
        c[k] = q - origin;
    }
    const double area = 0.5 * norm(cross(c[1] - c[0], c[2] - c[0]));
    const double volume = dot(c[0], cross(c[1], c[2]));
    if (std::isfinite(area))
        (turned ? piece.turnedArea : piece.keptArea) += area;
    piece.volume6 += turned ? -volume : volume;
}

// A closed piece that encloses next to nothing (a flat pillow) has no outside.
bool isSolid(const Piece& piece)
{
    return piece.closed && ModelRepairData::enclosesVolume(piece.volume6, piece.keptArea + piece.turnedArea,
                                                           norm(piece.high - piece.low))
        && finite(piece.low) && finite(piece.high);
}

// Boxes first, then sizes: an order of the pieces the order of the file has no say in.
bool placedBefore(const Piece& a, const Piece& b)
{
    return std::make_tuple(a.low.x, a.low.y, a.low.z, a.high.x, a.high.y, a.high.z, a.size())
         < std::make_tuple(b.low.x, b.low.y, b.low.z, b.high.x, b.high.y, b.high.z, b.size());
}

// The budget of the nesting tests in point-face sums: so many per face of the mesh, and
// at least so many.
const std::size_t kSumsPerFace = 64;
const std::size_t kSumsAtLeast = std::size_t(1) << 25;

// Which pieces to reverse; the closed pieces whose nesting is left open are added to
// leftOpen, in the order of their places.
std::vector<bool> chooseSides(const ModelRepairData& m, const std::vector<Vector3>& positions,
                              const std::vector<Piece>& pieces, const std::vector<int32_t>& order,
                              const std::vector<uint8_t>& state, const std::vector<int32_t>& pieceOf,
                              std::vector<ShellLeftOpen>& leftOpen)
{
    std::vector<bool> reverse(pieces.size(), false);
    std::vector<std::size_t> solids;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        // Without a volume to tell inside from outside, the larger part keeps its winding.
        reverse[p] = pieces[p].turnedArea > pieces[p].keptArea;
        if (isSolid(pieces[p]))
            solids.push_back(p);
    }
    std::sort(solids.begin(), solids.end(), [&](std::size_t a, std::size_t b) { return placedBefore(pieces[a], pieces[b]); });
    std::vector<std::size_t> rank(pieces.size(), 0);
    for (std::size_t i = 0; i < solids.size(); ++i)
        rank[solids[i]] = i;
    // Containment costs point-face sums: a few per point of the inner piece for most
    // points, up to a pass over the containing piece for a point near its surface. Past
    // the budget (thousands of shells round a point, each near a large surface), pieces
    // are left as they were. Which pieces are tested against which depends on sizes and
    // boxes alone.
    const std::size_t budget = kSumsPerFace * m.getFaces().size() + kSumsAtLeast;
    std::vector<Test> tests;
    for (std::size_t p : solids) {
        // A closed piece faces out, unless it lies wholly inside an odd number of others:
        // then it bounds a cavity and faces in. A piece that no other clearly holds or
        // leaves (shells lying on each other) keeps the winding most of it had. A shell
        // that came in intact is judged too: the shell holding it may only now be closed.
        for (std::size_t q : solids)
            if (q != p && boxInside(pieces[p], pieces[q]))
                tests.emplace_back(p, q);
    }
    judgeTests(m, positions, pieces, order, state, pieceOf, rank, tests, budget);
    std::vector<int> depth(pieces.size(), 0);
    std::vector<bool> unclear(pieces.size(), false), unjudged(pieces.size(), false);
    for (const Test& t : tests) {
        const Nesting n = nesting(t);
        if (n == Nesting::Inside)
            ++depth[t.inner];
        else if (n == Nesting::Unclear)
            unclear[t.inner] = true;
        if (t.unjudged)
            unjudged[t.inner] = true;
    }
    for (std::size_t p : solids) {
        if (unclear[p]) {
            leftOpen.push_back({pieces[p].size(), unjudged[p]});
            continue;
        }
        const bool outward = depth[p] % 2 == 0;
        reverse[p] = (pieces[p].volume6 > 0.0) != outward;
    }
    return reverse;
}

// Flags the faces of every piece that is a whole shell (closed through edges of two
// faces only) wound alike. Which side it faces is judged by every winding pass.
void markIntactShells(std::vector<Face*>& faces, const std::vector<Piece>& pieces, const std::vector<int32_t>& order)
{
    for (const Piece& piece : pieces) {
        if (!piece.allMated || !piece.agrees || !isSolid(piece))
            continue;
        for (std::size_t i = piece.first; i < piece.last; ++i)
            faces[static_cast<std::size_t>(order[i])]->m_flags |= FACE_INTACT;
    }
}

} // namespace

bool ModelRepairData::enclosesVolume(double volume6, double area, double diagonal)
{
    return std::isfinite(volume6) && std::fabs(volume6) > 1e-9 * area * diagonal;
}

bool ModelRepairData::isSoundSolid(const std::vector<unsigned int>& faces) const
{
    Piece solid;
    for (unsigned int id : faces) {
        const Face& f = *faceAt(id);
        measureFace(m_positions, solid, f, false);
        for (int k = 0; k < 3; ++k) {
            if (f.m_edge[k] < 0)
                return false;
            const int32_t a = f.m_vert[k], b = f.m_vert[(k + 1) % 3];
            int others = 0;
            bool against = false;
            for (int32_t g : edgeAt(static_cast<std::size_t>(f.m_edge[k]))->m_faces) {
                const Face& other = *faceAt(static_cast<std::size_t>(g));
                if (g == f.m_id || other.isDeleted())
                    continue;
                ++others;
                against = other.hasSide(b, a);
            }
            if (others != 1 || !against)
                return false;
        }
    }
    return isSolid(solid);
}

void ModelRepairData::pairSide(std::vector<uint32_t>& mates, uint32_t& slot, const Face& face, int k)
{
    const std::size_t side = 3 * static_cast<std::size_t>(face.m_id) + static_cast<std::size_t>(k);
    const bool fromSmaller = face.m_vert[k] < face.m_vert[(k + 1) % 3];
    if (slot == 0) {
        // The first side, with how it runs, in one number that is never 0.
        slot = SideCode::of(side, fromSmaller);
        return;
    }
    if (slot == kCrowded)
        return;
    const std::size_t earlier = SideCode::side(slot);
    if (mates[earlier] == 0) {
        const bool sameWay = fromSmaller == SideCode::sameWay(slot);
        mates[side] = SideCode::of(earlier, sameWay);
        mates[earlier] = SideCode::of(side, sameWay);
    } else {
        mates[SideCode::side(mates[earlier])] = 0;
        mates[earlier] = 0;
        slot = kCrowded;
    }
}

std::vector<uint32_t> ModelRepairData::sideMates() const
{
    // The sides pair through the edge ids the live faces hold, read in face order. No
    // edge record is read, nor any face but in order.
    const std::size_t count = m_faces.size();
    std::vector<uint32_t> mates;
    mates.reserve(3 * count);
    mates.assign(3 * count, 0);
    std::vector<uint32_t> slots;
    slots.reserve(m_edges.size());
    slots.assign(m_edges.size(), 0);
    for (std::size_t f = 0; f < count; ++f) {
        readAhead(m_faces, f);
        const Face& face = *m_faces[f];
        if (face.isDeleted())
            continue;
        for (int k = 0; k < 3; ++k) {
            const int32_t e = face.m_edge[k];
            if (e >= 0 && static_cast<std::size_t>(e) < slots.size())
                pairSide(mates, slots[static_cast<std::size_t>(e)], face, k);
        }
    }
    return mates;
}

void ModelRepairData::checkFaceNormal()
{
    // Flat arrays over the faces' sides rather than the records: the walk reaches every
    // face of a large model, and the records lie far apart in memory.
    checkFaceNormal(sideMates(), false);
}

void ModelRepairData::checkFaceNormal(std::vector<uint32_t> mates, bool markIntact)
{
    const std::size_t count = m_faces.size();
    std::vector<uint8_t> state(count, 0);
    std::vector<int32_t> order;
    order.reserve(count);
    std::vector<Piece> pieces;

    // Breadth first over each piece: a neighbour across a two-face edge must run that
    // edge the other way round. Where a loop of faces cannot agree (a one-sided
    // surface), the first decision stands.
    for (std::size_t seed = 0; seed < count; ++seed) {
        if ((state[seed] & kReached) || m_faces[seed]->isDeleted())
            continue;
        pieces.emplace_back();
        pieces.back().first = order.size();
        order.push_back(static_cast<int32_t>(seed));
        state[seed] = kReached;
        for (std::size_t i = pieces.back().first; i < order.size(); ++i) {
            // The walk jumps about the table of mates; the sides of the faces already
            // queued are asked for before they are reached.
            if (i + kReadAhead < order.size())
                __builtin_prefetch(&mates[3 * static_cast<std::size_t>(order[i + kReadAhead])]);
            const std::size_t f = static_cast<std::size_t>(order[i]);
            for (std::size_t k = 0; k < 3; ++k) {
                const uint32_t mate = mates[3 * f + k];
                if (mate == 0)
                    continue;
                // Only whether a side has a mate is asked once the walk is done.
                state[f] |= static_cast<uint8_t>(kMatedSide << k);
                const std::size_t g = SideCode::side(mate) / 3;
                const uint8_t turned = (state[f] & kTurned) ^ static_cast<uint8_t>(SideCode::sameWay(mate));
                if (state[g] & kReached) {
                    pieces.back().agrees = pieces.back().agrees && (state[g] & kTurned) == turned;
                    continue;
                }
                state[g] = kReached | turned;
                pieces.back().agrees = pieces.back().agrees && !turned;
                order.push_back(static_cast<int32_t>(g));
            }
        }
        pieces.back().last = order.size();
    }
    // With whether each side has a mate noted beside the face, the table of mates goes
    // before the faces' pieces are listed, which keeps the peak of a large model's
    // intake lower.
    std::vector<uint32_t>().swap(mates);
    std::vector<int32_t> pieceOf(count, -1);
    for (std::size_t p = 0; p < pieces.size(); ++p)
        for (std::size_t i = pieces[p].first; i < pieces[p].last; ++i)
            pieceOf[static_cast<std::size_t>(order[i])] = static_cast<int32_t>(p);

    for (std::size_t f = 0; f < count; ++f) {
        readAhead(m_faces, f);
        if (pieceOf[f] < 0)
            continue;
        Piece& piece = pieces[static_cast<std::size_t>(pieceOf[f])];
        measureFace(m_positions, piece, *m_faces[f], (state[f] & kTurned) != 0);
        // Closed: each side is shared with exactly one other face of the piece.
        for (std::size_t k = 0; k < 3 && piece.closed; ++k) {
            if (state[f] & (kMatedSide << k))
                continue;
            piece.allMated = false;
            const Edge& e = *edgeAt(static_cast<std::size_t>(m_faces[f]->m_edge[k]));
            const auto inPiece = std::count_if(e.m_faces.begin(), e.m_faces.end(), [&](int32_t g) {
                return pieceOf[static_cast<std::size_t>(g)] == pieceOf[f];
            });
            piece.closed = inPiece == 2;
        }
    }
    std::vector<ShellLeftOpen> leftOpen;
    const std::vector<bool> reverse = chooseSides(*this, m_positions, pieces, order, state, pieceOf, leftOpen);
    for (const ShellLeftOpen& shell : leftOpen)
        std::printf("ModelRepairData::checkFaceNormal --- shell of %zu faces keeps its winding: %s\n", shell.faces,
                    shell.unjudged ? "its nesting was not judged within its share of the budget"
                                   : "no point of it tells whether another shell holds it");
    m_shellsLeftOpen.swap(leftOpen);
    if (markIntact)
        markIntactShells(m_faces, pieces, order);
    for (std::size_t f = 0; f < count; ++f) {
        if (pieceOf[f] >= 0 && bool(state[f] & kTurned) != reverse[static_cast<std::size_t>(pieceOf[f])])
            m_faces[f]->flip(m_positions);
    }
    m_windingChecked = count;
    m_windingStale = false;
}

void ModelRepairData::checkFaceNormalIfChanged()
{
    if (m_windingStale || m_windingChecked != m_faces.size())
        checkFaceNormal();
}

} // namespace cwrepair

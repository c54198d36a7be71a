#include "core/ModelRepairData.h"
#include "core/ReadAhead.h"
#include "core/RepairFlags.h"
#include "core/SpatialHash.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <tuple>

namespace cwrepair {

namespace {

struct Point
{
    double x, y, z;
};

Point toPoint(const Vector3& v)
{
    return {double(v.x), double(v.y), double(v.z)};
}
Point operator-(const Point& a, const Point& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Point cross(const Point& a, const Point& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(const Point& a, const Point& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
double norm(const Point& a)
{
    return std::sqrt(dot(a, a));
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

// How far, relative to their size, corners stored as floats may stray from where they
// were meant to be, with room for a few steps of arithmetic: faces meant to lie in one
// plane lie in it up to this.
const double kCornerRounding = 1e-6;

// A point on a face of a piece is neither inside nor outside: the face's solid angle
// there is a half turn of either sign, and a rounding of the corners picks the sign.
const double kOnSurface = std::numeric_limits<double>::quiet_NaN();

// Whether a point lies on a face, given the face's corners a, b, c taken from the point,
// the triple product and the denominator of the face's solid angle there, the product
// of the corners' distances and the size of the coordinates: in the face's plane as near
// as rounded corners come, and on or inside its sides (the face fills half the view).
bool onFace(const Point& a, const Point& b, const Point& c, double volume, double facing, double lengths,
            double magnitude)
{
    if (lengths == 0.0)
        return true;
    if (facing > kCornerRounding * lengths)
        return false;
    return std::fabs(volume) / norm(cross(b - a, c - a)) <= kCornerRounding * magnitude;
}

// The corners of a face, in double.
struct FaceCorners
{
    Point corner[3];
};

FaceCorners cornersOfFace(const std::vector<Vector3>& positions, const Face& f)
{
    FaceCorners t;
    for (int k = 0; k < 3; ++k)
        t.corner[k] = toPoint(positions.at(static_cast<std::size_t>(f.m_vert[k])));
    return t;
}

Point middleOf(const FaceCorners& t)
{
    return {(t.corner[0].x + t.corner[1].x + t.corner[2].x) / 3.0, (t.corner[0].y + t.corner[1].y + t.corner[2].y) / 3.0,
            (t.corner[0].z + t.corner[1].z + t.corner[2].z) / 3.0};
}

// The solid angle the face subtends at the point, kOnSurface when the point lies on it.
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
    const double angle = 2.0 * std::atan2(volume, facing);
    return std::isfinite(angle) ? angle : 0.0;
}

// The faces of a holding piece, wound as they will be, in a tree of boxes. Seen from a
// point well away from a box, its faces turn about the point as the first two terms of
// their expansion round the box's middle say (their areas along their normals, and how
// those lie about the middle), give or take a bound that falls with the fourth power of
// the distance; nearer boxes are opened down to their faces. The tree is split by the
// faces' places alone, so the order of the file has no say in it.
struct WindingTree
{
    struct Node
    {
        Point middle{0, 0, 0};
        Point areaNormal{0, 0, 0};
        // Sum over the faces of area normal (i) times the face middle's offset from the
        // box's middle (j), at 3 * i + j.
        std::array<double, 9> moment{};
        double radius = 0.0;
        double area = 0.0;
        uint32_t first = 0, last = 0;
        // Children, none for a leaf.
        uint32_t left = 0, right = 0;
    };
    std::vector<FaceCorners> faces;
    std::vector<Node> nodes;
};

const std::size_t kLeafFaces = 8;

// Where a face stands: its middle, and its lowest and highest corners to part faces of
// one middle.
struct Place
{
    Point middle, lowest, highest;
};

bool before(const Point& a, const Point& b, int axis)
{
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

bool placedBefore(const Place& a, const Place& b, int axis)
{
    if (along(a.middle, axis) != along(b.middle, axis))
        return along(a.middle, axis) < along(b.middle, axis);
    if (before(a.middle, b.middle, axis) || before(b.middle, a.middle, axis))
        return before(a.middle, b.middle, axis);
    if (before(a.lowest, b.lowest, 0) || before(b.lowest, a.lowest, 0))
        return before(a.lowest, b.lowest, 0);
    return before(a.highest, b.highest, 0);
}

uint32_t buildNode(WindingTree& tree, std::vector<uint32_t>& ids, const std::vector<Place>& places, uint32_t first,
                   uint32_t last)
{
    WindingTree::Node node;
    node.first = first;
    node.last = last;
    Point low{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
              std::numeric_limits<double>::infinity()};
    Point high{-low.x, -low.y, -low.z};
    for (uint32_t i = first; i < last; ++i)
        for (const Point& q : tree.faces[ids[i]].corner) {
            low = {std::min(low.x, q.x), std::min(low.y, q.y), std::min(low.z, q.z)};
            high = {std::max(high.x, q.x), std::max(high.y, q.y), std::max(high.z, q.z)};
        }
    node.middle = {0.5 * (low.x + high.x), 0.5 * (low.y + high.y), 0.5 * (low.z + high.z)};
    node.radius = 0.5 * norm(high - low);
    for (uint32_t i = first; i < last; ++i) {
        const FaceCorners& t = tree.faces[ids[i]];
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
    const uint32_t at = static_cast<uint32_t>(tree.nodes.size());
    tree.nodes.push_back(node);
    if (last - first <= kLeafFaces)
        return at;
    const Point size = high - low;
    const int axis = size.x >= size.y && size.x >= size.z ? 0 : size.y >= size.z ? 1 : 2;
    const uint32_t half = first + (last - first) / 2;
    std::nth_element(ids.begin() + first, ids.begin() + half, ids.begin() + last,
                     [&](uint32_t a, uint32_t b) { return placedBefore(places[a], places[b], axis); });
    const uint32_t left = buildNode(tree, ids, places, first, half);
    const uint32_t right = buildNode(tree, ids, places, half, last);
    tree.nodes[at].left = left;
    tree.nodes[at].right = right;
    return at;
}

WindingTree windingTree(const ModelRepairData& m, const std::vector<Vector3>& positions, const Piece& piece,
                        const std::vector<int32_t>& order, const std::vector<uint8_t>& state)
{
    WindingTree tree;
    tree.faces.reserve(piece.size());
    std::vector<Place> places;
    places.reserve(piece.size());
    for (std::size_t i = piece.first; i < piece.last; ++i) {
        const int32_t id = order[i];
        FaceCorners t = cornersOfFace(positions, *m.faceAt(static_cast<std::size_t>(id)));
        if (state[static_cast<std::size_t>(id)] & kTurned)
            std::swap(t.corner[1], t.corner[2]);
        Place place{middleOf(t), t.corner[0], t.corner[0]};
        for (const Point& q : t.corner) {
            place.lowest = before(q, place.lowest, 0) ? q : place.lowest;
            place.highest = before(place.highest, q, 0) ? q : place.highest;
        }
        tree.faces.push_back(t);
        places.push_back(place);
    }
    std::vector<uint32_t> ids(tree.faces.size());
    for (uint32_t i = 0; i < ids.size(); ++i)
        ids[i] = i;
    if (!ids.empty())
        buildNode(tree, ids, places, 0, static_cast<uint32_t>(ids.size()));
    std::vector<FaceCorners> ordered(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
        ordered[i] = tree.faces[ids[i]];
    tree.faces.swap(ordered);
    return tree;
}

// The solid angle a box's faces subtend at a point well away, towards its middle, from
// the first two terms of their expansion.
double farAngle(const WindingTree::Node& node, const Point& towards, double distance)
{
    const double cube = distance * distance * distance;
    const double w[3] = {towards.x / distance, towards.y / distance, towards.z / distance};
    double trace = 0.0, along = 0.0;
    for (int a = 0; a < 3; ++a) {
        trace += node.moment[static_cast<std::size_t>(4 * a)];
        for (int b = 0; b < 3; ++b)
            along += w[a] * node.moment[static_cast<std::size_t>(3 * a + b)] * w[b];
    }
    return (dot(node.areaNormal, towards) + trace - 3.0 * along) / cube;
}

// The solid angle the faces of the tree subtend at the point, kOnSurface when it lies
// on one. A box well away is taken whole when the bound of its error stays within share
// of the most its faces can subtend there, which is added to most; the others are
// opened, all with share 0. Each face or box taken adds one point-face sum to work.
double solidAngle(const WindingTree& tree, const Point& p, double share, double& most, std::size_t& work)
{
    double sum = 0.0;
    if (tree.nodes.empty())
        return sum;
    // Well away: beyond twice the box's reach, and farther from all its faces than the
    // rounding a face's plane allows.
    const double rounding = kCornerRounding * norm(p);
    uint32_t stack[64];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const WindingTree::Node& node = tree.nodes[stack[--top]];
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
            work += node.last - node.first;
            for (uint32_t i = node.first; i < node.last; ++i)
                sum += solidAngle(tree.faces[i], p);
        } else {
            stack[top++] = node.left;
            stack[top++] = node.right;
        }
    }
    return sum;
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
// every way.
Side sideOf(const WindingTree& tree, const Point& p, std::size_t& work)
{
    const double turn = 4.0 * 3.14159265358979323846;
    for (double share : {0.1, 0.01}) {
        double most = 0.0;
        const double winding = solidAngle(tree, p, share, most, work) / turn;
        const double error = share * most / turn;
        if (std::isnan(winding))
            return Side::OnSurface;
        const Side low = sideOf(winding - error), high = sideOf(winding + error);
        if (low == high && (low == Side::Outside || (winding - error) * (winding + error) > 0.0))
            return low;
    }
    double most = 0.0;
    return sideOf(solidAngle(tree, p, 0.0, most, work) / turn);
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
    // A face of each reaches into the box of a face of the other. When none does, the
    // surfaces do not meet: all of the inner one lies on one side of the outer one, and
    // the first point that decides tells it.
    bool near = false;
    // The budget ran out before the test was done.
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

// Counts the sides of the points until one lies outside, or, when the surfaces are not
// near, until one decides; false when the budget of point-face sums ran out first.
bool countSides(const WindingTree& tree, const std::vector<Point>& points, Test& t, std::size_t& budget)
{
    for (const Point& p : points) {
        std::size_t work = 0;
        const Side side = sideOf(tree, p, work);
        if (work > budget)
            return false;
        budget -= work;
        t.outside += side == Side::Outside;
        t.halfway += side == Side::Halfway;
        t.inside += side == Side::Inside;
        if (side == Side::Outside || (!t.near && side != Side::OnSurface))
            return true;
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
                t.near = true;
                if (!facesCross(a, cornersOfFace(positions, *c)))
                    continue;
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

// Judges every test: first whether faces cross, then, for those that found none, the
// sides of the inner piece's points against a tree of the outer piece, built once for
// all the tests against it. The tests are judged in the order of their pieces' places
// (rank), and those left once the budget of point-face sums is spent stay unjudged.
void judgeTests(const ModelRepairData& m, const std::vector<Vector3>& positions, const std::vector<Piece>& pieces,
                const std::vector<int32_t>& order, const std::vector<uint8_t>& state,
                const std::vector<int32_t>& pieceOf, const std::vector<std::size_t>& rank, std::vector<Test>& tests,
                std::size_t budget)
{
    findCrossings(m, positions, pieces, order, pieceOf, tests);
    std::vector<std::size_t> listed;
    for (std::size_t i = 0; i < tests.size(); ++i)
        if (!tests[i].crossing)
            listed.push_back(i);
    std::sort(listed.begin(), listed.end(), [&](std::size_t a, std::size_t b) {
        return std::make_pair(rank[tests[a].outer], rank[tests[a].inner])
             < std::make_pair(rank[tests[b].outer], rank[tests[b].inner]);
    });
    WindingTree tree;
    std::size_t treeOf = pieces.size();
    // The corners of each inner piece, listed once however many pieces it is tested against.
    std::vector<std::vector<Point>> corners(pieces.size());
    for (std::size_t i : listed) {
        Test& t = tests[i];
        if (budget == 0) {
            t.unjudged = true;
            continue;
        }
        if (t.outer != treeOf) {
            tree = windingTree(m, positions, pieces[t.outer], order, state);
            treeOf = t.outer;
        }
        if (corners[t.inner].empty())
            corners[t.inner] = cornersOf(positions, pieces[t.inner], order, m);
        bool done = countSides(tree, corners[t.inner], t, budget);
        if (done && t.outside + t.halfway + t.inside == 0)
            done = countSides(tree, faceMiddlesOf(positions, pieces[t.inner], order, m), t, budget);
        if (!done) {
            t.unjudged = true;
            budget = 0;
        }
    }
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

std::vector<bool> chooseSides(const ModelRepairData& m, const std::vector<Vector3>& positions,
                              const std::vector<Piece>& pieces, const std::vector<int32_t>& order,
                              const std::vector<uint8_t>& state, const std::vector<int32_t>& pieceOf)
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
    std::vector<bool> unclear(pieces.size(), false);
    for (const Test& t : tests) {
        const Nesting n = nesting(t);
        if (n == Nesting::Inside)
            ++depth[t.inner];
        else if (n == Nesting::Unclear)
            unclear[t.inner] = true;
    }
    for (std::size_t p : solids) {
        if (!unclear[p]) {
            const bool outward = depth[p] % 2 == 0;
            reverse[p] = (pieces[p].volume6 > 0.0) != outward;
        }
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
    const std::vector<bool> reverse = chooseSides(*this, m_positions, pieces, order, state, pieceOf);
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

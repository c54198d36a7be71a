#include "core/ModelRepairData.h"
#include "core/ReadAhead.h"
#include "core/RepairFlags.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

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

// How many times the surface of the piece winds around each of the points (about 0
// outside, about +-1 inside), from the solid angles of its triangles; kOnSurface for a
// point on one of its faces. One pass over the piece serves all the points; each
// point's sum runs over the triangles in the piece's order.
std::vector<double> windingNumbers(const ModelRepairData& m, const Piece& piece, const std::vector<int32_t>& order,
                                   const std::vector<uint8_t>& state, const std::vector<Point>& points)
{
    std::vector<double> sums(points.size(), 0.0);
    std::vector<double> magnitudes(points.size());
    for (std::size_t j = 0; j < points.size(); ++j)
        magnitudes[j] = norm(points[j]);
    for (std::size_t i = piece.first; i < piece.last; ++i) {
        const int32_t id = order[i];
        const Face& f = *m.faceAt(static_cast<std::size_t>(id));
        Point corner[3] = {toPoint(m.positionOf(f.m_vert[0])), toPoint(m.positionOf(f.m_vert[1])),
                           toPoint(m.positionOf(f.m_vert[2]))};
        if (state[static_cast<std::size_t>(id)] & kTurned)
            std::swap(corner[1], corner[2]);
        for (std::size_t j = 0; j < points.size(); ++j) {
            const Point a = corner[0] - points[j];
            const Point b = corner[1] - points[j];
            const Point c = corner[2] - points[j];
            const double la = norm(a), lb = norm(b), lc = norm(c);
            const double lengths = la * lb * lc;
            const double volume = dot(a, cross(b, c));
            const double facing = lengths + dot(a, b) * lc + dot(a, c) * lb + dot(b, c) * la;
            if (onFace(a, b, c, volume, facing, lengths, magnitudes[j] + la))
                sums[j] = kOnSurface;
            const double angle = 2.0 * std::atan2(volume, facing);
            if (std::isfinite(angle))
                sums[j] += angle;
        }
    }
    for (double& sum : sums)
        sum /= 4.0 * 3.14159265358979323846;
    return sums;
}

// Whether piece inner lies inside piece outer: the winding numbers there of the inner
// piece's probes, kProbes of them from probe on, then of as many spares taken between
// them, from spare on. A winding not worked out counts as one on the surface: it
// decides nothing.
const std::size_t kProbes = 8;
struct Test
{
    Test(std::size_t in, std::size_t out, std::size_t at) : inner(in), outer(out), probe(at), spare(at)
    {
        winding.fill(kOnSurface);
    }
    std::size_t inner, outer, probe, spare;
    std::array<double, 2 * kProbes> winding;
};

// Works out the winding of the listed tests at their probes, or their spares, passing
// over each outer piece once.
void windTests(const ModelRepairData& m, const std::vector<Piece>& pieces, const std::vector<int32_t>& order,
               const std::vector<uint8_t>& state, const std::vector<Point>& probes, std::vector<Test>& tests,
               std::vector<std::size_t> listed, bool spares)
{
    std::stable_sort(listed.begin(), listed.end(),
                     [&](std::size_t x, std::size_t y) { return tests[x].outer < tests[y].outer; });
    const std::size_t slot = spares ? kProbes : 0;
    std::vector<Point> points;
    for (std::size_t from = 0; from < listed.size();) {
        const std::size_t outer = tests[listed[from]].outer;
        std::size_t to = from;
        points.clear();
        for (; to < listed.size() && tests[listed[to]].outer == outer; ++to) {
            const Test& t = tests[listed[to]];
            for (std::size_t k = 0; k < kProbes; ++k)
                points.push_back(probes[(spares ? t.spare : t.probe) + k]);
        }
        const std::vector<double> windings = windingNumbers(m, pieces[outer], order, state, points);
        for (std::size_t i = from; i < to; ++i)
            for (std::size_t k = 0; k < kProbes; ++k)
                tests[listed[i]].winding[slot + k] = windings[kProbes * (i - from) + k];
        from = to;
    }
}

// Where a test finds the inner piece: inside the outer one only when every probe that
// decides is, outside when any is (shells that cross each other do not nest), unclear
// when a probe is about half inside or none decides. Probes on the outer surface
// (a pocket whose floor lies on the skin) are left out.
enum class Nesting { Inside, Outside, Unclear };

Nesting nesting(const Test& t)
{
    bool unclear = false;
    std::size_t deciding = 0;
    for (double w : t.winding) {
        if (std::isnan(w))
            continue;
        if (std::fabs(w) < 0.25)
            return Nesting::Outside;
        unclear = unclear || std::fabs(w) <= 0.75;
        ++deciding;
    }
    return unclear || deciding == 0 ? Nesting::Unclear : Nesting::Inside;
}

// Points spread over the piece: the middles of faces at even steps along its walk, or
// (spares) of the faces halfway between those.
void addProbes(const ModelRepairData& m, const Piece& piece, const std::vector<int32_t>& order,
               std::vector<Point>& probes, bool spares)
{
    for (std::size_t k = 0; k < kProbes; ++k) {
        const std::size_t step = piece.size() * (2 * k + spares) / (2 * kProbes);
        const Face& f = *m.getFaces()[static_cast<std::size_t>(order[piece.first + step])];
        Point probe{0, 0, 0};
        for (int c = 0; c < 3; ++c) {
            const Point corner = toPoint(m.positionOf(f.m_vert[c]));
            probe = {probe.x + corner.x / 3.0, probe.y + corner.y / 3.0, probe.z + corner.z / 3.0};
        }
        probes.push_back(probe);
    }
}

// Works out the winding of every test at its probes, then, for the tests that found no
// probe outside, at as many spares taken between those on the inner piece (each inner
// piece's spares once): they stand in for probes that lay on the outer surface (a
// pocket on the skin), and a shell crossing the other one shows more surely. Most
// tests of many shells find a probe outside at once.
void windTests(const ModelRepairData& m, const std::vector<Piece>& pieces, const std::vector<int32_t>& order,
               const std::vector<uint8_t>& state, std::vector<Point>& probes, std::vector<Test>& tests)
{
    std::vector<std::size_t> listed(tests.size());
    for (std::size_t i = 0; i < tests.size(); ++i)
        listed[i] = i;
    windTests(m, pieces, order, state, probes, tests, listed, false);
    listed.clear();
    std::vector<std::size_t> spareAt(pieces.size(), 0);
    std::vector<bool> spared(pieces.size(), false);
    for (std::size_t i = 0; i < tests.size(); ++i) {
        Test& t = tests[i];
        if (nesting(t) == Nesting::Outside)
            continue;
        if (!spared[t.inner]) {
            spared[t.inner] = true;
            spareAt[t.inner] = probes.size();
            addProbes(m, pieces[t.inner], order, probes, true);
        }
        t.spare = spareAt[t.inner];
        listed.push_back(i);
    }
    windTests(m, pieces, order, state, probes, tests, listed, true);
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

std::vector<bool> chooseSides(const ModelRepairData& m, const std::vector<Piece>& pieces,
                              const std::vector<int32_t>& order, const std::vector<uint8_t>& state)
{
    std::vector<bool> reverse(pieces.size(), false);
    std::vector<std::size_t> solids;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        // Without a volume to tell inside from outside, the larger part keeps its winding.
        reverse[p] = pieces[p].turnedArea > pieces[p].keptArea;
        if (isSolid(pieces[p]))
            solids.push_back(p);
    }
    // Containment costs a pass over the containing piece per test; past a few passes
    // over the whole mesh (thousands of shells in one box), pieces are left as they were.
    // Which pieces are tested against which depends on sizes and boxes alone, so the
    // tests are listed first and each containing piece is then passed over once for
    // all the points tested against it.
    std::size_t budget = 16 * m.getFaces().size() + 1000000;
    std::vector<Test> tests;
    std::vector<Point> probes;
    std::vector<bool> unclear(pieces.size(), false);
    for (std::size_t p : solids) {
        // A closed piece faces out, unless it lies inside an odd number of others: then
        // it bounds a cavity and faces in. A piece that no other clearly holds or
        // leaves (touching shells) keeps the winding most of it had. A shell that came
        // in intact is judged too: the shell holding it may only now be closed.
        const std::size_t probe = probes.size();
        addProbes(m, pieces[p], order, probes, false);
        for (std::size_t q : solids) {
            if (q == p || !boxInside(pieces[p], pieces[q]))
                continue;
            if (pieces[q].size() > budget) {
                unclear[p] = true;
                break;
            }
            budget -= pieces[q].size();
            tests.emplace_back(p, q, probe);
        }
    }
    windTests(m, pieces, order, state, probes, tests);
    std::vector<int> depth(pieces.size(), 0);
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
    const std::vector<bool> reverse = chooseSides(*this, pieces, order, state);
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

#include "core/ModelRepairData.h"
#include "core/RepairFlags.h"

#include <algorithm>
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

// A piece: faces joined through edges of exactly two faces, wound alike relative to
// its first face (turn marks the faces that must be reversed for that).
struct Piece
{
    std::vector<int32_t> faces;
    // Sums under the alike winding: area of the faces kept and of those reversed, and
    // six times the enclosed volume measured from the piece's first corner.
    double keptArea = 0.0;
    double turnedArea = 0.0;
    double volume6 = 0.0;
    bool closed = true;
    Point origin{0, 0, 0}, low{0, 0, 0}, high{0, 0, 0};
    // Edges of the piece's faces that do not have exactly two faces: whether the piece
    // is closed there is known only once all of it has been found.
    std::vector<int32_t> oddEdges;
};

// The side index of edge e in f, or -1.
int sideOf(const Face& f, int32_t e)
{
    for (int k = 0; k < 3; ++k) {
        if (f.m_edge[k] == e)
            return k;
    }
    return -1;
}

bool finite(const Point& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// How many times the surface of the piece winds around q (about 0 outside, about
// +-1 inside), from the solid angles of its triangles.
double windingNumber(const ModelRepairData& m, const Piece& piece, const std::vector<uint8_t>& turn,
                     const Point& q)
{
    double sum = 0.0;
    for (int32_t id : piece.faces) {
        const Face& f = *m.faceAt(static_cast<std::size_t>(id));
        const Point a = toPoint(m.vertexAt(f.m_vert[0])->getPosition()) - q;
        Point b = toPoint(m.vertexAt(f.m_vert[1])->getPosition()) - q;
        Point c = toPoint(m.vertexAt(f.m_vert[2])->getPosition()) - q;
        if (turn[static_cast<std::size_t>(id)])
            std::swap(b, c);
        const double la = norm(a), lb = norm(b), lc = norm(c);
        const double angle = 2.0 * std::atan2(dot(a, cross(b, c)), la * lb * lc + dot(a, b) * lc + dot(a, c) * lb
                                                                        + dot(b, c) * la);
        if (std::isfinite(angle))
            sum += angle;
    }
    return sum / (4.0 * 3.14159265358979323846);
}

bool boxInside(const Piece& inner, const Piece& outer)
{
    return inner.low.x >= outer.low.x && inner.low.y >= outer.low.y && inner.low.z >= outer.low.z
        && inner.high.x <= outer.high.x && inner.high.y <= outer.high.y && inner.high.z <= outer.high.z;
}

// Adds face f, wound as it will be, to the sums of the piece.
void measureFace(const std::vector<Vector3>& positions, Piece& piece, const Face& f, bool turned)
{
    if (piece.faces.size() == 1)
        piece.origin = piece.low = piece.high = toPoint(positions.at(static_cast<std::size_t>(f.m_vert[0])));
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

std::vector<bool> chooseSides(const ModelRepairData& m, const std::vector<Piece>& pieces, const std::vector<uint8_t>& turn)
{
    std::vector<bool> reverse(pieces.size(), false);
    std::vector<std::size_t> solids;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        // Without a volume to tell inside from outside, the larger part keeps its winding.
        reverse[p] = pieces[p].turnedArea > pieces[p].keptArea;
        // A closed piece that encloses next to nothing (a flat pillow) has no outside either.
        const Point size = pieces[p].high - pieces[p].low;
        const double area = pieces[p].keptArea + pieces[p].turnedArea;
        if (pieces[p].closed && std::isfinite(pieces[p].volume6)
            && std::fabs(pieces[p].volume6) > 1e-9 * area * norm(size)
            && finite(pieces[p].low) && finite(pieces[p].high))
            solids.push_back(p);
    }
    // Containment costs a pass over the containing piece per test; past a few passes
    // over the whole mesh (thousands of shells in one box), pieces are left as they were.
    std::size_t budget = 16 * m.getFaces().size() + 1000000;
    for (std::size_t p : solids) {
        // A closed piece faces out, unless it lies inside an odd number of others: then
        // it bounds a cavity and faces in. A point that no other piece clearly holds
        // or leaves (touching shells) keeps the piece as it was.
        const Face& first = *m.getFaces()[static_cast<std::size_t>(pieces[p].faces[0])];
        Point probe{0, 0, 0};
        for (int k = 0; k < 3; ++k) {
            const Point c = toPoint(m.vertexAt(first.m_vert[k])->getPosition());
            probe = {probe.x + c.x / 3.0, probe.y + c.y / 3.0, probe.z + c.z / 3.0};
        }
        int depth = 0;
        bool clear = true;
        for (std::size_t q : solids) {
            if (q == p || !boxInside(pieces[p], pieces[q]))
                continue;
            if (pieces[q].faces.size() > budget) {
                clear = false;
                break;
            }
            budget -= pieces[q].faces.size();
            const double w = std::fabs(windingNumber(m, pieces[q], turn, probe));
            if (w > 0.75)
                ++depth;
            else if (w > 0.25)
                clear = false;
        }
        if (clear) {
            const bool outward = depth % 2 == 0;
            reverse[p] = (pieces[p].volume6 > 0.0) != outward;
        }
    }
    return reverse;
}

} // namespace

void ModelRepairData::checkFaceNormal()
{
    const std::size_t count = m_faces.size();
    std::vector<int32_t> pieceOf(count, -1);
    std::vector<uint8_t> turn(count, 0);
    std::vector<Piece> pieces;

    // Breadth first over each piece: a neighbour across a two-face edge must run that
    // edge the other way round. Where a loop of faces cannot agree (a one-sided
    // surface), the first decision stands.
    for (std::size_t seed = 0; seed < count; ++seed) {
        if (pieceOf[seed] >= 0 || m_faces[seed]->isDeleted())
            continue;
        const int32_t p = static_cast<int32_t>(pieces.size());
        pieces.emplace_back();
        Piece& piece = pieces.back();
        piece.faces.push_back(static_cast<int32_t>(seed));
        pieceOf[seed] = p;
        for (std::size_t i = 0; i < piece.faces.size(); ++i) {
            const Face& f = *m_faces[static_cast<std::size_t>(piece.faces[i])];
            const bool turned = turn[static_cast<std::size_t>(f.m_id)] != 0;
            measureFace(m_positions, piece, f, turned);
            for (int k = 0; k < 3; ++k) {
                const Edge& e = *edgeAt(static_cast<std::size_t>(f.m_edge[k]));
                if (e.m_faces.size() != 2) {
                    piece.oddEdges.push_back(e.m_id);
                    continue;
                }
                const int32_t gid = e.m_faces[0] == f.m_id ? e.m_faces[1] : e.m_faces[0];
                const Face& g = *faceAt(static_cast<std::size_t>(gid));
                const int side = sideOf(g, e.m_id);
                if (g.isDeleted() || side < 0) {
                    piece.oddEdges.push_back(e.m_id);
                    continue;
                }
                if (pieceOf[static_cast<std::size_t>(gid)] >= 0)
                    continue;
                const bool sameWay = f.m_vert[k] == g.m_vert[side];
                turn[static_cast<std::size_t>(gid)] = turned ^ sameWay;
                pieceOf[static_cast<std::size_t>(gid)] = p;
                piece.faces.push_back(gid);
            }
        }
    }

    for (std::size_t p = 0; p < pieces.size(); ++p) {
        // Closed: each side is shared with exactly one other face of the piece.
        for (int32_t id : pieces[p].oddEdges) {
            const Edge& e = *edgeAt(static_cast<std::size_t>(id));
            const auto mates = std::count_if(e.m_faces.begin(), e.m_faces.end(), [&](int32_t g) {
                return pieceOf[static_cast<std::size_t>(g)] == int32_t(p) && !faceAt(g)->isDeleted();
            });
            pieces[p].closed = pieces[p].closed && mates == 2;
        }
    }
    const std::vector<bool> reverse = chooseSides(*this, pieces, turn);
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        for (int32_t id : pieces[p].faces) {
            if (bool(turn[static_cast<std::size_t>(id)]) != reverse[p])
                m_faces[static_cast<std::size_t>(id)]->flip();
        }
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

/*
 * Decides whether two mesh faces cross, picking the test from how many vertex indices they share
 * and how far their normals are aligned. Faces without a common vertex are compared by the
 * intervals they cut from the line where their planes meet, or in 2D when they are coplanar. With
 * one common vertex, the edge opposite it is tested against the other face, and with a common edge
 * only a fold onto each other counts. Corners come from the referenced position vector and normals
 * from the face records, so the two must agree, and the vector must outlive the object.
 */
#include "core/Intersect.h"

#include <algorithm>
#include <cmath>

namespace cwrepair {

namespace {

// The two axes of the plane a face with normal n is projected on.
void projectionAxes(const Vector3& n, int& i0, int& i1)
{
    // The axis with the largest normal component is dropped, which keeps the projected triangle
    // from collapsing to a line. A normal of (0, 0, 1) gives axes 0 and 1.
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    if (ax > ay) {
        if (ax > az) {
            i0 = 1;
            i1 = 2;
        } else {
            i0 = 0;
            i1 = 1;
        }
    } else if (az > ay) {
        i0 = 0;
        i1 = 1;
    } else {
        i0 = 0;
        i1 = 2;
    }
}

// Whether the projected edges p-q and r-t cross or touch.
bool edgeEdge(const Vector3& p, const Vector3& q, const Vector3& r, const Vector3& t, int i0, int i1)
{
    const float ax = q[i0] - p[i0], ay = q[i1] - p[i1];
    const float bx = r[i0] - t[i0], by = r[i1] - t[i1];
    const float cx = p[i0] - r[i0], cy = p[i1] - r[i1];
    // The edges meet at fraction d / f along p-q and e / f along r-t; comparing d and e with f
    // avoids the divisions. For (0,0)-(2,0) and (1,-1)-(1,1), f is 4 and d and e are both 2, so
    // they cross halfway. Parallel edges have f = 0 and report no contact, even when they overlap.
    const float f = ay * bx - ax * by;
    const float d = by * cx - bx * cy;
    if ((f > 0 && d >= 0 && d <= f) || (f < 0 && d <= 0 && d >= f)) {
        const float e = ax * cy - ay * cx;
        if (f > 0)
            return e >= 0 && e <= f;
        return e >= f && e <= 0;
    }
    return false;
}

bool edgeAgainstTriangle(const Vector3& p, const Vector3& q, const Vector3& u0, const Vector3& u1, const Vector3& u2,
                         int i0, int i1)
{
    return edgeEdge(p, q, u0, u1, i0, i1) || edgeEdge(p, q, u1, u2, i0, i1) || edgeEdge(p, q, u2, u0, i0, i1);
}

// Whether the projected p lies strictly inside the projected triangle.
bool strictlyInside(const Vector3& p, const Vector3& w0, const Vector3& w1, const Vector3& w2, int i0, int i1)
{
    const Vector3* w[3] = {&w0, &w1, &w2};
    float d[3];
    for (int s = 0; s < 3; ++s) {
        const Vector3& a = *w[s];
        const Vector3& b = *w[(s + 1) % 3];
        const float ea = b[i1] - a[i1];
        const float eb = -(b[i0] - a[i0]);
        const float ec = -ea * a[i0] - eb * a[i1];
        d[s] = ea * p[i0] + eb * p[i1] + ec;
    }
    // Each d is the side of one edge line that p lies on. Equal signs mean inside for either
    // winding, and a point on an edge line gives a zero product and so counts as outside.
    return d[0] * d[1] > 0.0f && d[0] * d[2] > 0.0f;
}

// The edge opposite corner `corner` of a triangle, and its two other corners in the
// order they are tested.
struct Opposite
{
    int from, to, first, second;
};
Opposite oppositeOf(int corner)
{
    if (corner == 2)
        return {0, 1, 1, 0};
    if (corner == 1)
        return {2, 0, 2, 0};
    // Corner 0 and any value other than 1 or 2 end here, so callers rule out the "absent" value 3
    // themselves where it can occur.
    return {1, 2, 1, 2};
}

bool oneSideAgainst(const Vector3 (&a)[3], const Vector3 (&b)[3], int corner, int i0, int i1)
{
    // The two edges of a that meet at the shared corner are left out, because they touch b there
    // in any case and would make every such pair count as crossing.
    const Opposite o = oppositeOf(corner);
    return edgeAgainstTriangle(a[o.from], a[o.to], b[0], b[1], b[2], i0, i1)
        || strictlyInside(a[o.first], b[0], b[1], b[2], i0, i1)
        || strictlyInside(a[o.second], b[0], b[1], b[2], i0, i1);
}

// The terms of one triangle's interval on the line where the two planes meet.
bool intervalTerms(const float p[3], const float s[3], float& a, float& b, float& c, float& x0, float& x1)
{
    // Corner m is alone on its side of the other plane, and the interval ends are a + b / x0 and a
    // + c / x1, left undivided. With p = {0, 4, 4} and s = {1, -1, -3}, corner 0 is alone, b and c
    // are 4, x0 is 2 and x1 is 4, so the interval runs from 1 to 2.
    auto take = [&](int m, int i, int j) {
        a = p[m];
        b = (p[i] - p[m]) * s[m];
        c = (p[j] - p[m]) * s[m];
        x0 = s[m] - s[i];
        x1 = s[m] - s[j];
    };
    // The order of cases matters: two corners with the same strict sign leave the third alone, and
    // only then is a non-zero corner picked among those with zeros. All three at zero means
    // coplanar, which has no interval.
    if (s[0] * s[1] > 0.0f)
        take(2, 0, 1);
    else if (s[0] * s[2] > 0.0f)
        take(1, 0, 2);
    else if (s[1] * s[2] > 0.0f || s[0] != 0.0f)
        take(0, 1, 2);
    else if (s[1] != 0.0f)
        take(1, 0, 2);
    else if (s[2] != 0.0f)
        take(2, 0, 1);
    else
        return false;
    return true;
}

bool allOneSide(const float s[3])
{
    // Strict products, so a corner exactly on the plane keeps the pair in the running.
    return s[0] * s[1] > 0.0f && s[0] * s[2] > 0.0f;
}

bool crossesPlane(const float s[3])
{
    if (allOneSide(s))
        return false;
    // A corner on the plane counts only when the other two lie strictly on opposite sides: {0, 1,
    // -1} crosses, while {0, 1, 2} and {0, 0, 1} merely touch.
    if (s[0] == 0.0f && s[1] * s[2] >= 0.0f)
        return false;
    if (s[1] == 0.0f && s[0] * s[2] >= 0.0f)
        return false;
    if (s[2] == 0.0f && s[0] * s[1] >= 0.0f)
        return false;
    return true;
}

int cornerOf(const Face* f, int vertex)
{
    for (int k = 0; k < 3; ++k) {
        if (f->m_vert[k] == vertex)
            return k;
    }
    return 3;
}

// The corner of f that is neither a nor b.
int thirdCorner(const Face* f, int a, int b)
{
    for (int k = 0; k < 3; ++k) {
        if (f->m_vert[k] != a && f->m_vert[k] != b)
            return k;
    }
    return 0;
}

} // namespace

void Intersect::distances(const Face* f, const Face* g, float s[3]) const
{
    const float d = f->m_normal.dotProduct(at(f, 0));
    for (int k = 0; k < 3; ++k)
        s[k] = f->m_normal.dotProduct(at(g, k)) - d;
}

bool Intersect::testFaceFaceIntersection(Face* f, Face* g) const
{
    // A face does not cross itself; callers pass two different faces.
    if (!f || !g || f == g)
        return false;
    int shared[9];
    const int s = getSharedVertexCount(f, g, shared);
    // For unit normals this is the absolute cosine of the angle between the planes, so faces
    // turned opposite ways are treated alike.
    const double c = std::fabs(static_cast<double>(f->m_normal.dotProduct(g->m_normal)));
    if (s == 3)
        return true;
    // When nearly coplanar, the segment test would find its line parallel to the face, so the 2D
    // test takes over. Otherwise the edge opposite the shared vertex is tried both ways round,
    // since either face may be the one that is pierced.
    if (s == 1) {
        const int t = cornerOf(f, shared[0]);
        const int k = cornerOf(g, shared[0]);
        if (c > 0.999999)
            return isShare1PntFaceIntersect(f->m_normal, at(f, 0), at(f, 1), at(f, 2), at(g, 0), at(g, 1), at(g, 2), t,
                                            k);
        const Opposite of = oppositeOf(t);
        if (intersectionOfSegment2Triangle(at(f, of.from), at(f, of.to), g))
            return true;
        const Opposite og = oppositeOf(k);
        return intersectionOfSegment2Triangle(at(g, og.from), at(g, og.to), f);
    }
    if (s != 0) {
        // Two faces on a common edge whose planes differ meet only along that edge, so only nearly
        // coplanar ones can overlap.
        if (c <= 0.9999)
            return false;
        const Vector3& a = m_positions.at(static_cast<std::size_t>(shared[0]));
        const Vector3& b = m_positions.at(static_cast<std::size_t>(shared[1]));
        const Vector3& p = at(f, thirdCorner(f, shared[0], shared[1]));
        const Vector3& q = at(g, thirdCorner(g, shared[0], shared[1]));
        // The cross products point the same way when both third corners lie on one side of the
        // shared edge. For edge (0,0,0)-(1,0,0) and corners (0,1,0) and (0,2,0) the product is 2,
        // an overlap; with (0,-1,0) as the second corner it is -1, a flat continuation.
        return (p - a).crossProduct(p - b).dotProduct((q - a).crossProduct(q - b)) > 0.0f;
    }
    // For planes more than about 45 degrees apart, mere touching is ruled out first, because the
    // interval test below accepts contact.
    if (c < 0.707 && !checkTri2TriDisWhenVertical(f, g))
        return false;
    return intersectionOfTriangle2Triangle(f, g);
}

int Intersect::getSharedVertexCount(Face* f, Face* g, int* shared)
{
    int count = 0;
    // Pairs are counted, so a face that repeats an index can raise the count above 3, up to 9.
    // Faces {1, 2, 3} and {3, 1, 4} give 2, with 1 and 3 in shared.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (f->m_vert[i] == g->m_vert[j])
                shared[count++] = f->m_vert[i];
        }
    }
    return count;
}

bool Intersect::intersectionOfTriangle2Triangle(const Face* f, const Face* g) const
{
    float du[3], dv[3];
    distances(f, g, du);
    if (allOneSide(du))
        return false;
    distances(g, f, dv);
    if (allOneSide(dv))
        return false;
    // The planes meet along d. Projecting on its largest component keeps the order of points along
    // that line without computing them.
    const Vector3 d = f->m_normal.crossProduct(g->m_normal);
    int index = 0;
    float largest = std::fabs(d.x);
    if (std::fabs(d.y) > largest) {
        index = 1;
        largest = std::fabs(d.y);
    }
    if (std::fabs(d.z) > largest)
        index = 2;
    const float vp[3] = {at(f, 0)[index], at(f, 1)[index], at(f, 2)[index]};
    const float up[3] = {at(g, 0)[index], at(g, 1)[index], at(g, 2)[index]};
    float a, b, c, x0, x1, dd, e, gg, y0, y1;
    // Each face's coordinates go with its own distances from the other plane: dv belongs to f's
    // corners and du to g's. Swapping them would mix up the intervals.
    if (!intervalTerms(vp, dv, a, b, c, x0, x1) || !intervalTerms(up, du, dd, e, gg, y0, y1))
        return intersectionOfTriangle2TrianlgeInCoplanar(f->m_normal, at(f, 0), at(f, 1), at(f, 2), at(g, 0),
                                                         at(g, 1), at(g, 2));
    // Both intervals are scaled by the same xxyy, so a + b / x0 becomes a * xxyy + b * x1 * yy and
    // they stay comparable. The <= below lets intervals that only touch count as crossing.
    const float xx = x0 * x1, yy = y0 * y1, xxyy = xx * yy;
    const float f0 = a * xxyy + b * x1 * yy, f1 = a * xxyy + c * x0 * yy;
    const float g0 = dd * xxyy + e * xx * y1, g1 = dd * xxyy + gg * xx * y0;
    return std::min(f0, f1) <= std::max(g0, g1) && std::min(g0, g1) <= std::max(f0, f1);
}

bool Intersect::intersectionOfTriangle2TrianlgeInCoplanar(Vector3 n, Vector3 v0, Vector3 v1, Vector3 v2, Vector3 u0,
                                                          Vector3 u1, Vector3 u2)
{
    int i0 = 0, i1 = 1;
    projectionAxes(n, i0, i1);
    if (edgeAgainstTriangle(v0, v1, u0, u1, u2, i0, i1) || edgeAgainstTriangle(v1, v2, u0, u1, u2, i0, i1)
        || edgeAgainstTriangle(v2, v0, u0, u1, u2, i0, i1))
        return true;
    // With no edges crossing, either one triangle holds the other or they are apart, so one corner
    // of each is enough to tell.
    return strictlyInside(v0, u0, u1, u2, i0, i1) || strictlyInside(u0, v0, v1, v2, i0, i1);
}

bool Intersect::isShare1PntFaceIntersect(Vector3 n, Vector3 v0, Vector3 v1, Vector3 v2, Vector3 u0, Vector3 u1,
                                         Vector3 u2, int t, int k)
{
    int i0 = 0, i1 = 1;
    projectionAxes(n, i0, i1);
    const Vector3 first[3] = {v0, v1, v2};
    const Vector3 second[3] = {u0, u1, u2};
    if (t != 3 && oneSideAgainst(first, second, t, i0, i1))
        return true;
    if (k == 3)
        return false;
    return oneSideAgainst(second, first, k, i0, i1);
}

bool Intersect::checkTri2TriDisWhenVertical(const Face* f, const Face* g) const
{
    float du[3], dv[3];
    distances(f, g, du);
    distances(g, f, dv);
    return crossesPlane(du) && crossesPlane(dv);
}

bool Intersect::intersectionOfSegment2Triangle(Vector3 p0, Vector3 p1, Face* f) const
{
    Vector3 segLow, segHigh, faceLow = at(f, 0), faceHigh = at(f, 0);
    for (int i = 0; i < 3; ++i) {
        segLow[i] = std::min(p0[i], p1[i]);
        segHigh[i] = std::max(p0[i], p1[i]);
        for (int k = 1; k < 3; ++k) {
            faceLow[i] = std::min(faceLow[i], at(f, k)[i]);
            faceHigh[i] = std::max(faceHigh[i], at(f, k)[i]);
        }
        // Written as a negated condition so that a NaN coordinate also ends in "no crossing".
        if (!(segLow[i] <= faceHigh[i] && faceLow[i] <= segHigh[i]))
            return false;
    }
    const Vector3 dir = p1 - p0;
    Vector3 hit;
    if (!intersectionOfLine2Box(Box3(faceLow, faceHigh), p0, dir, hit))
        return false;
    // The box test follows the ray without an end, so an entry point past p1 has to be rejected
    // here.
    for (int i = 0; i < 3; ++i) {
        if (!(hit[i] >= segLow[i] && hit[i] <= segHigh[i]))
            return false;
    }
    return intersectionOfLine2Triangle(f, p0, dir);
}

bool Intersect::intersectionOfLine2Triangle(const Face* f, const Vector3& origin, const Vector3& dir) const
{
    const Vector3& v0 = at(f, 0);
    const Vector3 e1 = at(f, 1) - v0;
    const Vector3 e2 = at(f, 2) - v0;
    const Vector3 p = dir.crossProduct(e2);
    const float det = e1.dotProduct(p);
    const Vector3 t = origin - v0;
    const Vector3 q = t.crossProduct(e1);
    const float u = t.dotProduct(p);
    const float v = dir.dotProduct(q);
    // The bounds on u and v are still scaled by det, and for a negative det, a face seen from
    // behind, every comparison flips. This delays the division until a near-parallel line has been
    // dismissed.
    if (static_cast<double>(det) > 1e-6) {
        if (u < 0.0f || u > det || v < 0.0f || u + v > det)
            return false;
    } else if (static_cast<double>(det) < -1e-6) {
        if (u > 0.0f || u < det || v > 0.0f || u + v < det)
            return false;
    } else {
        // Parallel to the face (or not a number at all).
        return false;
    }
    const float inv = 1.0f / det;
    // The line runs from the origin to origin + dir: a crossing beyond its end is none.
    const float along = e2.dotProduct(q) * inv;
    if (!(along >= 0.0f && along <= 1.0f))
        return false;
    const float su = u * inv, sv = v * inv;
    // The sum is strict, so a crossing on the edge opposite corner 0 does not count, while one on
    // the two edges through corner 0 can.
    return su >= 0.0f && sv >= 0.0f && su + sv < 1.0f;
}

bool Intersect::intersectionOfLine2Box(const Box3& box, const Vector3& origin, const Vector3& dir, Vector3& hit)
{
    enum Quadrant { Below, Above, Middle };
    Quadrant quadrant[3];
    float candidate[3] = {0, 0, 0};
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        if (origin[i] < box.getMin()[i]) {
            quadrant[i] = Below;
            candidate[i] = box.getMin()[i];
            inside = false;
        } else if (origin[i] > box.getMax()[i]) {
            quadrant[i] = Above;
            candidate[i] = box.getMax()[i];
            inside = false;
        } else {
            quadrant[i] = Middle;
        }
    }
    if (inside) {
        hit = origin;
        return true;
    }
    float maxT[3];
    // Only planes the origin lies outside of can be entry planes; -1 marks the other axes and
    // those without movement.
    for (int i = 0; i < 3; ++i)
        maxT[i] = quadrant[i] != Middle && dir[i] != 0.0f ? (candidate[i] - origin[i]) / dir[i] : -1.0f;
    // The ray is inside the box only after passing the last of its near planes, hence the largest
    // value. For a unit box, origin (-1, -4, 0.5) and direction (2, 5, 0), the values are 0.5, 0.8
    // and -1, so it enters through y = 0 at (0.6, 0, 0.5).
    int plane = 0;
    for (int i = 1; i < 3; ++i) {
        if (maxT[i] > maxT[plane])
            plane = i;
    }
    if (!(maxT[plane] >= 0.0f))
        return false;
    for (int i = 0; i < 3; ++i) {
        if (i == plane) {
            // Copied from the box rather than computed, so rounding cannot push the point off its
            // plane.
            hit[i] = candidate[i];
            continue;
        }
        hit[i] = origin[i] + maxT[plane] * dir[i];
        if (!(hit[i] >= box.getMin()[i] && hit[i] <= box.getMax()[i]))
            return false;
    }
    return true;
}

} // namespace cwrepair

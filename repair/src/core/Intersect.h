#pragma once

#include "core/Box3.h"
#include "core/Face.h"
#include "core/Vector3.h"

#include <vector>

namespace cwrepair {

// Whether two faces of the working mesh cross each other, and the line, segment and
// box tests behind that; faces are read over the positions given.
class Intersect
{
public:
    explicit Intersect(const std::vector<Vector3>& positions) : m_positions(positions) {}

    // f and g must be different records.
    bool testFaceFaceIntersection(Face* f, Face* g) const;
    // Number of vertex-index pairs the two faces have in common; the common indices go
    // to shared (room for 9) in f's vertex order.
    static int getSharedVertexCount(Face* f, Face* g, int* shared);
    // Interval-overlap test of two triangles, without divisions.
    bool intersectionOfTriangle2Triangle(const Face* f, const Face* g) const;
    static bool intersectionOfTriangle2TrianlgeInCoplanar(Vector3 n, Vector3 v0, Vector3 v1, Vector3 v2, Vector3 u0,
                                                          Vector3 u1, Vector3 u2);
    // Coplanar test of two triangles with one common vertex, at position t of the first
    // and k of the second (3 when absent); contact at that vertex does not count.
    static bool isShare1PntFaceIntersect(Vector3 n, Vector3 v0, Vector3 v1, Vector3 v2, Vector3 u0, Vector3 u1,
                                         Vector3 u2, int t, int k);
    // Whether each face properly crosses the plane of the other.
    bool checkTri2TriDisWhenVertical(const Face* f, const Face* g) const;
    bool intersectionOfSegment2Triangle(Vector3 p0, Vector3 p1, Face* f) const;
    // The line origin + t dir for 0 <= t <= 1 against the face.
    bool intersectionOfLine2Triangle(const Face* f, const Vector3& origin, const Vector3& dir) const;
    // Ray against box; on true, hit is where the ray enters it (its origin when inside).
    static bool intersectionOfLine2Box(const Box3& box, const Vector3& origin, const Vector3& dir, Vector3& hit);

private:
    const Vector3& at(const Face* f, int k) const { return m_positions.at(static_cast<std::size_t>(f->m_vert[k])); }
    // Signed distances of g's corners from f's plane.
    void distances(const Face* f, const Face* g, float s[3]) const;

    const std::vector<Vector3>& m_positions;
};

} // namespace cwrepair

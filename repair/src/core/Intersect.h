#pragma once

#include "core/Box3.h"
#include "core/Face.h"
#include "core/Vector3.h"

namespace cwrepair {

// Whether two faces of the working mesh cross each other, and the line, segment and
// box tests behind that. Stateless: every test is static.
class Intersect
{
public:
    Intersect() = default;
    ~Intersect() = default;

    // f and g must be different records.
    static bool testFaceFaceIntersection(Face* f, Face* g);
    // Number of vertex-index pairs the two faces have in common; the common indices go
    // to shared (room for 9) in f's vertex order.
    static int getSharedVertexCount(Face* f, Face* g, int* shared);
    // Interval-overlap test of two triangles, without divisions.
    static bool intersectionOfTriangle2Triangle(const Face* f, const Face* g);
    static bool intersectionOfTriangle2TrianlgeInCoplanar(Vector3 n, Vector3 v0, Vector3 v1, Vector3 v2, Vector3 u0,
                                                          Vector3 u1, Vector3 u2);
    // Coplanar test of two triangles with one common vertex, at position t of the first
    // and k of the second (3 when absent); contact at that vertex does not count.
    static bool isShare1PntFaceIntersect(Vector3 n, Vector3 v0, Vector3 v1, Vector3 v2, Vector3 u0, Vector3 u1,
                                         Vector3 u2, int t, int k);
    // Whether each face properly crosses the plane of the other.
    static bool checkTri2TriDisWhenVertical(const Face* f, const Face* g);
    static bool intersectionOfSegment2Triangle(Vector3 p0, Vector3 p1, Face* f);
    // The line origin + t dir for 0 <= t <= 1 against the face.
    static bool intersectionOfLine2Triangle(const Face* f, const Vector3& origin, const Vector3& dir);
    // Ray against box; on true, hit is where the ray enters it (its origin when inside).
    static bool intersectionOfLine2Box(const Box3& box, const Vector3& origin, const Vector3& dir, Vector3& hit);
};

} // namespace cwrepair

#pragma once

#include "core/IndexList.h"
#include "core/RepairFlags.h"
#include "core/Vector3.h"

#include <cstdint>
#include <vector>

namespace cwrepair {

// Face record of the working mesh. Edge k joins vertex k and vertex (k+1) mod 3 and
// lies opposite vertex (k+2) mod 3. A large model holds a million of these, so the
// positions are not referred to from each but handed in where needed.
class Face
{
public:
    Face(int32_t v0, int32_t v1, int32_t v2);

    // Unit normal of (p1 - p0) x (p2 - p0) over the positions given; throws
    // std::out_of_range for a vertex beyond them.
    void calNormal(const std::vector<Vector3>& positions);
    // Reverses the winding: swaps vertex 1 and 2 (and so edge 0 and 2) and renews the normal.
    void flip(const std::vector<Vector3>& positions);
    // Inline: the repair steps ask it of every face of the model, several times over.
    bool isDeleted() const { return (m_flags & FLAG_DELETED) != 0; }
    // Whether the winding runs from vertex a straight to vertex b.
    bool hasSide(int32_t a, int32_t b) const;

    int32_t m_id = -1;
    int32_t m_vert[3];
    int32_t m_edge[3] = {-1, -1, -1};
    int32_t m_flags = 0;
    Vector3 m_normal;
    int32_t m_group = 0;
    IndexList<2> m_neighbors;
};

// A large model makes its faces in one aligned block, where records of 64 bytes lie one
// to a cache line.
static_assert(sizeof(Face) == 64, "a face record fills one cache line");

} // namespace cwrepair

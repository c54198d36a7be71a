/*
 * Updates the links among vertices, edges and faces when faces are deleted or added, and answers
 * questions about edges, faces and angles from them. Records name each other by index. Deleting
 * takes a face out of the lists of its edges, corners and neighbours; adding works in passes,
 * corners first, then edges, then neighbours. An open edge, one with a single face, is what a new
 * face may join.
 */
#include "core/Math.h"
#include "core/ModelRepairData.h"
#include "core/RepairFlags.h"

#include <unordered_set>

namespace cwrepair {

// Side k runs from corner k to corner k + 1, so the three sides visit each corner once as a start.
// The face keeps its own indices and gets no deleted flag here.
void ModelRepairData::detachFromEdgesAndVertices(Face& f)
{
    for (int k = 0; k < 3; ++k) {
        Edge* edge = edgeAt(f.m_edge[k]);
        removeAll(edge->m_faces, f.m_id);
        if (edge->m_faces.empty())
            edge->m_flags |= FLAG_DELETED;
        Vertex* start = vertexAt(f.m_vert[k]);
        letGoOfFace(*start, f.m_id);
        // Only the vertex where the edge starts in f lets go of it; the other end keeps it.
        if (edge->m_faces.empty())
            removeAll(start->m_edges, edge->m_id);
    }
}

void ModelRepairData::detachFromNeighbors(const Face& f)
{
    // Neighbours already deleted are passed over, so their lists can still name f.
    for (int32_t n : f.m_neighbors) {
        Face* other = faceAt(n);
        if (!other->isDeleted())
            removeAll(other->m_neighbors, f.m_id);
    }
}

void ModelRepairData::updateAdjFaceForDelFace(std::vector<unsigned int>& deleted)
{
    for (unsigned int index : deleted) {
        Face* f = faceAt(index);
        detachFromEdgesAndVertices(*f);
        detachFromNeighbors(*f);
    }
}

void ModelRepairData::updateTopologyForAddFace(std::vector<Face*> added)
{
    // A face whose edges were never set is in no vertex list yet and needs no search
    // there (which would cost a fan of new faces the square of its size).
    std::unordered_set<int32_t> linked;
    for (Face* face : added) {
        // The insert fails for a face repeated in added, so its second turn searches the list and
        // does not enter it twice.
        const bool fresh = face->m_edge[0] < 0 && linked.insert(face->m_id).second;
        for (int k = 0; k < 3; ++k) {
            Vertex* v = vertexAt(face->m_vert[k]);
            if (fresh || !listContains(v->m_faces, face->m_id))
                v->m_faces.push_back(face->m_id);
        }
    }
    for (Face* face : added) {
        for (int k = 0; k < 3; ++k) {
            const int a = face->m_vert[k];
            const int b = face->m_vert[(k + 1) % 3];
            // With three new faces on a and b and no edge there yet, the first makes an edge, the
            // second joins it, and the third finds none open and makes a second edge.
            const int open = getOpenEdge(a, b);
            if (open >= 0) {
                Edge* edge = edgeAt(open);
                appendUnique(edge->m_faces, face->m_id);
                face->m_edge[k] = open;
                if (edge->m_faces.size() > 1)
                    edge->m_flags &= ~EDGE_BOUNDARY;
                continue;
            }
            // No open edge between a and b: even if a full edge exists there, the new
            // face gets an edge of its own (whose new id no list can hold yet).
            Edge* edge = newEdge(a, b);
            // Taken before the append, so the id is the edge's place in the table: with 12 edges
            // there, the new one is 12.
            edge->m_id = static_cast<int32_t>(m_edges.size());
            face->m_edge[k] = edge->m_id;
            edge->m_faces.push_back(face->m_id);
            appendRecord(m_edges, edge);
            vertexAt(a)->m_edges.push_back(edge->m_id);
            vertexAt(b)->m_edges.push_back(edge->m_id);
        }
    }
    // A separate pass, because a later face may join an edge made by an earlier one. Both sides
    // are linked, as g may be an older face that is not in added.
    for (Face* face : added) {
        for (int k = 0; k < 3; ++k) {
            for (int32_t g : edgeAt(face->m_edge[k])->m_faces) {
                if (g == face->m_id)
                    continue;
                appendUnique(face->m_neighbors, g);
                appendUnique(faceAt(g)->m_neighbors, face->m_id);
            }
        }
    }
    // Each vertex once: a fan of filled faces around one vertex would otherwise cost
    // the cube of its size.
    std::unordered_set<int32_t> done;
    for (Face* face : added) {
        Vertex* v = nullptr;
        for (int k = 0; k < 3 && !v; ++k) {
            Vertex* candidate = vertexAt(face->m_vert[k]);
            if (!candidate->m_faces.empty())
                v = candidate;
        }
        if (!v || !done.insert(v->m_id).second)
            continue;
        // Adds the edges of the surrounding faces that end at v but are missing from its list. The
        // set stops an edge shared by two faces from entering twice.
        std::unordered_set<int32_t> known(v->m_edges.begin(), v->m_edges.end());
        for (int32_t h : v->m_faces) {
            const Face* other = faceAt(h);
            for (int k = 0; k < 3; ++k) {
                const Edge* edge = edgeAt(other->m_edge[k]);
                if ((edge->m_v1 == v->m_id || edge->m_v2 == v->m_id) && known.insert(edge->m_id).second)
                    v->m_edges.push_back(edge->m_id);
            }
        }
    }
}

// Side k joins corners k and k + 1, leaving k + 2 modulo 3: side 1 lies opposite corner 0. Gives
// -1 when edge is no side of the face.
int ModelRepairData::oppositeVertex(const Face& face, int edge) const
{
    if (face.m_edge[0] == edge)
        return face.m_vert[2];
    if (face.m_edge[1] == edge)
        return face.m_vert[0];
    if (face.m_edge[2] == edge)
        return face.m_vert[1];
    return -1;
}

// The dot product of the unit vectors from the facing corner to the other two: 0.5 in an
// equilateral triangle. An edge that is no side gives 0, the same value as a right angle.
float ModelRepairData::getOppositeAngleCos(Face* face, int edge)
{
    int apex = -1;
    for (int k = 0; k < 3 && apex < 0; ++k) {
        if (face->m_edge[k] == edge)
            apex = (k + 2) % 3;
    }
    if (apex < 0)
        return 0.0f;
    const Vector3& c = positionOf(face->m_vert[apex]);
    Vector3 u = positionOf(face->m_vert[(apex + 1) % 3]) - c;
    Vector3 w = positionOf(face->m_vert[(apex + 2) % 3]) - c;
    u.normalise();
    w.normalise();
    return u.dotProduct(w);
}

Vector3 ModelRepairData::getOppositeVertexPos(Face* face, int edge)
{
    const int v = oppositeVertex(*face, edge);
    return v < 0 ? Vector3::ZERO : positionOf(v);
}

namespace {
template <typename Ids, typename EdgeAt>
int firstOpenEdge(const Ids& edgeIds, int a, int b, EdgeAt edgeAt)
{
    // Edges store the smaller index first, so a call with 7 and 3 looks for 3 and 7.
    const int lo = std::min(a, b);
    const int hi = std::max(a, b);
    for (auto id : edgeIds) {
        const Edge* edge = edgeAt(static_cast<uint32_t>(id));
        // Edges emptied by deletions may linger in a vertex list; asking for exactly one face
        // passes over them as well as over full ones.
        if (edge->m_faces.size() == 1 && edge->m_v1 == lo && edge->m_v2 == hi)
            return static_cast<int>(id);
    }
    return -1;
}
} // namespace

int ModelRepairData::getExistEdge(std::vector<uint32_t> edgeIds, int a, int b)
{
    return firstOpenEdge(edgeIds, a, b, [this](uint32_t id) { return edgeAt(id); });
}

int ModelRepairData::getOpenEdge(int a, int b) const
{
    const IndexList<3>& fromA = vertexAt(static_cast<uint32_t>(a))->m_edges;
    const IndexList<3>& fromB = vertexAt(static_cast<uint32_t>(b))->m_edges;
    return firstOpenEdge(fromB.size() < fromA.size() ? fromB : fromA, a, b,
                         [this](uint32_t id) { return edgeAt(id); });
}

int ModelRepairData::getExistFace(std::vector<uint32_t> faceIds, int k1, int k2, int k3)
{
    // The order given, then the three with two corners swapped, which are the reversed winding
    // from each starting corner.
    const int orders[4][3] = {{k1, k2, k3}, {k1, k3, k2}, {k3, k2, k1}, {k2, k1, k3}};
    for (uint32_t id : faceIds) {
        const Face* face = faceAt(id);
        for (const auto& order : orders) {
            if (face->m_vert[0] == order[0] && face->m_vert[1] == order[1] && face->m_vert[2] == order[2])
                return static_cast<int>(id);
        }
    }
    return -1;
}

Vector3 ModelRepairData::calVertexNormalAngleAverage(int vertexIndex) const
{
    const Vertex* v = vertexAt(static_cast<uint32_t>(vertexIndex));
    Vector3 sum;
    for (int32_t f : v->m_faces) {
        const Face* face = faceAt(f);
        if (face->isDeleted())
            continue;
        for (int k = 0; k < 3; ++k) {
            if (face->m_vert[k] != vertexIndex)
                continue;
            const Vector3& c = positionOf(face->m_vert[k]);
            // A 90 degree corner adds as much as two 45 degree corners with the same normal.
            const Vector3 a = (positionOf(face->m_vert[(k + 1) % 3]) - c).normalisedCopy();
            const Vector3 b = (positionOf(face->m_vert[(k + 2) % 3]) - c).normalisedCopy();
            // Weighting by the corner angle makes the result independent of how the
            // surrounding surface happens to be split into triangles.
            sum += face->m_normal * Math::ACos(a.dotProduct(b));
            break;
        }
    }
    sum.normalise();
    return sum;
}

} // namespace cwrepair

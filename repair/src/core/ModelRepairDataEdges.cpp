/*
 * Sorts the mesh's edges into error classes by the length of their face lists, with a geometric
 * test for edges of two faces. Each class can be rebuilt alone, or all four in one pass; both ways
 * put edge ids in the class's list and a class flag on the edge. As the classes go by different
 * face counts, an edge falls into at most one.
 */
#include "core/ModelRepairData.h"
#include "core/ReadAhead.h"
#include "core/RepairFlags.h"

#include <cmath>

namespace cwrepair {

// Needs an edge with at least two faces, since at() throws otherwise; callers test the count
// first. The absolute value lets faces wound either way count as coplanar.
bool ModelRepairData::isFolded(const Edge& edge)
{
    Face* f = faceAt(edge.m_faces.at(0));
    Face* g = faceAt(edge.m_faces.at(1));
    // Exact on purpose: faces that merely look coplanar after rounding are not folded.
    if (std::fabs(f->m_normal.dotProduct(g->m_normal)) != 1.0f)
        return false;
    // Each cross product is normal to its triangle, and its sign tells the side of the edge. With
    // a (0,0,0), b (1,0,0) and p (0,1,0), q at (0,2,0) gives z values 1 and 2, product 2, folded;
    // q at (0,-1,0) gives -1, not folded.
    const Vector3& a = positionOf(edge.m_v1);
    const Vector3& b = positionOf(edge.m_v2);
    const Vector3 p = getOppositeVertexPos(f, edge.m_id);
    const Vector3 q = getOppositeVertexPos(g, edge.m_id);
    // Both opposite corners on the same side of the edge: the faces lie on top of each other.
    return (p - a).crossProduct(p - b).dotProduct((q - a).crossProduct(q - b)) > 0.0f;
}

template <typename Belongs>
void ModelRepairData::detectClass(std::vector<uint32_t>& list, int32_t clearFlags, int32_t classFlag, Belongs belongs)
{
    list.clear();
    for (Edge* e : readingAhead(m_edges)) {
        // Cleared before the test below, so that an edge that has left the class loses its flag.
        if (!(e->m_flags & FLAG_DELETED))
            e->m_flags &= ~clearFlags;
        if (belongs(*e)) {
            e->m_flags |= classFlag;
            list.push_back(static_cast<uint32_t>(e->m_id));
        }
    }
}

void ModelRepairData::detectBoundaryEdge()
{
    // The boundary value itself is not cleared: an edge that once had one face keeps it.
    detectClass(m_boundaryEdges, FLAG_VISITED, EDGE_BOUNDARY, [](const Edge& e) { return e.m_faces.size() == 1; });
}

void ModelRepairData::detectErrEdge2()
{
    detectClass(m_foldedEdges, FLAG_VISITED | EDGE_FOLDED, EDGE_FOLDED, [this](const Edge& e) { return e.m_faces.size() == 2 && isFolded(e); });
}

void ModelRepairData::detectErrEdge3()
{
    detectClass(m_threeFaceEdges, FLAG_VISITED | EDGE_THREE_FACES, EDGE_THREE_FACES, [](const Edge& e) { return e.m_faces.size() == 3; });
}

void ModelRepairData::detectErrEdge4()
{
    detectClass(m_overSharedEdges, FLAG_VISITED | EDGE_OVER_SHARED, EDGE_OVER_SHARED, [](const Edge& e) { return e.m_faces.size() > 3; });
}

int ModelRepairData::detectErrEdge()
{
    clearEdgeVisitFlag();
    m_boundaryEdges.clear();
    m_foldedEdges.clear();
    m_threeFaceEdges.clear();
    m_overSharedEdges.clear();
    for (Edge* e : readingAhead(m_edges)) {
        const std::size_t n = e->m_faces.size();
        std::vector<uint32_t>* list = nullptr;
        int32_t flag = 0;
        if (n == 3) {
            list = &m_threeFaceEdges, flag = EDGE_THREE_FACES;
        } else if (n == 1) {
            list = &m_boundaryEdges, flag = EDGE_BOUNDARY;
        } else if (n > 3) {
            list = &m_overSharedEdges, flag = EDGE_OVER_SHARED;
        } else if (n == 2 && isFolded(*e)) {
            list = &m_foldedEdges, flag = EDGE_FOLDED;
        }
        if (list) {
            e->m_flags |= flag;
            list->push_back(static_cast<uint32_t>(e->m_id));
        }
    }
    // The classes are disjoint, so no edge is counted twice.
    return static_cast<int>(m_threeFaceEdges.size() + m_boundaryEdges.size() + m_overSharedEdges.size()
                            + m_foldedEdges.size());
}

// Writes six floats per edge, both end positions, and leaves the class lists alone.
void ModelRepairData::detectErrEdge(std::vector<float>& segments)
{
    clearEdgeVisitFlag();
    segments.clear();
    for (Edge* e : readingAhead(m_edges)) {
        if (e->m_faces.size() == 2 && !isFolded(*e))
            continue;
        for (int32_t v : {e->m_v1, e->m_v2}) {
            const Vector3& p = positionOf(v);
            segments.insert(segments.end(), {p.x, p.y, p.z});
        }
    }
}

} // namespace cwrepair

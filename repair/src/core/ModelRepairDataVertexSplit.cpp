/*
 * Splits a vertex where separate groups of faces meet. The faces round each vertex are grouped by
 * neighbourhood and normal; the largest group keeps the vertex, and for each other group a new
 * vertex is appended at almost the same place and the group's edges and corners are moved over to
 * it. Visited flags on faces and edges are shared scratch state, so they are cleared before use.
 */
#include "core/ModelRepairData.h"
#include "core/RepairFlags.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace cwrepair {

bool compareSortFaceLoop(std::vector<uint32_t> a, std::vector<uint32_t> b)
{
    return a.size() > b.size();
}

Vertex* ModelRepairData::appendVertex(const Vector3& at)
{
    const uint32_t n = static_cast<uint32_t>(m_positions.size());
    // Grows by an eighth plus 32: 800 positions get room for 932. Growing may move the array, so
    // at must not refer into m_positions.
    if (m_positions.capacity() == n)
        reserveHuge(m_positions, n + n / 8 + 32);
    m_positions.push_back(at);
    Vertex* w = newVertex(static_cast<int>(n));
    appendRecord(m_vertices, w);
    return w;
}

void ModelRepairData::relinkEdgeEnd(Edge& edge, int32_t from, int32_t to)
{
    // Moving end 3 of edge 3-9 to vertex 12 gives 12-9, which the swap below turns into 9-12.
    if (edge.m_v1 == from)
        edge.m_v1 = to;
    else if (edge.m_v2 == from)
        edge.m_v2 = to;
    // Edge lookups and the hole finder rely on the smaller index coming first.
    if (edge.m_v1 > edge.m_v2)
        std::swap(edge.m_v1, edge.m_v2);
}

int ModelRepairData::removeNonManiflofVertex()
{
    // The size is read anew each round, so vertices appended by a split are examined too.
    for (std::size_t vi = 0; vi < m_vertices.size(); ++vi) {
        const Vertex* v = m_vertices[vi];
        const std::vector<int32_t> faces(v->m_faces.begin(), v->m_faces.end());
        if (faces.empty())
            continue;
        // A face has three corners, so it may still carry the mark from an earlier vertex.
        for (int32_t id : faces) {
            Face* f = faceAt(id);
            if (!f->isDeleted())
                f->m_flags &= ~FLAG_VISITED;
        }
        std::vector<std::vector<uint32_t>> loops;
        for (std::size_t j = 0; j < faces.size(); ++j) {
            Face* first = faceAt(faces[j]);
            if (first->m_flags & (FLAG_VISITED | FLAG_DELETED))
                continue;
            loops.push_back({static_cast<uint32_t>(faces[j])});
            first->m_flags |= FLAG_VISITED;
            const Face* cur = first;
            // Candidates are compared with the face joined last, not the first, so a fan can bend
            // a little from face to face. The absolute value lets opposite normals pass as
            // parallel.
            for (std::size_t c = j + 1; c < faces.size(); ++c) {
                Face* g = faceAt(faces[c]);
                if (g->m_flags & (FLAG_VISITED | FLAG_DELETED))
                    continue;
                const float d = std::fabs(cur->m_normal.dotProduct(g->m_normal));
                // Neighbours bending by less than about 37 degrees, or any two faces
                // lying almost in one plane, belong to one fan.
                const bool joins = (listContains(cur->m_neighbors, g->m_id) && d > 0.8f) || double(d) > 0.999;
                if (joins) {
                    loops.back().push_back(static_cast<uint32_t>(faces[c]));
                    g->m_flags |= FLAG_VISITED;
                    cur = g;
                }
            }
        }
        if (loops.size() >= 2) {
            std::stable_sort(loops.begin(), loops.end(), compareSortFaceLoop);
            separateVertexFaceLoop(static_cast<int>(vi), loops);
        }
    }
    std::vector<unsigned int> none;
    updateAdjFaceForDelFace(none);
    formNormalDisplayLists();
    return 0;
}

void ModelRepairData::separateVertexFaceLoop(int vertexId, std::vector<std::vector<uint32_t>>& loops)
{
    // A copy, as appendVertex may move the positions while later groups still need this one.
    const Vector3 origin = positionOf(static_cast<std::size_t>(vertexId));
    clearEdgeVisitFlag();
    if (loops.size() < 2)
        return;
    Vector3 acc;
    for (std::size_t g = 1; g < loops.size(); ++g) {
        std::vector<int32_t> edges;
        for (uint32_t id : loops[g]) {
            const Face* f = faceAt(id);
            // Corner slot is where sides slot and slot + 2 modulo 3 meet: slot 0 takes sides 0 and
            // 2, slot 1 takes 0 and 1, slot 2 takes 1 and 2.
            const int slot = f->m_vert[0] == vertexId ? 0 : (f->m_vert[1] == vertexId ? 1 : (f->m_vert[2] == vertexId ? 2 : -1));
            if (slot < 0)
                throw std::out_of_range("ModelRepairData::separateVertexFaceLoop: face without the vertex");
            // The two sides of the face that meet at the vertex, in side order.
            for (int k : {std::min(slot, (slot + 2) % 3), std::max(slot, (slot + 2) % 3)}) {
                Edge* e = edgeAt(f->m_edge[k]);
                if (!(e->m_flags & FLAG_VISITED)) {
                    e->m_flags |= FLAG_VISITED;
                    edges.push_back(e->m_id);
                }
            }
            acc += f->m_normal;
        }
        acc = acc / static_cast<float>(loops[g].size()) * 0.0001f;
        Vertex* w = appendVertex(origin + acc * 0.0001f);
        Vertex* v = vertexAt(static_cast<std::size_t>(vertexId));
        for (int32_t id : edges) {
            relinkEdgeEnd(*edgeAt(id), vertexId, w->m_id);
            appendUnique(w->m_edges, id);
            removeAll(v->m_edges, id);
        }
        // Corners are renamed only after the group's edges are gathered, since the slot search has
        // to find vertexId in the face.
        for (uint32_t id : loops[g]) {
            Face* f = faceAt(id);
            for (int k = 0; k < 3; ++k) {
                if (f->m_vert[k] == vertexId) {
                    f->m_vert[k] = w->m_id;
                    break;
                }
            }
            appendUnique(w->m_faces, id);
            letGoOfFace(*v, static_cast<int32_t>(id));
        }
    }
}

} // namespace cwrepair

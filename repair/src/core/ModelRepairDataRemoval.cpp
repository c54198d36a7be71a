#include "core/Math.h"
#include "core/ModelRepairData.h"
#include "core/ReadAhead.h"
#include "core/RepairFlags.h"

#include <cmath>
#include <limits>
#include <string>

namespace cwrepair {

namespace {
const float kNarrowLimit3 = 0.9995f;
const float kNarrowLimit4 = 0.999f;
const double kCoplanarDot = 0.995;

double absDot(const Face& a, const Face& b)
{
    return static_cast<double>(std::fabs(a.m_normal.dotProduct(b.m_normal)));
}
} // namespace

int ModelRepairData::collectGroup(std::size_t start, int group, bool markOnPush, std::vector<unsigned int>& members)
{
    std::vector<int32_t> stack{static_cast<int32_t>(start)};
    while (!stack.empty()) {
        Face* f = faceAt(stack.back());
        stack.pop_back();
        if (!markOnPush && (f->m_flags & FLAG_VISITED)) {
            // Pushed more than once before it was reached: it only gets its number again.
            f->m_group = group;
            continue;
        }
        members.push_back(static_cast<unsigned int>(f->m_id));
        f->m_flags |= FLAG_VISITED;
        f->m_group = group;
        for (int32_t n : f->m_neighbors) {
            Face* other = faceAt(n);
            if (other->m_flags & (FLAG_VISITED | FLAG_DELETED))
                continue;
            if (markOnPush)
                other->m_flags |= FLAG_VISITED;
            stack.push_back(n);
        }
    }
    return static_cast<int>(members.size());
}

int ModelRepairData::removeIsolateFace(int threshold)
{
    clearFaceVisitFlag();
    int group = 0;
    int deletedCount = 0;
    std::vector<unsigned int> deleted;
    std::vector<unsigned int> members;
    for (std::size_t i = 0; i < m_faces.size(); ++i) {
        if (m_faces[i]->m_flags & (FLAG_VISITED | FLAG_DELETED))
            continue;
        members.clear();
        const int size = collectGroup(i, group, true, members);
        if (size < threshold) {
            deletedCount += size;
            for (unsigned int index : members) {
                Face* f = faceAt(index);
                f->m_flags |= FLAG_DELETED | FACE_ISOLATED;
                deleted.push_back(index);
                detachFromEdgesAndVertices(*f);
            }
        }
        ++group;
    }
    m_info = "del isolate face:" + std::to_string(deleted.size());
    updateAdjFaceForDelFace(deleted);
    return deletedCount;
}

void ModelRepairData::subModel()
{
    clearFaceVisitFlag();
    int group = 0;
    std::vector<unsigned int> members;
    for (std::size_t i = 0; i < m_faces.size(); ++i) {
        if (m_faces[i]->m_flags & (FLAG_VISITED | FLAG_DELETED))
            continue;
        members.clear();
        if (collectGroup(i, group, false, members) > 0)
            ++group;
    }
}

int ModelRepairData::removeEdgeErr2Face()
{
    detectErrEdge2();
    std::vector<unsigned int> deleted;
    for (uint32_t index : m_foldedEdges) {
        Edge* edge = edgeAt(index);
        if (edge->m_faces.size() != 2)
            continue;
        Face* f = faceAt(edge->m_faces[0]);
        Face* g = faceAt(edge->m_faces[1]);
        // The face with the sharper angle opposite the shared edge is the thinner one there.
        Face* victim = getOppositeAngleCos(f, edge->m_id) > getOppositeAngleCos(g, edge->m_id) ? f : g;
        victim->m_flags |= FLAG_DELETED;
        deleted.push_back(static_cast<unsigned int>(victim->m_id));
        edge->m_flags &= ~EDGE_FOLDED;
    }
    updateAdjFaceForDelFace(deleted);
    return static_cast<int>(deleted.size());
}

int ModelRepairData::removeHangUpFace()
{
    clearEdgeVisitFlag();
    int total = 0;
    for (int pass = 0; pass < 3; ++pass) {
        std::vector<unsigned int> deleted;
        for (Edge* edge : readingAhead(m_edges)) {
            if (edge->m_faces.size() != 2)
                continue;
            Face* f = faceAt(edge->m_faces[0]);
            Face* g = faceAt(edge->m_faces[1]);
            Face* candidate = f->m_neighbors.size() == 1 ? f : (g->m_neighbors.size() == 1 ? g : nullptr);
            if (candidate && static_cast<double>(getOppositeAngleCos(candidate, edge->m_id)) > 0.95) {
                candidate->m_flags |= FLAG_DELETED;
                deleted.push_back(static_cast<unsigned int>(candidate->m_id));
            }
        }
        // Removing a sliver can expose the next one; a few passes peel short chains.
        updateAdjFaceForDelFace(deleted);
        total += static_cast<int>(deleted.size());
        if (deleted.empty())
            break;
    }
    return total;
}

bool ModelRepairData::isHangUpFace(Face* face, int edge)
{
    int shared = 0;
    for (int k = 0; k < 3; ++k) {
        if (face->m_edge[k] == edge)
            continue;
        for (int32_t other : edgeAt(face->m_edge[k])->m_faces) {
            if (other != face->m_id)
                ++shared;
        }
    }
    return shared <= 0;
}

void ModelRepairData::removeHangUpFaceForErrEdge(std::vector<unsigned int>& edges, std::vector<unsigned int>& deleted)
{
    std::size_t pos = 0;
    while (pos < edges.size()) {
        Edge* edge = edgeAt(edges[pos]);
        Face* hanging = nullptr;
        if (edge->m_faces.size() >= 3) {
            for (std::size_t k = 0; k < 3 && !hanging; ++k) {
                Face* f = faceAt(edge->m_faces[k]);
                if (isHangUpFace(f, edge->m_id))
                    hanging = f;
            }
        }
        if (!hanging) {
            ++pos;
            continue;
        }
        hanging->m_flags |= FLAG_DELETED;
        deleted.push_back(static_cast<unsigned int>(hanging->m_id));
        edges.erase(edges.begin() + static_cast<std::ptrdiff_t>(pos));
        detachFromEdgesAndVertices(*hanging);
    }
    updateAdjFaceForDelFace(deleted);
}

void ModelRepairData::removeNarrowFaceErrEdge(std::vector<unsigned int>& edges, float limit,
                                              std::vector<unsigned int>& deleted)
{
    for (unsigned int index : edges) {
        Edge* edge = edgeAt(index);
        const std::size_t n = edge->m_faces.size();
        if (n < 2)
            continue;
        float sum = 0.0f;
        for (int32_t f : edge->m_faces)
            sum += getOppositeAngleCos(faceAt(f), edge->m_id);
        // All faces sharp at this edge: none of them stands out, so none is removed.
        if (static_cast<double>(sum / static_cast<float>(n)) > 0.99)
            continue;
        for (int32_t f : edge->m_faces) {
            Face* face = faceAt(f);
            if (std::fabs(getOppositeAngleCos(face, edge->m_id)) > limit) {
                face->m_flags |= FLAG_DELETED;
                deleted.push_back(static_cast<unsigned int>(f));
            }
        }
    }
    updateAdjFaceForDelFace(deleted);
}

bool ModelRepairData::is2FaceOnSamePlaneAndEdgeIntersect(Edge* edge, Face* f1, Face* f2, Face** chosen)
{
    const Vector3 p1 = getOppositeVertexPos(f1, edge->m_id);
    const Vector3 p2 = getOppositeVertexPos(f2, edge->m_id);
    const Vector3& a = positionOf(edge->m_v1);
    const Vector3& b = positionOf(edge->m_v2);
    if ((p2 - a).crossProduct(p2 - b).dotProduct((p1 - a).crossProduct(p1 - b)) <= 0.0f)
        return false;
    *chosen = getOppositeAngleCos(f1, edge->m_id) > getOppositeAngleCos(f2, edge->m_id) ? f1 : f2;
    return true;
}

bool ModelRepairData::deleteFoldedPair(Edge& edge)
{
    for (std::size_t j = 0; j < 2; ++j) {
        Face* fj = faceAt(edge.m_faces.at(j));
        if (fj->isDeleted())
            continue;
        for (std::size_t i = j + 1; i < 3; ++i) {
            Face* fi = faceAt(edge.m_faces.at(i));
            Face* chosen = nullptr;
            if (absDot(*fj, *fi) > kCoplanarDot && is2FaceOnSamePlaneAndEdgeIntersect(&edge, fj, fi, &chosen)) {
                chosen->m_flags |= FLAG_DELETED;
                detachFromEdgesAndVertices(*chosen);
                detachFromNeighbors(*chosen);
                return true;
            }
        }
    }
    return false;
}

int ModelRepairData::removeEdgeErr3Face()
{
    detectErrEdge3();
    std::vector<unsigned int> deleted;
    removeRepeatedFaces(m_threeFaceEdges, deleted);
    removeHangUpFaceForErrEdge(m_threeFaceEdges, deleted);
    const std::size_t hanging = deleted.size();
    deleted.clear();
    removeNarrowFaceErrEdge(m_threeFaceEdges, kNarrowLimit3, deleted);
    const std::size_t narrow = deleted.size();

    for (std::size_t i = 0; i < m_threeFaceEdges.size(); ++i) {
        Edge* edge = edgeAt(m_threeFaceEdges[i]);
        if (edge->m_faces.size() >= 3)
            deleteFoldedPair(*edge);
    }
    // Deleting a face could open the mesh; the faces left are parted instead.
    splitNonManifoldEdges(m_threeFaceEdges);
    return static_cast<int>(hanging + narrow);
}

int ModelRepairData::removeEdgeErr4Face()
{
    detectErrEdge4();
    std::vector<unsigned int> hanging, narrow;
    removeRepeatedFaces(m_overSharedEdges, hanging);
    removeHangUpFaceForErrEdge(m_overSharedEdges, hanging);
    removeNarrowFaceErrEdge(m_overSharedEdges, kNarrowLimit4, narrow);
    int total = static_cast<int>(hanging.size() + narrow.size());

    for (uint32_t index : m_overSharedEdges) {
        Edge* edge = edgeAt(index);
        const std::size_t n = edge->m_faces.size();
        if (n < 3)
            continue;
        std::vector<unsigned int> removed;
        for (std::size_t h = 0; h < n; ++h) {
            Face* fh = faceAt(edge->m_faces[h]);
            if (fh->isDeleted())
                continue;
            for (std::size_t i = h + 1; i < n; ++i) {
                Face* fi = faceAt(edge->m_faces[i]);
                if (fi->isDeleted())
                    continue;
                Face* chosen = nullptr;
                if (absDot(*fh, *fi) > kCoplanarDot && is2FaceOnSamePlaneAndEdgeIntersect(edge, fh, fi, &chosen)) {
                    chosen->m_flags |= FLAG_DELETED;
                    removed.push_back(static_cast<unsigned int>(chosen->m_id));
                    if (chosen == fh)
                        break;
                }
            }
        }
        updateAdjFaceForDelFace(removed);
        total += static_cast<int>(removed.size());
    }

    // Deleting faces until three are left could open the mesh; the faces are parted
    // into the pairs that continue each surface instead.
    splitNonManifoldEdges(m_overSharedEdges);
    return total;
}

} // namespace cwrepair

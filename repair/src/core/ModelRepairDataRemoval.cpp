#include "core/Math.h"
#include "core/ModelRepairData.h"
#include "core/ReadAhead.h"
#include "core/RepairFlags.h"

#include <algorithm>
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

// What the walk over connected faces reads, copied out of the face records in one pass
// in their order: the walk reaches the faces of a large model at random, and the
// records lie far apart in memory.
struct GroupWalk
{
    enum : uint8_t { kVisited = 1, kDeleted = 2, kMoreNeighbors = 4 };
    // Three per face, -1 where there is none; a face with more is read from its record.
    // A face reached is not asked for its neighbours again, so its first slot then
    // holds its group.
    std::vector<int32_t> neighbors;
    std::vector<uint8_t> marks;

    // Clears the visit mark of every face left, as a walk over all faces starts.
    explicit GroupWalk(const std::vector<Face*>& faces)
        : neighbors(3 * faces.size(), -1), marks(faces.size(), 0)
    {
        for (std::size_t i = 0; i < faces.size(); ++i) {
            readAhead(faces, i);
            Face& f = *faces[i];
            if (f.isDeleted()) {
                marks[i] = kDeleted;
                continue;
            }
            f.m_flags &= ~FLAG_VISITED;
            if (f.m_neighbors.size() > 3)
                marks[i] = kMoreNeighbors;
            else
                std::copy(f.m_neighbors.begin(), f.m_neighbors.end(),
                          neighbors.begin() + 3 * static_cast<std::ptrdiff_t>(i));
        }
    }

    // Hands the visit marks and group numbers back to the records.
    void finish(const std::vector<Face*>& faces) const
    {
        for (std::size_t i = 0; i < faces.size(); ++i) {
            if (!(marks[i] & kVisited))
                continue;
            readAhead(faces, i);
            faces[i]->m_flags |= FLAG_VISITED;
            faces[i]->m_group = neighbors[3 * i];
        }
    }

    template <typename Visit>
    void forNeighbors(const std::vector<Face*>& faces, std::size_t f, Visit visit) const
    {
        if (marks[f] & kMoreNeighbors) {
            for (int32_t n : faces[f]->m_neighbors)
                visit(n);
            return;
        }
        for (std::size_t k = 3 * f; k < 3 * f + 3 && neighbors[k] >= 0; ++k)
            visit(neighbors[k]);
    }
};

int collectGroup(const std::vector<Face*>& faces, GroupWalk& walk, std::size_t start, int group,
                 bool markOnPush, std::vector<unsigned int>& members)
{
    std::vector<int32_t> stack{static_cast<int32_t>(start)};
    while (!stack.empty()) {
        const std::size_t f = static_cast<std::size_t>(stack.back());
        stack.pop_back();
        if (!markOnPush && (walk.marks.at(f) & GroupWalk::kVisited)) {
            // Pushed more than once before it was reached: it only gets its number again.
            walk.neighbors[3 * f] = group;
            continue;
        }
        members.push_back(static_cast<unsigned int>(f));
        walk.marks.at(f) |= GroupWalk::kVisited;
        walk.forNeighbors(faces, f, [&](int32_t n) {
            uint8_t& mark = walk.marks.at(static_cast<std::size_t>(n));
            if (mark & (GroupWalk::kVisited | GroupWalk::kDeleted))
                return;
            if (markOnPush)
                mark |= GroupWalk::kVisited;
            stack.push_back(n);
        });
        walk.neighbors[3 * f] = group;
    }
    return static_cast<int>(members.size());
}
} // namespace

int ModelRepairData::removeIsolateFace(int threshold)
{
    GroupWalk walk(m_faces);
    int group = 0;
    int deletedCount = 0;
    std::vector<unsigned int> deleted;
    std::vector<unsigned int> members;
    for (std::size_t i = 0; i < m_faces.size(); ++i) {
        if (walk.marks[i] & (GroupWalk::kVisited | GroupWalk::kDeleted))
            continue;
        members.clear();
        const int size = collectGroup(m_faces, walk, i, group, true, members);
        if (size < threshold && !isSoundSolid(members)) {
            deletedCount += size;
            for (unsigned int index : members) {
                Face* f = faceAt(index);
                f->m_flags |= FLAG_DELETED | FACE_ISOLATED;
                walk.marks[index] |= GroupWalk::kDeleted;
                deleted.push_back(index);
                detachFromEdgesAndVertices(*f);
            }
        }
        ++group;
    }
    walk.finish(m_faces);
    m_info = "del isolate face:" + std::to_string(deleted.size());
    updateAdjFaceForDelFace(deleted);
    return deletedCount;
}

void ModelRepairData::subModel()
{
    GroupWalk walk(m_faces);
    int group = 0;
    std::vector<unsigned int> members;
    for (std::size_t i = 0; i < m_faces.size(); ++i) {
        if (walk.marks[i] & (GroupWalk::kVisited | GroupWalk::kDeleted))
            continue;
        members.clear();
        if (collectGroup(m_faces, walk, i, group, false, members) > 0)
            ++group;
    }
    walk.finish(m_faces);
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
        std::vector<unsigned int> deleted = hangingFaces();
        for (unsigned int f : deleted)
            faceAt(f)->m_flags |= FLAG_DELETED;
        // Removing a sliver can expose the next one; a few passes peel short chains.
        updateAdjFaceForDelFace(deleted);
        total += static_cast<int>(deleted.size());
        if (deleted.empty())
            break;
    }
    return total;
}

std::vector<unsigned int> ModelRepairData::hangingFaces()
{
    // Edge by edge, a face hangs from an edge of two faces when it is the first of the
    // two with a single neighbour and its angle opposite the edge is very narrow. Only
    // faces with a single neighbour can hang, and a large model has few: they are found
    // in one pass over the faces, then listed in the order of their edges.
    std::vector<std::pair<int32_t, int32_t>> hanging;
    for (Face* face : readingAhead(m_faces)) {
        if (face->m_neighbors.size() != 1)
            continue;
        for (int k = 0; k < 3; ++k) {
            if (face->m_edge[k] < 0)
                continue;
            Edge* edge = edgeAt(face->m_edge[k]);
            if (edge->m_faces.size() != 2)
                continue;
            Face* f = faceAt(edge->m_faces[0]);
            Face* g = faceAt(edge->m_faces[1]);
            Face* candidate = f->m_neighbors.size() == 1 ? f : (g->m_neighbors.size() == 1 ? g : nullptr);
            if (candidate == face && static_cast<double>(getOppositeAngleCos(face, edge->m_id)) > 0.95)
                hanging.emplace_back(edge->m_id, face->m_id);
        }
    }
    std::sort(hanging.begin(), hanging.end());
    std::vector<unsigned int> faces;
    faces.reserve(hanging.size());
    for (const auto& h : hanging)
        faces.push_back(static_cast<unsigned int>(h.second));
    return faces;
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

bool ModelRepairData::windsBothWaysAlike(const Edge& edge) const
{
    int balance = 0;
    for (int32_t id : edge.m_faces) {
        const Face* f = faceAt(static_cast<std::size_t>(id));
        if (!f->isDeleted())
            balance += f->hasSide(edge.m_v1, edge.m_v2) ? 1 : -1;
    }
    return balance == 0;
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
    // Where as many faces run the edge one way as the other, they are surfaces of a
    // consistently wound mesh meeting there (shells touching along an edge or face to
    // face): taking one away would leave a pair wound against each other, which turns a
    // part of a shell when parted. Those are parted whole.
    std::vector<unsigned int> unbalanced;
    for (uint32_t index : m_overSharedEdges)
        if (!windsBothWaysAlike(*edgeAt(index)))
            unbalanced.push_back(index);
    removeNarrowFaceErrEdge(unbalanced, kNarrowLimit4, narrow);
    int total = static_cast<int>(hanging.size() + narrow.size());

    for (uint32_t index : unbalanced) {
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

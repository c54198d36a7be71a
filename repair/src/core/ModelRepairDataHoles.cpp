#include "core/FillHole.h"
#include "core/Math.h"
#include "core/ModelRepairData.h"
#include "core/ReadAhead.h"
#include "core/RepairFlags.h"

#include <cmath>
#include <cstdio>

namespace cwrepair {

namespace {
const int kTriangleRounds = 5;
const int kPartRounds = 8;
const double kCollinearCos = 0.9999999;

bool nearlyCollinear(const Vector3& a, const Vector3& b, const Vector3& c, bool inclusive)
{
    const double cosine = std::fabs(static_cast<double>(Math::getCosValOfPnts(a, b, c)));
    return inclusive ? cosine >= kCollinearCos : cosine > kCollinearCos;
}
} // namespace

std::unique_ptr<AdjListGraph> ModelRepairData::createGraph()
{
    // Calls onFirstMeeting for each boundary vertex the first time the boundary list
    // reaches it, first endpoint before second.
    auto walk = [this](auto onEdge, auto onFirstMeeting) {
        // Only walks mark vertices, and the boundary list is built by a pass that clears
        // every edge's mark: clearing the vertices the last walk marked and the boundary's
        // edges leaves no mark, without a pass over every record of a large model.
        for (uint32_t v : m_walkedVertices)
            vertexAt(v)->m_flags &= ~FLAG_VISITED;
        m_walkedVertices.clear();
        for (uint32_t id : m_boundaryEdges)
            edgeAt(id)->m_flags &= ~FLAG_VISITED;
        for (uint32_t id : m_boundaryEdges) {
            const Edge* edge = edgeAt(id);
            if (edge->m_flags & FLAG_VISITED)
                continue;
            for (int32_t v : {edge->m_v1, edge->m_v2}) {
                Vertex* vertex = vertexAt(static_cast<uint32_t>(v));
                if (!(vertex->m_flags & FLAG_VISITED)) {
                    vertex->m_flags |= FLAG_VISITED;
                    m_walkedVertices.push_back(static_cast<uint32_t>(v));
                    onFirstMeeting(static_cast<uint32_t>(v));
                }
            }
            onEdge(*edge, id);
        }
    };
    int capacity = 0;
    walk([](const Edge&, uint32_t) {}, [&capacity](uint32_t) { ++capacity; });
    auto graph = std::make_unique<AdjListGraph>(capacity, 2, m_positions);
    AdjListGraph* g = graph.get();
    walk([g](const Edge& e, uint32_t id) { g->addEdge(uint32_t(e.m_v1), uint32_t(e.m_v2), id, 0); },
         [g](uint32_t v) { g->addVertex(v); });
    return graph;
}

int ModelRepairData::findHole()
{
    detectBoundaryEdge();
    bool closedAny = false;
    {
        // Three-edge holes are closed at once; each round can uncover more of them
        // behind the edges the previous round took out of the graph.
        const auto graph = createGraph();
        for (int round = 0; round < kTriangleRounds; ++round) {
            m_holes.clear();
            if (!graph->findTriangleLoops(m_holes))
                break;
            fillTriAnleHole(m_holes);
            closedAny = true;
        }
    }
    formNormalDisplayLists();
    checkFaceNormalIfChanged();

    m_holes.clear();
    // Only closing three-edge holes changes which edges have one face (the winding pass
    // turns faces but leaves every edge its faces): otherwise the list found above
    // stands, and a pass over every edge of a large model is saved.
    if (closedAny)
        detectBoundaryEdge();
    createGraph()->findLoops(&graphVisitCallback, m_holes);
    return static_cast<int>(m_holes.size());
}

Face* ModelRepairData::appendHoleFace(int a, int b, int c)
{
    Face* face = newFace(a, b, c);
    try {
        face->calNormal(m_positions);
        face->m_id = static_cast<int32_t>(m_faces.size());
        appendRecord(m_faces, face);
    } catch (...) {
        deleteFace(face);
        throw;
    }
    return face;
}

void ModelRepairData::fillTriAnleHole(const std::vector<std::vector<uint32_t>>& holes)
{
    std::vector<Face*> added;
    added.reserve(holes.size());
    for (const std::vector<uint32_t>& hole : holes) {
        added.push_back(appendHoleFace(static_cast<int>(hole.at(0)), static_cast<int>(hole.at(1)),
                                       static_cast<int>(hole.at(2))));
        orientByNeighbors(added.back());
    }
    updateTopologyForAddFace(added);
}

bool ModelRepairData::orientByNeighbors(Face* face)
{
    const Vector3 n = face->m_normal;
    const int tri[3] = {face->m_vert[0], face->m_vert[1], face->m_vert[2]};
    bool judged = false;
    const Face* firstOpen = nullptr;
    int firstSide = 0;
    for (int k = 0; k < 3; ++k) {
        const int a = tri[k];
        const int b = tri[(k + 1) % 3];
        const int c = tri[(k + 2) % 3];
        const int id = getOpenEdge(a, b);
        if (id < 0)
            continue;
        const Edge* edge = edgeAt(static_cast<uint32_t>(id));
        if (edge->m_faces.size() != 1)
            continue;
        Face* f = faceAt(static_cast<uint32_t>(edge->m_faces[0]));
        if (f->isDeleted())
            continue;
        if (!firstOpen) {
            firstOpen = f;
            firstSide = k;
        }
        const float d = f->m_normal.dotProduct(n);
        if (oppositeVertex(*f, id) == c) {
            // The same three corners: a closing lid must face the other way.
            if (d > 0.0f) {
                face->flip(m_positions);
                return true;
            }
            judged = judged || d < 0.0f;
            continue;
        }
        if (edge->m_flags & EDGE_SPLIT_COPY)
            continue;
        const Vector3 q = getOppositeVertexPos(f, id);
        const Vector3& e0 = positionOf(static_cast<uint32_t>(edge->m_v1));
        const Vector3& e1 = positionOf(static_cast<uint32_t>(edge->m_v2));
        const Vector3& cp = positionOf(static_cast<uint32_t>(c));
        const float side = (q - e0).crossProduct(q - e1).dotProduct((cp - e0).crossProduct(cp - e1));
        // Across the edge the two faces continue the surface and should agree; on the
        // same side the new face folds back over f and should face away from it.
        const bool flip = side < 0.0f ? d < -0.5f : d > 0.5f;
        if (flip) {
            face->flip(m_positions);
            return true;
        }
        // Sliver faces give normals that say little either way.
        judged = judged || (side < 0.0f ? d > 0.5f : d < -0.5f);
    }
    if (judged || !firstOpen)
        return judged;
    // No side told by its normals: at least run the shared side the other way round
    // from the open face, as a consistently wound surface does.
    if (firstOpen->hasSide(tri[firstSide], tri[(firstSide + 1) % 3]))
        face->flip(m_positions);
    return true;
}

int ModelRepairData::fillHole()
{
    for (int pass = 0; pass <= 1; ++pass) {
        std::printf("ModelRepairData::fillHole --- %d\n", pass);
        FillHole filler(this, m_holes);
        filler.fillAllHole(false);
        if (pass == 0)
            removeEdgeErr2Face();
        formNormalDisplayLists();
        const std::size_t faces = m_faces.size();
        if (findHole() == 0) {
            // A search that closed no three-edge hole left every edge as it found it:
            // searching once more would find nothing either.
            if (m_faces.size() == faces)
                return 0;
            break;
        }
    }
    if (!m_holes.empty()) {
        FillHole filler(this, m_holes);
        filler.fillAllHole(false);
        formNormalDisplayLists();
    }
    return findHole();
}

int ModelRepairData::partLeftOverPairs()
{
    // Parting a pair can open an edge, and filling the opening can load a pair with
    // three faces again: a round counts only when it leaves fewer such pairs.
    std::size_t left = overSharedPairs().size();
    for (int round = 0; round < kPartRounds && left > 0; ++round) {
        partOverSharedPairs();
        if (findHole() > 0)
            fillHole();
        const std::size_t now = overSharedPairs().size();
        if (now >= left)
            break;
        left = now;
    }
    return static_cast<int>(left);
}

bool ModelRepairData::checkHole(std::vector<float>& segments)
{
    segments.clear();
    clearEdgeVisitFlag();
    m_boundaryEdges.clear();
    for (Edge* edge : readingAhead(m_edges)) {
        const std::size_t faces = edge->m_faces.size();
        if (faces == 1 || faces == 3) {
            edge->m_flags |= EDGE_BOUNDARY;
            m_boundaryEdges.push_back(static_cast<uint32_t>(edge->m_id));
        }
    }
    if (m_boundaryEdges.empty())
        return false;

    auto at = [this](uint32_t v) -> const Vector3& { return positionOf(v); };
    bool hasHole = false;
    {
        const auto graph = createGraph();
        m_holes.clear();
        bool decided = false;
        if (graph->findTriangleLoops(m_holes)) {
            for (const auto& t : m_holes) {
                if (!nearlyCollinear(at(t[0]), at(t[1]), at(t[2]), false)) {
                    hasHole = decided = true;
                    break;
                }
            }
        }
        if (!decided) {
            m_holes.clear();
            graph->findLoops(&graphVisitCallback, m_holes);
            for (const auto& loop : m_holes) {
                bool degenerate = true;
                for (std::size_t i = 0; i + 2 < loop.size() && degenerate; ++i)
                    degenerate = nearlyCollinear(at(loop[i]), at(loop[i + 1]), at(loop[i + 2]), true);
                if (!degenerate) {
                    hasHole = true;
                    break;
                }
            }
        }
        m_holes.clear();
    }
    if (!hasHole)
        return false;
    for (uint32_t id : m_boundaryEdges) {
        const Edge* edge = edgeAt(id);
        for (int32_t v : {edge->m_v1, edge->m_v2}) {
            const Vector3& p = at(static_cast<uint32_t>(v));
            segments.insert(segments.end(), {p.x, p.y, p.z});
        }
    }
    return true;
}

} // namespace cwrepair

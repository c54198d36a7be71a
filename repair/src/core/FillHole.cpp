#include "core/FillHole.h"

#include "core/Math.h"
#include "core/ModelRepairData.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>
#include <queue>
#include <unordered_set>

namespace cwrepair {

namespace {
HoleEdge* itemOf(const Node* cell)
{
    return static_cast<HoleEdge*>(cell->item);
}

Node* previousOf(const DList& list, Node* cell)
{
    return cell->prev ? cell->prev : list.tail();
}

Node* nextOf(const DList& list, Node* cell)
{
    return cell->next ? cell->next : list.head();
}

// A queued corner score; stale once the corner was rescored (stamp) or cut.
struct Candidate
{
    float score;
    uint32_t order;
    uint32_t stamp;
};

// Smallest score on top; among equal scores the corner later in the list.
struct LaterSmallerFirst
{
    bool operator()(const Candidate& a, const Candidate& b) const
    {
        return a.score > b.score || (a.score == b.score && a.order < b.order);
    }
};

const float kStraightPenalty = 4.0f * Math::PI;
const float kFoldPenalty = 2.0f * Math::PI;
} // namespace

FillHole::FillHole(ModelRepairData* model, std::vector<std::vector<uint32_t>> holes) : m_model(model)
{
    createHoleEdgeDoubleList(holes);
}

FillHole::~FillHole() = default;

void FillHole::createHoleEdgeDoubleList(const std::vector<std::vector<uint32_t>>& holes)
{
    for (const std::vector<uint32_t>& hole : holes) {
        auto list = std::make_unique<DList>(&DList::releaseAs<HoleEdge>);
        const std::size_t n = hole.size();
        bool open = true;
        for (std::size_t k = 0; k < n && open; ++k) {
            const int edge = m_model->getOpenEdge(static_cast<int>(hole[k]), static_cast<int>(hole[(k + 1) % n]));
            if (edge < 0) {
                open = false;
                break;
            }
            auto item = std::make_unique<HoleEdge>(hole[k], edge, m_model->edgeAt(edge)->m_faces.at(0),
                                                   static_cast<uint32_t>(k));
            list->appendTail(item.get());
            item.release();
        }
        if (!open)
            continue;
        std::printf("find hole edge num = %d\n", list->count());
        m_holeLists.push_back(std::move(list));
    }
}

int FillHole::fillAllHole(bool refine)
{
    return triangulateHole(refine);
}

int FillHole::triangulateHole(bool)
{
    std::printf("hole num = %d\n", static_cast<int>(m_holeLists.size()));
    int closed = 0;
    // New faces join the vertex relations only after the last hole, so a vertex's
    // normal and Laplacian stay what they were for every hole of this pass: worked out
    // once, a vertex on many holes costs its degree once, not once per hole.
    std::unordered_set<uint32_t> prepared;
    for (const auto& list : m_holeLists) {
        for (Node* cell = list->head(); cell; cell = cell->next) {
            HoleEdge* item = itemOf(cell);
            item->scoreValid = false;
            if (!prepared.insert(item->vertex).second)
                continue;
            const Vector3 normal = m_model->calVertexNormalAngleAverage(static_cast<int>(item->vertex));
            if (normal.dotProduct(getLapacianCoord(m_model->vertexAt(item->vertex))) > 0.0f)
                m_concave.insert(item->vertex);
        }
        cutHole(*list);
        if (list->count() < 3)
            ++closed;
        std::printf("ModelRepairData::fillHole ---%d\n", closed);
    }
    m_model->updateTopologyForAddFace(m_newFaces);
    return closed;
}

bool FillHole::cutHole(DList& list)
{
    // Scores change only for the two neighbours of a cut, so a queue of the current
    // scores finds the next corner without rescanning the whole boundary each time.
    std::vector<Node*> cells(static_cast<std::size_t>(list.count()), nullptr);
    std::vector<uint32_t> stamps(cells.size(), 0);
    std::priority_queue<Candidate, std::vector<Candidate>, LaterSmallerFirst> queue;
    auto rescore = [&](Node* cell) {
        HoleEdge* item = itemOf(cell);
        if (!item->scoreValid) {
            item->score = getAngleForTriangulation(list, cell, previousOf(list, cell), nextOf(list, cell));
            item->scoreValid = true;
        }
        const uint32_t stamp = ++stamps.at(item->order);
        // A score that is not a number is never chosen.
        if (!std::isnan(item->score))
            queue.push({item->score, item->order, stamp});
    };
    for (Node* cell = list.head(); cell; cell = cell->next)
        cells.at(itemOf(cell)->order) = cell;
    for (Node* cell = list.head(); cell; cell = cell->next)
        rescore(cell);

    while (list.count() >= 3) {
        while (!queue.empty() && (!cells[queue.top().order] || stamps[queue.top().order] != queue.top().stamp))
            queue.pop();
        // Nothing left but corners whose neighbours coincide: cutting would make a
        // face without area, so the rest of the hole stays for the next pass.
        if (queue.empty() || queue.top().score == FLT_MAX)
            break;
        Node* corner = cells[queue.top().order];
        queue.pop();
        Node* previous = previousOf(list, corner);
        Node* next = nextOf(list, corner);
        const int face = addNewFace(corner, previous, next);
        if (list.count() == 3) {
            list.removeNodes();
            break;
        }
        cells[itemOf(corner)->order] = nullptr;
        list.removeCell(corner);
        itemOf(previous)->face = face;
        itemOf(previous)->scoreValid = false;
        itemOf(next)->scoreValid = false;
        rescore(previous);
        rescore(next);
    }
    return list.count() < 3;
}

namespace {
// Whether cutting the corner would lay the new face onto the coplanar face f: f's
// vertex other than skipA and skipB lies on the same side of the line e0-e1 as apex.
bool foldsOnto(const ModelRepairData& model, const Face& f, int skipA, int skipB, const Vector3& apex,
               const Vector3& e0, const Vector3& e1)
{
    for (int k = 0; k < 3; ++k) {
        const int v = f.m_vert[k];
        if (v == skipA || v == skipB)
            continue;
        const Vector3& t = model.positionOf(static_cast<uint32_t>(v));
        if (t == apex)
            return false;
        return (apex - e0).crossProduct(apex - e1).dotProduct((t - e0).crossProduct(t - e1)) > 0.0f;
    }
    return false;
}
} // namespace

float FillHole::getAngleForTriangulation(const DList& /*list*/, Node* corner, Node* previous, Node* next)
{
    const HoleEdge* c = itemOf(corner);
    const HoleEdge* p = itemOf(previous);
    const HoleEdge* n = itemOf(next);
    const Vector3& C = m_model->positionOf(c->vertex);
    const Vector3& P = m_model->positionOf(p->vertex);
    const Vector3& N = m_model->positionOf(n->vertex);
    if (P == N)
        return FLT_MAX;

    const Vector3 a = (P - C).normalisedCopy();
    const Vector3 b = (N - C).normalisedCopy();
    const float theta = Math::ACos(a.dotProduct(b));
    if (static_cast<double>(theta) >= static_cast<double>(Math::PI) - 0.01)
        return theta + kStraightPenalty;
    if (static_cast<double>(theta) < 0.01)
        return theta;
    const Vector3 m = a.crossProduct(b).normalisedCopy();

    // Both sides of the corner border one face, which then has exactly these three
    // corners: cutting here would only lay a twin onto that face and leave the hole
    // open behind it, so the corner waits until a neighbour is cut.
    if (p->face == c->face)
        return FLT_MAX;

    const Face* previousFace = m_model->faceAt(static_cast<uint32_t>(p->face));
    const Face* cornerFace = m_model->faceAt(static_cast<uint32_t>(c->face));
    if (std::fabs(static_cast<double>(m.dotProduct(cornerFace->m_normal))) >= 0.999999) {
        if (foldsOnto(*m_model, *cornerFace, static_cast<int>(c->vertex), static_cast<int>(n->vertex), P, C, N))
            return theta + kFoldPenalty;
    } else if (std::fabs(static_cast<double>(m.dotProduct(previousFace->m_normal))) >= 0.999999) {
        if (foldsOnto(*m_model, *previousFace, static_cast<int>(p->vertex), static_cast<int>(c->vertex), N, P, C))
            return theta + kFoldPenalty;
    }
    if (m_concave.count(c->vertex) != 0)
        return theta + Math::PI;
    return theta;
}

int FillHole::addNewFace(Node* corner, Node* previous, Node* next)
{
    const int p = static_cast<int>(itemOf(previous)->vertex);
    const int c = static_cast<int>(itemOf(corner)->vertex);
    Face* face = m_model->appendHoleFace(p, c, static_cast<int>(itemOf(next)->vertex));
    m_newFaces.push_back(face);
    // Deep inside a hole no side of the new face lies on an old face, and the loop may
    // run either way round; wind it against the face already cut off across p-c, so
    // that the whole patch ends up wound one way.
    if (!m_model->orientByNeighbors(face) && m_model->faceAt(static_cast<uint32_t>(itemOf(previous)->face))->hasSide(p, c))
        face->flip(m_model->getPositions());
    return face->m_id;
}

Vector3 FillHole::getLapacianCoord(const Vertex* vertex) const
{
    Vector3 sum;
    int count = 0;
    for (int32_t id : vertex->m_edges) {
        const Edge* edge = m_model->edgeAt(static_cast<uint32_t>(id));
        int other = -1;
        if (edge->m_v1 == vertex->m_id)
            other = edge->m_v2;
        else if (edge->m_v2 == vertex->m_id)
            other = edge->m_v1;
        else
            continue;
        sum += m_model->positionOf(static_cast<uint32_t>(other));
        ++count;
    }
    return count > 0 ? sum / static_cast<float>(count) - m_model->positionOf(static_cast<uint32_t>(vertex->m_id))
                     : Vector3::ZERO;
}

} // namespace cwrepair

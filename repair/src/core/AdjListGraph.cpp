/*
 * Keeps a graph in a fixed array of slots, one per vertex, each heading a linked list of entries,
 * and collects closed loops from it as lists of vertex ids. Vertices and edges are added by id,
 * while the lists and searches work with slot numbers; m_slotOf translates. An undirected edge is
 * stored as two entries, one in the list of each end, which are added and unlinked together.
 * Vertices have to be added before their edges. findTriangleLoops removes the edges it uses,
 * whereas findLoops works with marks and leaves the lists as they are.
 */
#include "core/AdjListGraph.h"

#include <algorithm>

namespace cwrepair {

AdjListGraph::AdjListGraph(int capacity, int kind, const std::vector<Vector3>& positions)
    : m_capacity(std::max(capacity, 0)), m_kind(kind), m_positions(positions)
{
    if (m_capacity > 0)
        m_slots = new VertexNode[static_cast<std::size_t>(m_capacity)];
    m_slotOf.reserve(static_cast<std::size_t>(m_capacity));
}

AdjListGraph::~AdjListGraph()
{
    for (int i = 0; i < m_vertexCount; ++i) {
        EdgeNode* entry = m_slots[i].head;
        while (entry) {
            EdgeNode* next = entry->next;
            delete entry;
            entry = next;
        }
    }
    delete[] m_slots;
}

// Returns the slot a known id already has, and -1 when the id is new but the array is full.
int AdjListGraph::addVertex(uint32_t id)
{
    const int existing = slotOf(id);
    if (existing >= 0 || m_vertexCount >= m_capacity)
        return existing;
    m_slots[m_vertexCount].id = id;
    m_slots[m_vertexCount].head = nullptr;
    m_slotOf.emplace(id, m_vertexCount);
    return m_vertexCount++;
}

int AdjListGraph::slotOf(uint32_t id) const
{
    const auto found = m_slotOf.find(id);
    return found == m_slotOf.end() ? -1 : found->second;
}

int AdjListGraph::degree(int i) const
{
    int n = 0;
    for (const EdgeNode* e = m_slots[i].head; e; e = e->next)
        ++n;
    return n;
}

EdgeNode* AdjListGraph::findEntry(int from, int to) const
{
    for (EdgeNode* e = m_slots[from].head; e; e = e->next) {
        if (e->to == to)
            return e;
    }
    return nullptr;
}

// Keeps one entry per neighbour and appends at the tail, so a list stays in insertion order, which
// decides the order in which the searches try edges.
void AdjListGraph::appendEntry(int from, int to, int weight, uint32_t edgeId)
{
    EdgeNode** link = &m_slots[from].head;
    while (*link) {
        if ((*link)->to == to)
            return;
        link = &(*link)->next;
    }
    *link = new EdgeNode(from, to, weight, edgeId);
}

bool AdjListGraph::addEdge(uint32_t a, uint32_t b, uint32_t edgeId, int weight)
{
    const int slotA = slotOf(a);
    const int slotB = slotOf(b);
    if (m_vertexCount == 0 || slotA < 0 || slotB < 0)
        return false;
    appendEntry(slotA, slotB, weight, edgeId);
    if (undirected())
        appendEntry(slotB, slotA, weight, edgeId);
    ++m_edgeCount;
    return true;
}

// Working on the pointer that leads to an entry lets the head and later entries be unlinked alike;
// if there is no such entry, nothing changes.
void AdjListGraph::unlinkFirst(int from, int to)
{
    for (EdgeNode** link = &m_slots[from].head; *link; link = &(*link)->next) {
        if ((*link)->to == to) {
            EdgeNode* gone = *link;
            *link = gone->next;
            delete gone;
            return;
        }
    }
}

// Takes slots, unlike addEdge, which takes ids.
bool AdjListGraph::removeEdge(int slotA, int slotB)
{
    unlinkFirst(slotA, slotB);
    if (undirected())
        unlinkFirst(slotB, slotA);
    --m_edgeCount;
    return true;
}

// Looks for vertices with exactly two entries. Edges 0-1, 0-2 and 1-2 of an undirected graph give
// {0, 1, 2} at slot 0; once they are removed, slots 1 and 2 have empty lists and do not report the
// triangle again.
bool AdjListGraph::findTriangleLoops(Loops& holes)
{
    bool found = false;
    for (int i = 0; i < m_vertexCount; ++i) {
        const EdgeNode* first = m_slots[i].head;
        if (!first || !first->next || first->next->next)
            continue;
        // Copied out because the removals below delete the entries that first leads to.
        const int a = first->to;
        const int b = first->next->to;
        if (!m_slots[a].head)
            continue;
        // Two dangling ends meeting at i close a slit just like a real triangle does.
        const bool slit = degree(a) == 1 && degree(b) == 1;
        if (!slit && !findEntry(a, b))
            continue;
        holes.push_back({m_slots[i].id, m_slots[a].id, m_slots[b].id});
        removeEdge(i, a);
        removeEdge(i, b);
        removeEdge(a, b);
        found = true;
    }
    return found;
}

void AdjListGraph::setUsed(EdgeNode* entry, bool used, bool reverseToo)
{
    entry->used = used;
    if (!reverseToo)
        return;
    // Marking the twin entry too keeps a search from walking straight back over the edge.
    if (EdgeNode* back = findEntry(entry->to, entry->from))
        back->used = used;
}

// Each unused entry at a start slot begins one search. On success path runs from that entry to the
// one returning to the start, so the start's id comes last. In a triangle of slots 0, 1 and 2,
// going out from 0 to 1 gives 1, 2, 0, and the entry from 0 to 2 is then already used. Loops are
// appended to what holes contains.
void AdjListGraph::findLoops(VisitFn callback, Loops& holes)
{
    (void)callback;
    m_visited.assign(static_cast<std::size_t>(m_vertexCount), 0);
    for (int i = 0; i < m_vertexCount; ++i) {
        for (EdgeNode* e = m_slots[i].head; e; e = e->next)
            e->used = false;
    }
    std::vector<EdgeNode*> path;
    std::vector<int> loopSlots;
    for (int s = 0; s < m_vertexCount; ++s) {
        m_visited[s] = 1;
        loopSlots.clear();
        for (EdgeNode* e = m_slots[s].head; e; e = e->next) {
            if (e->used)
                continue;
            setUsed(e, true, true);
            m_visited[e->to] = 1;
            path.assign(1, e);
            if (!searchLoop(s, e->to, path))
                continue;
            std::vector<uint32_t> loop;
            loop.reserve(path.size());
            for (const EdgeNode* step : path) {
                loop.push_back(m_slots[step->to].id);
                loopSlots.push_back(step->to);
            }
            holes.push_back(std::move(loop));
        }
        // Loop vertices may belong to later loops too; only start slots stay closed.
        for (int slot : loopSlots) {
            if (slot != s)
                m_visited[slot] = 0;
        }
    }
    m_visited.clear();
    m_visited.shrink_to_fit();
}

void AdjListGraph::releaseRemembered(std::vector<EdgeNode*>& remembered)
{
    for (EdgeNode* e : remembered)
        setUsed(e, false, true);
    remembered.clear();
}

// Depth-first search with an explicit stack, so a long boundary does not deepen the call stack.
// path and stack grow and shrink together, and path.back()->to is the slot on top; after a failure
// path is empty.
bool AdjListGraph::searchLoop(int start, int first, std::vector<EdgeNode*>& path)
{
    std::vector<int> stack{first};
    // Entries that led into dead ends only because of slots visited at the time; they
    // may be part of another way round and are freed when this search ends.
    std::vector<EdgeNode*> remembered;
    while (!stack.empty()) {
        bool metVisited = false;
        EdgeNode* advance = nullptr;
        for (EdgeNode* e = m_slots[stack.back()].head; e; e = e->next) {
            if (e->used)
                continue;
            if (e->to == start) {
                setUsed(e, true, true);
                m_visited[start] = 1;
                path.push_back(e);
                releaseRemembered(remembered);
                return true;
            }
            if (!m_visited[e->to]) {
                advance = e;
                break;
            }
            metVisited = true;
        }
        if (advance) {
            setUsed(advance, true, true);
            m_visited[advance->to] = 1;
            path.push_back(advance);
            stack.push_back(advance->to);
            continue;
        }
        // At a dead end the entry itself stays used, so the slot before it picks another way when
        // its list is scanned again from the head. The slot left behind and the reverse entry are
        // opened for other routes.
        stack.pop_back();
        EdgeNode* last = path.back();
        if (metVisited)
            remembered.push_back(last);
        m_visited[last->to] = 0;
        if (EdgeNode* back = findEntry(last->to, last->from))
            back->used = false;
        path.pop_back();
    }
    releaseRemembered(remembered);
    return false;
}

} // namespace cwrepair

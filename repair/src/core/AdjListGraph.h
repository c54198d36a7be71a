#pragma once

#include "core/EdgeNode.h"
#include "core/Vector3.h"
#include "core/VertexNode.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace cwrepair {

// Adjacency-list graph over vertex indices, used to find the boundary loops (holes)
// of the working mesh. Slots are numbered in the order vertices are added; kinds 2
// and 3 are undirected (each edge sits in the lists of both its ends).
class AdjListGraph
{
public:
    typedef void (*VisitFn)(const uint32_t& vertex);
    typedef std::vector<std::vector<uint32_t>> Loops;

    AdjListGraph(int capacity, int kind, const std::vector<Vector3>& positions);
    ~AdjListGraph();
    AdjListGraph(const AdjListGraph&) = delete;
    AdjListGraph& operator=(const AdjListGraph&) = delete;

    // Appends a slot for id unless the graph is full or already has one; returns the
    // slot of id, or -1.
    int addVertex(uint32_t id);
    // Slot of id, or -1.
    int slotOf(uint32_t id) const;
    bool addEdge(uint32_t a, uint32_t b, uint32_t edgeId, int weight);
    bool removeEdge(int slotA, int slotB);

    // Appends three-vertex holes and takes their edges out of the graph.
    bool findTriangleLoops(Loops& holes);
    // Appends every closed loop; each edge ends up in at most one loop.
    void findLoops(VisitFn callback, Loops& holes);
    bool searchLoop(int start, int first, std::vector<EdgeNode*>& path);

    int getVertexCount() const { return m_vertexCount; }
    int getEdgeCount() const { return m_edgeCount; }
    int getCapacity() const { return m_capacity; }
    int getKind() const { return m_kind; }
    const VertexNode& slot(int i) const { return m_slots[i]; }
    // Number of entries in the list of slot i.
    int degree(int i) const;

private:
    bool undirected() const { return m_kind == 2 || m_kind == 3; }
    // First entry of slot from's list leading to slot to (optionally only unused ones).
    EdgeNode* findEntry(int from, int to) const;
    void appendEntry(int from, int to, int weight, uint32_t edgeId);
    void unlinkFirst(int from, int to);
    void setUsed(EdgeNode* entry, bool used, bool reverseToo);
    void releaseRemembered(std::vector<EdgeNode*>& remembered);

    VertexNode* m_slots = nullptr;
    int m_vertexCount = 0;
    int m_edgeCount = 0;
    int m_capacity = 0;
    int m_kind = 2;
    std::vector<unsigned char> m_visited;
    const std::vector<Vector3>& m_positions;
    // Vertex index to slot, so that building a graph of a long boundary stays linear.
    std::unordered_map<uint32_t, int> m_slotOf;
};

} // namespace cwrepair

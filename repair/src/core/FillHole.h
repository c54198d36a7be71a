#pragma once

#include "core/DList.h"
#include "core/HoleEdge.h"
#include "core/Vector3.h"

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

namespace cwrepair {

class Face;
class ModelRepairData;
class Vertex;

// One pass of hole filling by ear cutting: every hole is held as a circular list of
// its boundary edges, and the corner with the smallest score is cut off by a new face
// over its two neighbours until the hole is closed. New faces only join existing hole
// vertices and are linked into the topology at the end of the pass.
class FillHole
{
public:
    // holes: loops of vertex indices; a loop is taken only while every edge of it is
    // still a boundary edge.
    FillHole(ModelRepairData* model, std::vector<std::vector<uint32_t>> holes);
    ~FillHole();
    FillHole(const FillHole&) = delete;
    FillHole& operator=(const FillHole&) = delete;

    // Both return the number of holes closed; the flag has no effect.
    int fillAllHole(bool refine);
    int triangulateHole(bool refine);

    float getAngleForTriangulation(const DList& list, Node* corner, Node* previous, Node* next);
    int addNewFace(Node* corner, Node* previous, Node* next);
    Vector3 getLapacianCoord(const Vertex* vertex) const;

    const std::vector<std::unique_ptr<DList>>& getHoleLists() const { return m_holeLists; }
    const std::vector<Face*>& getNewFaces() const { return m_newFaces; }

private:
    void createHoleEdgeDoubleList(const std::vector<std::vector<uint32_t>>& holes);
    // Cuts one hole down; returns whether it was closed.
    bool cutHole(DList& list);

    std::vector<std::unique_ptr<DList>> m_holeLists;
    ModelRepairData* m_model;
    std::vector<Face*> m_newFaces;
    // Hole corners in a concave region, where the vertex normal and the Laplacian point
    // the same way; found once per pass, before any new face changes either.
    std::unordered_set<uint32_t> m_concave;
};

} // namespace cwrepair

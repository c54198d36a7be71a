#pragma once

#include "GraphTypes.h"
#include "Rectangle.h"
#include "base/AABB.h"
#include "base/Vector2.h"
#include "base/Vector3.h"

#include <vector>

namespace graph
{

// Larger boxes first (squared diagonal), and taller boxes first, then larger.
bool ModelSortSizeFunc(const ModelPtr& a, const ModelPtr& b);
bool ModelSortHighFunc(const ModelPtr& a, const ModelPtr& b);

// Works out where models should stand on the plate so that their footprints keep a gap;
// answers with translations and moves nothing. The plate centre is the origin. Models
// without geometry keep their place and take no room.
class ModelLayout
{
public:
    ModelLayout(float frameWidth, float frameDepth);

    // Writes one translation per model at the model's index; an empty list or an unknown
    // type leaves the output as it was.
    void makeLayout(std::vector<cwmesh::Vector3>& offsets, const ModelPtrs& models, LayoutType type,
                    float spacing) const;
    // One translation that moves the added group to a free place beside the existing models.
    void getOptimalPos(cwmesh::Vector3& offset, const ModelPtrs& existing, const ModelPtrs& added,
                       float spacing) const;

    // --- the free-rectangle toolkit
    static int insertRemainingRectangle(const Rectangle& r, const std::vector<Rectangle>& free);
    static void splitRemainingRectangle(std::vector<Rectangle>& free, std::vector<Rectangle>& out,
                                        const Rectangle& used);
    static void updateRemainingRectangle(std::vector<Rectangle>& free, const std::vector<Rectangle>& added);
    static void removeSmallRectangle(std::vector<Rectangle>& free, const Rectangle& reference,
                                     const Rectangle& boundary, float spacing);
    static void getValidRectangle(std::vector<Rectangle>& valid, std::vector<Rectangle>& edge,
                                  const std::vector<Rectangle>& free, const Rectangle& footprint,
                                  const Rectangle& boundary, float spacing);
    static cwmesh::Vector2 getOptimalPosition(const std::vector<Rectangle>& candidates,
                                              const Rectangle& footprint, const Rectangle& boundary,
                                              float spacing);
    static Rectangle expendRectangle(const Rectangle& r, const cwmesh::Vector3& halfSize,
                                     const cwmesh::Vector2& centre);

    // The plate rectangle, centred on the origin.
    Rectangle plate() const;
    // The footprint lies on the plate within the tolerance.
    bool isOnPlate(const Rectangle& footprint) const;

private:
    void makeDefaultLayout(std::vector<cwmesh::Vector3>& offsets, const ModelPtrs& models,
                           float spacing) const;
    void makeHighCenterLayout(std::vector<cwmesh::Vector3>& offsets, const ModelPtrs& models,
                              float spacing) const;
    // The place for a footprint among placed ones: a free candidate that keeps the gap,
    // else the place beside them or a clear edge candidate that preferEdge favours.
    cwmesh::Vector2 freeSpot(const std::vector<Rectangle>& placed, const Rectangle& boundary,
                             const Rectangle& footprint, float spacing,
                             bool (*preferEdge)(const Rectangle&, const Rectangle&)) const;
    cwmesh::Vector2 besideCandidate(const Rectangle& boundary, const cwmesh::Vector3& size,
                                    float spacing) const;
    cwmesh::Vector2 sideOnPlate(const cwmesh::Vector2& chosen, const Rectangle& boundary,
                                const cwmesh::AABB& group, float spacing) const;

    float m_frameWidth;
    float m_frameDepth;
};

} // namespace graph

#pragma once

#include "GraphTypes.h"
#include "base/AABB.h"
#include "base/Vector2.h"

namespace graph
{

// Checks that models can be printed one after the other without the print head or the
// gantry hitting what is already printed, and gives the order: a nearest-neighbour walk
// from beyond the plate's +X +Y corner, the one model taller than the gantry last.
class ModelSliceSort
{
public:
    enum Result
    {
        Ordered = 0,
        TooClose = 1,
        TooManyTall = 2,
    };

    ModelSliceSort(float spacingX, float spacingY, float heightLimit);

    // models takes the order only on success; space gets the smallest gap between two.
    int sort(ModelPtrs& models, float& space);
    bool calcSpace(float& space) const;
    ModelPtr findHighest(int& count) const;
    // The list must not be empty.
    ModelPtr findNext(cwmesh::Vector2 point) const;
    bool horizontalEnough(const cwmesh::AABB& a, const cwmesh::AABB& b) const;

private:
    ModelPtrs m_models;
    float m_spacingX;
    float m_spacingY;
    float m_heightLimit;
};

} // namespace graph

#pragma once

#include "GraphTypes.h"
#include "PlacementCommand.h"
#include "base/AABB.h"
#include "base/Vector3.h"

namespace graph
{

// Moves a group, supports included, by one offset worked out from the group's box when
// the edit is made: the base of centring the group and setting it down.
class GroupOffsetCommand : public PlacementCommand
{
protected:
    // Which parts of the box go to the plate centre and the plate: the box centre in X
    // and Y, its bottom in Z.
    GroupOffsetCommand(const ModelPtrs& models, bool centre, bool setDown);

    ModelPtrs placedModels() const override { return m_models; }
    void apply() override;

    ModelPtrs m_models;
    cwmesh::Vector3 m_offset;
};

} // namespace graph

#pragma once

#include "PlacementCommand.h"
#include "base/Vector3.h"

namespace graph
{

// Moves models with their supports by one offset. A drag rewrites the offset between an
// undo and the next start.
class MoveCommand : public PlacementCommand
{
public:
    MoveCommand(const ModelPtrs& models, const cwmesh::Vector3& offset);

    ModelPtrs m_models;
    cwmesh::Vector3 m_offset;

protected:
    ModelPtrs placedModels() const override { return m_models; }
    void apply() override;
};

} // namespace graph

#pragma once

#include "PlacementCommand.h"
#include "base/Vector3.h"

namespace graph
{

// Moves a group so that its box is centred over the plate centre.
class PositionCenterCommand : public PlacementCommand
{
public:
    explicit PositionCenterCommand(const ModelPtrs& models);

protected:
    ModelPtrs placedModels() const override { return m_models; }
    void apply() override;

private:
    ModelPtrs m_models;
    cwmesh::Vector3 m_offset;
};

} // namespace graph

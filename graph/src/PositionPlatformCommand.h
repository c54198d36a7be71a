#pragma once

#include "PlacementCommand.h"
#include "base/Vector3.h"

namespace graph
{

// Sets a group down onto the plate.
class PositionPlatformCommand : public PlacementCommand
{
public:
    explicit PositionPlatformCommand(const ModelPtrs& models);

protected:
    ModelPtrs placedModels() const override { return m_models; }
    void apply() override;

private:
    ModelPtrs m_models;
    cwmesh::Vector3 m_offset;
};

} // namespace graph

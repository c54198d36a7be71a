#pragma once

#include "PlacementCommand.h"
#include "base/Vector3.h"

namespace graph
{

// Centres a group over the plate and sets it down onto it.
class PositionCenterAndPlatformCommand : public PlacementCommand
{
public:
    explicit PositionCenterAndPlatformCommand(const ModelPtrs& models);

protected:
    ModelPtrs placedModels() const override { return m_models; }
    void apply() override;

private:
    ModelPtrs m_models;
    cwmesh::Vector3 m_offset;
};

} // namespace graph

#pragma once

#include "PlacementCommand.h"
#include "base/Vector3.h"

namespace graph
{

// Mirrors models along an axis about the centre of their common box.
class MirrorCommand : public PlacementCommand
{
public:
    MirrorCommand(const ModelPtrs& models, AxisType axis);

protected:
    ModelPtrs placedModels() const override { return m_models; }
    void apply() override;

private:
    ModelPtrs m_models;
    cwmesh::Vector3 m_center;
    AxisType m_axis;
};

} // namespace graph

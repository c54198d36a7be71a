#pragma once

#include "PlacementCommand.h"
#include "base/Vector3.h"
#include <memory>

namespace graph
{

// Turns a mesh model onto a face and sets it down onto the plate.
class LevelModelCommand : public PlacementCommand
{
public:
    LevelModelCommand(const std::shared_ptr<MeshModel>& model, const cwmesh::Vector3& axis, float angle);

protected:
    ModelPtrs placedModels() const override;
    void apply() override;

private:
    std::shared_ptr<MeshModel> m_model;
    cwmesh::Vector3 m_axis;
    float m_angle;
    cwmesh::Vector3 m_offset;
    cwmesh::Vector3 m_center;
};

} // namespace graph

#pragma once

#include "PlacementCommand.h"
#include "base/Vector3.h"

#include <memory>

namespace graph
{

// Turns a mesh model so that a clicked face points straight down, then shifts it up or
// down so that the clicked point rests on the plate. Undo puts the placement back exactly.
class ModelOrientationCommand : public PlacementCommand
{
public:
    // The point in world coordinates without the lift of the model's level; the turn is
    // about the centre of the model's box as it stands now.
    ModelOrientationCommand(std::shared_ptr<MeshModel> model, const cwmesh::Vector3& axis, float angle,
                            const cwmesh::Vector3& point);

    void cancel() override;
    const cwmesh::Vector3& offset() const { return m_offset; }

    // The turn that makes a face of the normal point straight down: about n x (0, 0, -1),
    // or about X when the face points up or down already.
    static void faceDownTurn(const cwmesh::Vector3& normal, cwmesh::Vector3& axis, float& angle);

protected:
    ModelPtrs placedModels() const override;
    void apply() override;

private:
    std::shared_ptr<MeshModel> m_model;
    cwmesh::Vector3 m_axis;
    float m_angle;
    cwmesh::Vector3 m_point;
    cwmesh::Vector3 m_offset;
    cwmesh::Vector3 m_center;
};

} // namespace graph

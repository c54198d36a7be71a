#pragma once

#include "PlacementCommand.h"
#include "base/Vector3.h"

namespace graph
{

// Base of the turning edits: the centre of the group's box is the common pivot.
class RotateCommandBase : public PlacementCommand
{
public:
    explicit RotateCommandBase(const ModelPtrs& models);

    virtual void update();
    virtual void rotate(ModelPtr model, const cwmesh::Vector3& axis, float angle);

protected:
    ModelPtrs placedModels() const override { return m_models; }

    ModelPtrs m_models;
    cwmesh::Vector3 m_center;
};

} // namespace graph

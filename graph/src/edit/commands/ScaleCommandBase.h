#pragma once

#include "PlacementCommand.h"
#include "base/Vector3.h"

namespace graph
{

// Base of the scaling edits: the middle of the bottom of the group's box stays where it
// is, so the group keeps standing where it stood.
class ScaleCommandBase : public PlacementCommand
{
public:
    explicit ScaleCommandBase(const ModelPtrs& models);

    virtual void update();
    virtual void scale(ModelPtr model, const cwmesh::Vector3& factors);
    virtual void setScale(ModelPtr model, const cwmesh::Vector3& factors);

protected:
    ModelPtrs placedModels() const override { return m_models; }

    cwmesh::Vector3 m_anchor;
    cwmesh::Vector3 m_size;
    ModelPtrs m_models;
};

} // namespace graph

#pragma once

#include "PlacementCommand.h"
#include "base/Vector3.h"
#include <vector>

namespace graph
{

// Takes back every move of the models; what the data came with stays.
class PositionResetCommand : public PlacementCommand
{
public:
    explicit PositionResetCommand(const ModelPtrs& models);

protected:
    ModelPtrs placedModels() const override { return m_models; }
    void apply() override;

private:
    ModelPtrs m_models;
    std::vector<cwmesh::Vector3> m_translations;
};

} // namespace graph

#pragma once

#include "GraphTypes.h"
#include "PlacementCommand.h"
#include "base/Vector3.h"

#include <vector>

namespace graph
{

// Arranges models on the plate: the offsets are worked out once, when the command is
// made, and every redo repeats them.
class ModelLayoutCommand : public PlacementCommand
{
public:
    ModelLayoutCommand(const ModelPtrs& models, float frameWidth, float frameDepth, LayoutType type,
                       float spacing);

    const std::vector<cwmesh::Vector3>& offsets() const { return m_offsets; }
    const ModelPtrs& models() const { return m_models; }

protected:
    ModelPtrs placedModels() const override { return m_models; }
    // Nothing without one offset per model (an unknown layout type gives none).
    void apply() override;

private:
    std::int32_t m_type;
    std::vector<cwmesh::Vector3> m_offsets;
    ModelPtrs m_models;
};

} // namespace graph

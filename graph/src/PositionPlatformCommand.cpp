/*
 * Measures the group's common box once and moves each model by the same height: a lowest z of 3
 * gives an offset of -3.
 */
#include "PositionPlatformCommand.h"

#include "Model.h"

namespace graph
{

PositionPlatformCommand::PositionPlatformCommand(const ModelPtrs& models) : m_models(models)
{
    const cwmesh::AABB box = editGroupBox(m_models);
    if (isValidBox(box))
        m_offset = cwmesh::Vector3(0.0f, 0.0f, -box.min.z);
    takePlacements();
}

void PositionPlatformCommand::apply()
{
    for (const ModelPtr& model : m_models)
        model->translate(m_offset, true);
}

} // namespace graph

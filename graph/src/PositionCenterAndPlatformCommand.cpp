/*
 * Takes one offset from the group's common box at construction and moves each model by it,
 * supports included, so the models keep their places relative to each other.
 */
#include "PositionCenterAndPlatformCommand.h"

#include "Model.h"

namespace graph
{

PositionCenterAndPlatformCommand::PositionCenterAndPlatformCommand(const ModelPtrs& models) : m_models(models)
{
    const cwmesh::AABB box = editGroupBox(m_models);
    if (isValidBox(box))
        m_offset = cwmesh::Vector3(-box.getCenter().x, -box.getCenter().y, -box.min.z);
    takePlacements();
}

void PositionCenterAndPlatformCommand::apply()
{
    for (const ModelPtr& model : m_models)
        model->translate(m_offset, true);
}

} // namespace graph

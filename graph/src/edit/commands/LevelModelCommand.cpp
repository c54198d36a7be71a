/*
 * Rotates one mesh model about a centre fixed at construction, then shifts it vertically until the
 * bottom of its box is at z 0.
 */
#include "LevelModelCommand.h"

#include "MeshModel.h"
#include <cmath>

namespace graph
{

LevelModelCommand::LevelModelCommand(const std::shared_ptr<MeshModel>& model, const cwmesh::Vector3& axis,
                                     float angle)
    : m_model(model), m_axis(axis), m_angle(angle)
{
    requireModel(m_model != nullptr, "LevelModelCommand");
    const cwmesh::AABB box = m_model->allAABB();
    // Kept from before any turn, so each redo rotates about the same point.
    m_center = isValidBox(box) ? box.getCenter() : cwmesh::Vector3::zero;
    takePlacements();
}

ModelPtrs LevelModelCommand::placedModels() const
{
    return m_model ? ModelPtrs{m_model} : ModelPtrs{};
}

void LevelModelCommand::apply()
{
    if (!m_model)
        return;
    // No turn without a direction; the model is still set down.
    if (std::isfinite(m_angle) && isFinite(m_axis) && m_axis.length() > 0.001f)
        m_model->rotate(m_axis, m_angle, RP_POINT, m_center);
    // Measured again because the turn changes the lowest point: a bottom at z -3 now gives a lift
    // of 3.
    const cwmesh::AABB box = m_model->allAABB();
    m_offset = isValidBox(box) ? cwmesh::Vector3(0.0f, 0.0f, -box.min.z) : cwmesh::Vector3::zero;
    m_model->translate(m_offset, true);
}

} // namespace graph

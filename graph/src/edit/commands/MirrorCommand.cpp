/*
 * Mirrors each model about one shared centre, found once at construction, so the group flips as a
 * whole instead of each model in place.
 */
#include "MirrorCommand.h"

#include "Model.h"

namespace graph
{

MirrorCommand::MirrorCommand(const ModelPtrs& models, AxisType axis) : m_models(models), m_axis(axis)
{
    const cwmesh::AABB box = editGroupBox(m_models);
    m_center = isValidBox(box) ? box.getCenter() : cwmesh::Vector3::zero;
    takePlacements();
}

void MirrorCommand::apply()
{
    for (const ModelPtr& model : m_models)
        model->mirror(m_axis, m_center);
}

} // namespace graph

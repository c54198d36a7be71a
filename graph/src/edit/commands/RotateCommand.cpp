#include "RotateCommand.h"

#include "Model.h"
#include <cmath>

namespace graph
{

RotateCommand::RotateCommand(const ModelPtrs& models, const cwmesh::Vector3& axis, float angle)
    : RotateCommandBase(models), m_axis(axis), m_angle(angle)
{
}

void RotateCommand::apply()
{
    // A turn about no direction has no meaning; it would fill the placement with NaN.
    if (!std::isfinite(m_angle) || !isFinite(m_axis) || m_axis.length() <= 0.001f)
        return;
    if (m_models.size() == 1)
    {
        m_models.front()->rotate(m_axis, m_angle, RP_MODEL_CENTER, cwmesh::Vector3::zero);
        return;
    }
    for (const ModelPtr& model : m_models)
        rotate(model, m_axis, m_angle);
}

} // namespace graph

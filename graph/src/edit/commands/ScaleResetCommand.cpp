/*
 * Sets each model's scale to one on all axes, noting the factor it had before.
 */
#include "ScaleResetCommand.h"

#include "Model.h"

namespace graph
{

ScaleResetCommand::ScaleResetCommand(const ModelPtrs& models)
    : ScaleCommandBase(models), m_scales(models.size())
{
}

void ScaleResetCommand::apply()
{
    for (std::size_t i = 0; i < m_models.size(); ++i)
    {
        m_scales[i] = m_models[i]->scaleFactor();
        // The base's setScale keeps the group's anchor as the fixed point.
        setScale(m_models[i], cwmesh::Vector3(1.0f, 1.0f, 1.0f));
    }
}

} // namespace graph

/*
 * Scales each model about the group's shared anchor, or leaves them all as they are when a factor
 * is unusable.
 */
#include "ScaleCommand.h"

#include "Model.h"

namespace graph
{

ScaleCommand::ScaleCommand(const ModelPtrs& models, const cwmesh::Vector3& factors)
    : ScaleCommandBase(models), m_factors(factors)
{
}

void ScaleCommand::apply()
{
    // One bad axis refuses the whole edit: (2, 0, 1) changes nothing.
    if (!isFinite(m_factors) || m_factors.x == 0.0f || m_factors.y == 0.0f || m_factors.z == 0.0f)
        return;
    for (const ModelPtr& model : m_models)
        scale(model, m_factors);
}

} // namespace graph

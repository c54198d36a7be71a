/*
 * Sets the rotation of each model to identity, noting the one it had just before.
 */
#include "RotationResetCommand.h"

#include "Model.h"

namespace graph
{

RotationResetCommand::RotationResetCommand(const ModelPtrs& models)
    : RotateCommandBase(models), m_rotations(models.size())
{
}

void RotationResetCommand::apply()
{
    // Both lists have the same length, so one index serves both.
    for (std::size_t i = 0; i < m_models.size(); ++i)
    {
        m_rotations[i] = m_models[i]->rotation();
        m_models[i]->setRotation(cwmesh::Matrix3::identity);
    }
}

} // namespace graph

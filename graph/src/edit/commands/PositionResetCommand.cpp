/*
 * Sets each translation to zero instead of subtracting past moves; undo relies on the placements
 * saved by the base class.
 */
#include "PositionResetCommand.h"

#include "Model.h"

namespace graph
{

PositionResetCommand::PositionResetCommand(const ModelPtrs& models) : m_models(models)
{
    for (const ModelPtr& model : m_models)
        m_translations.push_back(model->translation());
    takePlacements();
}

void PositionResetCommand::apply()
{
    for (const ModelPtr& model : m_models)
        model->setTranslation(cwmesh::Vector3::zero, true);
}

} // namespace graph

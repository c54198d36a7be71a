/*
 * Translates its models by one shared offset, read anew at each start.
 */
#include "MoveCommand.h"

#include "Model.h"

namespace graph
{

MoveCommand::MoveCommand(const ModelPtrs& models, const cwmesh::Vector3& offset)
    : m_models(models), m_offset(offset)
{
    takePlacements();
}

void MoveCommand::apply()
{
    // An infinite or NaN component cancels the whole move, not just that axis.
    if (!isFinite(m_offset))
        return;
    for (const ModelPtr& model : m_models)
        model->translate(m_offset, true);
}

} // namespace graph

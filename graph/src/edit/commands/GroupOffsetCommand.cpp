/*
 * Works out one translation from the group's common box and applies it to each model, which keeps
 * their relative positions.
 */
#include "GroupOffsetCommand.h"

#include "Model.h"

namespace graph
{

GroupOffsetCommand::GroupOffsetCommand(const ModelPtrs& models, bool centre, bool setDown) : m_models(models)
{
    const cwmesh::AABB box = editGroupBox(m_models);
    if (isValidBox(box))
    {
        const cwmesh::Vector3 c = box.getCenter();
        // With both flags set, a box centred at (10, 5) with its bottom at z 2 gives (-10, -5,
        // -2).
        m_offset = cwmesh::Vector3(centre ? -c.x : 0.0f, centre ? -c.y : 0.0f, setDown ? -box.min.z : 0.0f);
    }
    takePlacements();
}

void GroupOffsetCommand::apply()
{
    for (const ModelPtr& model : m_models)
        model->translate(m_offset, true);
}

} // namespace graph

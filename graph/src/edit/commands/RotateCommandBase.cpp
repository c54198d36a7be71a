/*
 * Works out one pivot for a group of models and turns single models about it, so that the group
 * turns as a whole.
 */
#include "RotateCommandBase.h"

#include "Model.h"

namespace graph
{

RotateCommandBase::RotateCommandBase(const ModelPtrs& models) : m_models(models)
{
    RotateCommandBase::update();
    takePlacements();
}

void RotateCommandBase::update()
{
    const cwmesh::AABB box = editGroupBox(m_models);
    // Without a valid box the pivot falls back to the origin.
    m_center = isValidBox(box) ? box.getCenter() : cwmesh::Vector3::zero;
}

void RotateCommandBase::rotate(ModelPtr model, const cwmesh::Vector3& axis, float angle)
{
    requireModel(model != nullptr, "rotate");
    model->rotate(axis, angle, RP_POINT, m_center);
}

} // namespace graph

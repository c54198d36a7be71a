/*
 * Measures the group's box once at construction and scales single models about the anchor taken
 * from it.
 */
#include "ScaleCommandBase.h"

#include "Model.h"

namespace graph
{

ScaleCommandBase::ScaleCommandBase(const ModelPtrs& models) : m_models(models)
{
    ScaleCommandBase::update();
    takePlacements();
}

void ScaleCommandBase::update()
{
    const cwmesh::AABB box = editGroupBox(m_models);
    // Without a valid box, anchor and size are zeroed rather than left unset.
    if (!isValidBox(box))
    {
        m_anchor = cwmesh::Vector3::zero;
        m_size = cwmesh::Vector3::zero;
        return;
    }
    const cwmesh::Vector3 c = box.getCenter();
    // A box from (0, 0, 5) to (10, 20, 15) gives the anchor (5, 10, 5) and the size (10, 20, 10).
    m_anchor = cwmesh::Vector3(c.x, c.y, box.min.z);
    m_size = box.getSize();
}

void ScaleCommandBase::scale(ModelPtr model, const cwmesh::Vector3& factors)
{
    requireModel(model != nullptr, "scale");
    model->scale(factors, SP_POINT, m_anchor);
}

void ScaleCommandBase::setScale(ModelPtr model, const cwmesh::Vector3& factors)
{
    requireModel(model != nullptr, "setScale");
    model->setScale(factors, SP_POINT, m_anchor);
}

} // namespace graph

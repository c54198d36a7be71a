#pragma once

#include "GraphTypes.h"
#include "base/AABB.h"

#include <memory>

namespace graph
{

// The one selection: picked models and supports, the object under the mouse and the
// pick mode. Marks what it holds through the objects' status bits.
class PickContainer
{
public:
    void addModel(ModelPtr model);
    void removeModel(ModelPtr model);
    bool clearModel();
    const cwmesh::AABB& getModelAABB() const;
    void setHoverObject(std::shared_ptr<Object> object);
    void addSupport(std::shared_ptr<Support> support);
    void removeSupport(std::shared_ptr<Support> support);
    void removeModelSupport(const ModelPtr& model);
    void removeModelSupport(Model* model);
    bool clearSupport();
    // Empties the selection without touching status bits: the document is being discarded.
    void reset();

    const ModelPtrs& getModels() const { return m_pickedModels; }
    const SupportPtrs& getSupports() const { return m_pickedSupports; }
    const std::shared_ptr<Object>& getHoverObject() const { return m_hoverObject; }
    PickMode getPickMode() const { return m_pickMode; }
    void setPickMode(PickMode mode) { m_pickMode = mode; }

private:
    PickMode m_pickMode = PM_REPLACE;
    // Never cleared: once the selection changed the box follows the models as they move.
    bool m_modelChanged = false;
    mutable cwmesh::AABB m_modelAABB;
    std::shared_ptr<Object> m_hoverObject;
    ModelPtrs m_pickedModels;
    SupportPtrs m_pickedSupports;
};

} // namespace graph

/*
 * Keeps the picked models, the picked supports and the hovered object, and mirrors membership in
 * the RS_PICKED and RS_HOVER status bits, so a list and its bits must change together. Both kinds
 * of pick go through one shared rule steered by the pick mode, and both kinds of clearing through
 * another. Changes to the picked models also raise the flag that makes the bounding box be
 * computed again on request.
 */
#include "PickContainer.h"

#include "Model.h"
#include "PublicFunc.h"
#include "Support.h"

#include <algorithm>

namespace graph
{

namespace
{

// Compares addresses, so a raw pointer can be looked up without making a shared pointer from it.
template <typename T>
typename std::vector<std::shared_ptr<T>>::iterator findPtr(std::vector<std::shared_ptr<T>>& list, const T* item)
{
    return std::find_if(list.begin(), list.end(), [item](const auto& p) { return p.get() == item; });
}

// Shared rule of addModel and addSupport for an object not yet in the list, or already in it.
template <typename T>
void pickInto(std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& item, PickMode mode)
{
    auto it = findPtr(list, item.get());
    if (it == list.end())
    {
        list.push_back(item);
        item->setStatus(RS_PICKED);
    }
    else if (mode == PM_TOGGLE)
    {
        item->unsetStatus(RS_PICKED);
        list.erase(it);
    }
}

template <typename T>
bool unpickAll(std::vector<std::shared_ptr<T>>& list)
{
    for (const auto& item : list)
        item->unsetStatus(RS_PICKED);
    // Noted before the list is emptied, so that callers learn whether anything was unpicked.
    const bool held = !list.empty();
    list.clear();
    return held;
}

} // namespace

void PickContainer::addModel(ModelPtr model)
{
    if (!model)
        return;
    // In replace mode a model that is already picked leaves the whole selection as it is; only a
    // new one drops the others first.
    if (m_pickMode == PM_REPLACE && findPtr(m_pickedModels, model.get()) == m_pickedModels.end())
        clearModel();
    pickInto(m_pickedModels, model, m_pickMode);
    m_modelChanged = true;
}

void PickContainer::removeModel(ModelPtr model)
{
    if (!model)
        return;
    auto it = findPtr(m_pickedModels, model.get());
    if (it != m_pickedModels.end())
    {
        // The by-value parameter keeps the model alive after this erase, so its bit can still be
        // cleared.
        m_pickedModels.erase(it);
        model->unsetStatus(RS_PICKED);
    }
    m_modelChanged = true;
}

bool PickContainer::clearModel()
{
    if (!unpickAll(m_pickedModels))
        return false;
    m_modelChanged = true;
    return true;
}

const cwmesh::AABB& PickContainer::getModelAABB() const
{
    if (m_modelChanged)
        m_modelAABB = PublicFunc::getModelAABB(m_pickedModels, true);
    return m_modelAABB;
}

void PickContainer::setHoverObject(std::shared_ptr<Object> object)
{
    if (object == m_hoverObject)
        return;
    // The old object loses its mark before the new one gains it, and either may be null.
    if (m_hoverObject)
        m_hoverObject->unsetStatus(RS_HOVER);
    m_hoverObject = std::move(object);
    if (m_hoverObject)
        m_hoverObject->setStatus(RS_HOVER);
}

void PickContainer::addSupport(std::shared_ptr<Support> support)
{
    if (!support)
        return;
    // A new support pick replaces the picked models, not the picked supports.
    if (m_pickMode == PM_REPLACE && findPtr(m_pickedSupports, support.get()) == m_pickedSupports.end())
        clearModel();
    pickInto(m_pickedSupports, support, m_pickMode);
}

void PickContainer::removeSupport(std::shared_ptr<Support> support)
{
    if (!support)
        return;
    auto it = findPtr(m_pickedSupports, support.get());
    if (it == m_pickedSupports.end())
        return;
    m_pickedSupports.erase(it);
    support->unsetStatus(RS_PICKED);
}

void PickContainer::removeModelSupport(const ModelPtr& model)
{
    removeModelSupport(model.get());
}

void PickContainer::removeModelSupport(Model* model)
{
    if (!model)
        return;
    for (auto it = m_pickedSupports.begin(); it != m_pickedSupports.end();)
    {
        if ((*it)->getParentModel().get() == model)
        {
            (*it)->unsetStatus(RS_PICKED);
            // Erasing moves the later supports down, so the loop goes on from the returned
            // iterator and steps forward only when nothing was erased.
            it = m_pickedSupports.erase(it);
        }
        else
        {
            ++it;
        }
    }
}

bool PickContainer::clearSupport()
{
    return unpickAll(m_pickedSupports);
}

void PickContainer::reset()
{
    m_modelChanged = true;
    m_pickedModels.clear();
    m_pickedSupports.clear();
    m_hoverObject.reset();
}

} // namespace graph

/*
 * Holds the state that support editing compares against and falls back on. At the start of an
 * editing the supports and model heights are captured; additions and removals reported afterwards
 * are reduced to the net difference, which stays readable until it is cleared. The unattached
 * supports, the settings and the prime tower values are independent of that cycle, and clearing
 * the captured supports leaves them alone.
 */
#include "SupportCache.h"

#include "Model.h"
#include "PrimeTower.h"
#include "Scene.h"
#include "Singleton.h"
#include "Support.h"

#include <algorithm>

namespace graph
{

namespace
{

// Removes the first match only, and does nothing if the support is absent.
void eraseOne(SupportPtrs& list, const std::shared_ptr<Support>& support)
{
    auto it = std::find(list.begin(), list.end(), support);
    if (it != list.end())
        list.erase(it);
}

} // namespace

// Appends to the support lists, so the previous editing must be cleared first; only the heights
// are reset here.
void SupportCache::initCachedSupport()
{
    const ModelPtrs models = Singleton<Scene>::instance()->getModel(true);
    for (const ModelPtr& model : models)
    {
        for (const auto& support : model->supports())
        {
            m_cached.push_back(support);
            m_cachedTree.push_back(support);
            const SupportPtrs below = support->nestChildren();
            m_cachedTree.insert(m_cachedTree.end(), below.begin(), below.end());
        }
    }
    m_modelZ.clear();
    for (const ModelPtr& model : models)
        m_modelZ.add(model, model->aabb().min.z);
}

void SupportCache::clearCachedSupport()
{
    m_cached.clear();
    m_cachedTree.clear();
    m_added.clear();
    m_removed.clear();
    m_modelZ.clear();
}

bool SupportCache::supportInCached(const std::shared_ptr<Support>& support, const SupportPtrs& list)
{
    // The check of s lets the list contain null entries.
    return std::any_of(list.begin(), list.end(),
                       [&](const auto& s) { return s == support || (s && s->hasChild(support)); });
}

bool SupportCache::isCachedSupport(const std::shared_ptr<Support>& support) const
{
    return support && std::find(m_cachedTree.begin(), m_cachedTree.end(), support) != m_cachedTree.end();
}

// Keeps the net change: an old support that returns only leaves the removed list, while a new one
// is listed as added. Report each change once, since a repeat adds a second entry.
void SupportCache::addCachedSupport(const SupportPtrs& supports)
{
    for (const auto& support : supports)
    {
        if (!isCachedSupport(support))
            m_added.push_back(support);
        eraseOne(m_removed, support);
    }
}

// The mirror of adding: a support both added and removed during the editing ends up in neither
// list.
void SupportCache::removeCachedSupport(const SupportPtrs& supports)
{
    for (const auto& support : supports)
    {
        if (isCachedSupport(support))
            m_removed.push_back(support);
        eraseOne(m_added, support);
    }
}

void SupportCache::getCachedSupport(SupportPtrs& added, SupportPtrs& removed) const
{
    // Both outputs are overwritten with copies, so later changes do not reach the caller's lists.
    added = m_added;
    removed = m_removed;
}

void SupportCache::addUnattachedSupport(const std::shared_ptr<Support>& support)
{
    // Refusing duplicates is what makes erasing a single entry enough on removal.
    if (std::find(m_unattached.begin(), m_unattached.end(), support) == m_unattached.end())
        m_unattached.push_back(support);
}

void SupportCache::removeUnattachedSupport(const std::shared_ptr<Support>& support)
{
    eraseOne(m_unattached, support);
}

void SupportCache::clearUnattachedSupport()
{
    m_unattached.clear();
}

// Asking can itself attach a support to its child's model. Those found stay in the unattached list
// until the caller removes them.
SupportPtrs SupportCache::getAttachedSupport() const
{
    SupportPtrs out;
    for (const auto& support : m_unattached)
        if (isSupportAttached(support))
            out.push_back(support);
    return out;
}

bool SupportCache::isSupportAttached(std::shared_ptr<Support> support)
{
    if (!support)
        return false;
    if (support->getParentModel())
        return true;
    // Looks at direct children only and takes the first that has a model; deeper levels are not
    // searched.
    for (const auto& child : support->children())
    {
        if (ModelPtr model = child->getParentModel())
        {
            support->setParentModel(model, false);
            return true;
        }
    }
    return false;
}

void SupportCache::setSupportParam(const support::SupportParam& param)
{
    // The caller may pass the working record itself, which the first assignment overwrites.
    const support::SupportParam next = param;
    // With working W, current C and new N, the result is working C and current N. Passing W itself
    // without the copy would leave C in both.
    m_working = m_current;
    m_current = next;
}

void SupportCache::setPrimeTowerCached(const std::shared_ptr<PrimeTower>& tower)
{
    // Without a tower the values captured last are kept.
    if (!tower)
        return;
    // Plain values are stored instead of the pointer, so later edits of the tower do not alter
    // them.
    m_towerPosition = tower->position();
    m_towerSize = tower->size();
    m_towerThickness = tower->thickness();
    m_towerVisible = tower->isVisible();
}

// Before any tower was captured this yields size 1, thickness 0.1 and not visible.
void SupportCache::primeTowerCached(cwmesh::Vector2& position, float& size, float& thickness, bool& visible) const
{
    position = m_towerPosition;
    size = m_towerSize;
    thickness = m_towerThickness;
    visible = m_towerVisible;
}

} // namespace graph

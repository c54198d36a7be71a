#pragma once

#include "GraphTypes.h"
#include "ModelValues.h"
#include "SupportParam.h"
#include "base/Vector2.h"

#include <memory>
#include <vector>

namespace graph
{

class PrimeTower;

// What support editing keeps beyond single edits: the supports as they were when the
// editing began and what was added and removed since, the supports that stand on no
// model, the settings in use, the model heights at the start, and the prime tower as it
// was when its editing began. Nothing here watches the document: callers keep it current.
class SupportCache
{
public:
    void initCachedSupport();
    void clearCachedSupport();
    void addCachedSupport(const SupportPtrs& supports);
    void removeCachedSupport(const SupportPtrs& supports);
    void getCachedSupport(SupportPtrs& added, SupportPtrs& removed) const;
    // Whether the support is in the list or hangs below one of its members.
    static bool supportInCached(const std::shared_ptr<Support>& support, const SupportPtrs& list);
    // Whether the support was in the document, at any depth, when the editing began. Asked of
    // that moment, not of today's links: a branch added to an old support and taken away
    // again is not an old support, nor is an old branch moved away a new one.
    bool isCachedSupport(const std::shared_ptr<Support>& support) const;

    void addUnattachedSupport(const std::shared_ptr<Support>& support);
    void removeUnattachedSupport(const std::shared_ptr<Support>& support);
    void clearUnattachedSupport();
    const SupportPtrs& unattachedSupports() const { return m_unattached; }
    SupportPtrs getAttachedSupport() const;
    // A support without a model borrows the model of its first child that has one.
    static bool isSupportAttached(std::shared_ptr<Support> support);

    // The current settings become the working ones and the given record the current one.
    void setSupportParam(const support::SupportParam& param);
    const support::SupportParam& supportParam() const { return m_current; }
    const support::SupportParam& workingSupportParam() const { return m_working; }
    void setWorkingSupportParam(const support::SupportParam& param) { m_working = param; }
    // The lowest z of each model of the top level when the editing began, in level order.
    std::vector<float> getSupportModelZCached() const { return m_modelZ.values(); }
    // The lowest z the model had when the editing began; false for a model not there then.
    bool getSupportModelZCached(const ModelPtr& model, float& z) const { return m_modelZ.find(model, z); }

    void setPrimeTowerCached(const std::shared_ptr<PrimeTower>& tower);
    void primeTowerCached(cwmesh::Vector2& position, float& size, float& thickness, bool& visible) const;

private:
    support::SupportParam m_working;
    support::SupportParam m_current;
    SupportPtrs m_cached;
    // m_cached and every support below them.
    SupportPtrs m_cachedTree;
    SupportPtrs m_added;
    SupportPtrs m_removed;
    SupportPtrs m_unattached;
    ModelValues m_modelZ;
    cwmesh::Vector2 m_towerPosition;
    float m_towerSize = 1.0f;
    float m_towerThickness = 0.1f;
    bool m_towerVisible = false;
};

} // namespace graph

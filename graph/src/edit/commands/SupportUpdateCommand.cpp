/*
 * Records model heights and both sets of settings at construction, then switches the document
 * between the two states. In both directions the models are moved first, before supports are
 * attached or detached.
 */
#include "SupportUpdateCommand.h"

#include "Model.h"
#include "Scene.h"
#include "Singleton.h"
#include "SupportCache.h"
#include "SupportLinks.h"

namespace graph
{

namespace
{

void liftModel(const ModelPtr& model, float dz)
{
    model->translate({0.0f, 0.0f, dz}, false);
}

} // namespace

SupportUpdateCommand::SupportUpdateCommand(const SupportPtrs& added, const SupportPtrs& removed)
    : m_addedSupports(added), m_removedSupports(removed)
{
    const SupportCache* cache = Singleton<SupportCache>::instance();
    m_newParam = cache->supportParam();
    m_oldParam = cache->workingSupportParam();
    for (const ModelPtr& model : Singleton<Scene>::instance()->getModel(true))
    {
        // A model whose lowest z was 0 at the start and is 5 now gets height 5 and offset 5.
        const float z = model->aabb().min.z;
        m_modelZ.add(model, z);
        // A model added during the stay has no height from its start and did not move.
        float start = z;
        cache->getSupportModelZCached(model, start);
        m_modelZOffsets.add(model, z - start);
    }
}

void SupportUpdateCommand::start()
{
    // The shift is measured from the present height, so a model already at its recorded height
    // moves by 0 and running this again does not lift it twice.
    m_modelZ.forEachOnTopLevel([](const ModelPtr& model, float z) { liftModel(model, z - model->aabb().min.z); });
    for (const auto& support : m_addedSupports)
        attachSupport(support);
    for (const auto& support : m_removedSupports)
        detachSupport(support);
    if (!m_addedSupports.empty())
        Singleton<SupportCache>::instance()->setSupportParam(m_newParam);
}

void SupportUpdateCommand::cancel()
{
    // Unlike start(), this is a relative move, so it fits only a model standing at its recorded
    // end height.
    m_modelZOffsets.forEachOnTopLevel([](const ModelPtr& model, float offset) { liftModel(model, -offset); });
    for (const auto& support : m_addedSupports)
        detachSupport(support);
    for (const auto& support : m_removedSupports)
        attachSupport(support);
    if (!m_removedSupports.empty())
        Singleton<SupportCache>::instance()->setSupportParam(m_oldParam);
}

} // namespace graph

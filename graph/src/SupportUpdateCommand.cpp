/*
 * Records a finished stay in support editing and can replay or revert it. The constructor reads
 * the settings and model heights while the cache still holds them; start() and cancel() then work
 * from those copies and the scene's current model list. Models are matched by their position in
 * that list, so its order must be the same at construction and at later calls.
 */
#include "SupportUpdateCommand.h"

#include "Model.h"
#include "Scene.h"
#include "Singleton.h"
#include "Support.h"
#include "SupportCache.h"

namespace graph
{

namespace
{

// A support lives under its parent support when it has one, else in its model's list.
void attach(const std::shared_ptr<Support>& support)
{
    if (const auto parent = support->getParentSupport())
        parent->addChild(support);
    else if (const auto model = support->getParentModel())
        model->addSupport(support);
}

void detach(const std::shared_ptr<Support>& support)
{
    if (const auto parent = support->getParentSupport())
        parent->removeChild(support);
    else if (const auto model = support->getParentModel())
        model->removeSupport(support);
}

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
    const std::vector<float>& cachedZ = cache->getSupportModelZCached();
    const ModelPtrs models = Singleton<Scene>::instance()->getModel(true);
    for (std::size_t i = 0; i < models.size(); ++i)
    {
        const float z = models[i]->aabb().min.z;
        m_modelZ.push_back(z);
        // A model added during the stay has no height from its start and did not move.
        m_modelZOffsets.push_back(i < cachedZ.size() ? z - cachedZ[i] : 0.0f);
    }
}

// Lifts to an absolute height: a model whose bottom is recorded at 5 and now lies at 2 rises by 3,
// and one already there moves by 0. Running it right after the edit therefore shifts no model.
void SupportUpdateCommand::start()
{
    const ModelPtrs models = Singleton<Scene>::instance()->getModel(true);
    for (std::size_t i = 0; i < models.size() && i < m_modelZ.size(); ++i)
        liftModel(models[i], m_modelZ[i] - models[i]->aabb().min.z);
    for (const auto& support : m_addedSupports)
        attach(support);
    for (const auto& support : m_removedSupports)
        detach(support);
    if (!m_addedSupports.empty())
        Singleton<SupportCache>::instance()->setSupportParam(m_newParam);
}

// Lifts by a difference instead: a bottom that went from 2 to 5 has the offset 3 and is moved by
// -3. This fits only the state start() leaves, so two cancels in a row would move the models
// twice.
void SupportUpdateCommand::cancel()
{
    const ModelPtrs models = Singleton<Scene>::instance()->getModel(true);
    for (std::size_t i = 0; i < models.size() && i < m_modelZOffsets.size(); ++i)
        liftModel(models[i], -m_modelZOffsets[i]);
    for (const auto& support : m_addedSupports)
        detach(support);
    for (const auto& support : m_removedSupports)
        attach(support);
    if (!m_removedSupports.empty())
        Singleton<SupportCache>::instance()->setSupportParam(m_oldParam);
}

} // namespace graph

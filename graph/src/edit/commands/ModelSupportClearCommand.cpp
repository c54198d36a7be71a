/*
 * Clears supports from the models and the support cache together, and rebuilds both on undo from
 * lists saved at construction. The two sides must change in step, since the cache holds the
 * models' supports as well.
 */
#include "ModelSupportClearCommand.h"

#include "Model.h"
#include "Singleton.h"
#include "SupportCache.h"

namespace graph
{

ModelSupportClearCommand::ModelSupportClearCommand(const ModelPtrs& models) : m_models(models)
{
    const SupportCache* cache = Singleton<SupportCache>::instance();
    m_supportParam = cache->workingSupportParam();
    m_modelSupports.reserve(models.size());
    // A null model still gets an empty list, so that index i means the same model in both vectors.
    for (const ModelPtr& model : models)
        m_modelSupports.push_back(model ? model->supports() : SupportPtrs());
    m_unattachedSupports = cache->unattachedSupports();
}

void ModelSupportClearCommand::start()
{
    SupportCache* cache = Singleton<SupportCache>::instance();
    for (std::size_t i = 0; i < m_models.size(); ++i)
    {
        // Uses the saved list, which stays filled after clearSupport and is what cancel adds back.
        cache->removeCachedSupport(m_modelSupports[i]);
        if (m_models[i])
            m_models[i]->clearSupport();
    }
    cache->clearUnattachedSupport();
}

void ModelSupportClearCommand::cancel()
{
    SupportCache* cache = Singleton<SupportCache>::instance();
    for (std::size_t i = 0; i < m_models.size(); ++i)
    {
        cache->addCachedSupport(m_modelSupports[i]);
        for (const auto& support : m_modelSupports[i])
            if (m_models[i])
                m_models[i]->addSupport(support);
    }
    for (const auto& support : m_unattachedSupports)
        cache->addUnattachedSupport(support);
    // Set after the supports are back, so that these settings are the ones that remain.
    cache->setWorkingSupportParam(m_supportParam);
}

} // namespace graph

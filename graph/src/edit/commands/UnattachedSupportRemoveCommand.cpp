#include "UnattachedSupportRemoveCommand.h"

#include "Singleton.h"
#include "Support.h"
#include "SupportCache.h"

#include <algorithm>

namespace graph
{

UnattachedSupportRemoveCommand::UnattachedSupportRemoveCommand(const SupportPtrs& supports)
    : m_supports(supports)
{
}

void UnattachedSupportRemoveCommand::start()
{
    SupportCache* cache = Singleton<SupportCache>::instance();
    // The undo gives back to the cache's lists only what this takes from them: a support that
    // never was on them would otherwise come back as one added during the editing.
    SupportPtrs added, removed;
    cache->getCachedSupport(added, removed);
    m_listed.clear();
    for (const auto& support : m_supports)
        if (cache->isCachedSupport(support) || std::find(added.begin(), added.end(), support) != added.end())
            m_listed.push_back(support);
    cache->removeCachedSupport(m_supports);
    for (const auto& support : m_supports)
    {
        if (const auto parent = support->getParentSupport())
            parent->removeChild(support);
        else
            cache->removeUnattachedSupport(support);
    }
}

void UnattachedSupportRemoveCommand::cancel()
{
    SupportCache* cache = Singleton<SupportCache>::instance();
    cache->addCachedSupport(m_listed);
    for (const auto& support : m_supports)
    {
        if (const auto parent = support->getParentSupport())
            parent->addChild(support);
        else
            cache->addUnattachedSupport(support);
    }
}

} // namespace graph

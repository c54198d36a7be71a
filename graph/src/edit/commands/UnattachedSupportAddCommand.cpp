/*
 * Puts one support on the SupportCache's unattached list and takes it off again on undo, holding a
 * shared pointer that keeps the support alive meanwhile.
 */
#include "UnattachedSupportAddCommand.h"

#include "Singleton.h"
#include "SupportCache.h"

namespace graph
{

UnattachedSupportAddCommand::UnattachedSupportAddCommand(const std::shared_ptr<Support>& support)
    : m_support(support)
{
}

void UnattachedSupportAddCommand::start()
{
    Singleton<SupportCache>::instance()->addUnattachedSupport(m_support);
}

void UnattachedSupportAddCommand::cancel()
{
    Singleton<SupportCache>::instance()->removeUnattachedSupport(m_support);
}

} // namespace graph

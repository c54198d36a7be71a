/*
 * Unlinks supports from their models and reverses that on undo. start() drops them from the
 * SupportCache lists before detaching them; cancel() lists them again, restores the saved settings
 * and then attaches them.
 */
#include "SupportRemoveCommand.h"

#include "Singleton.h"
#include "Support.h"
#include "SupportCache.h"
#include "SupportLinks.h"

#include <cstdio>
#include <cstdlib>

namespace graph
{

namespace
{

// A support on no model given here is a programming error of the caller.
void requireParentModel(const SupportPtrs& supports, const char* function)
{
    for (const auto& support : supports)
    {
        // cancel() runs this check too, after start() has detached the supports, so a detached
        // support must still report its parent model.
        if (!support || !support->getParentModel())
        {
            std::fprintf(stderr, "src/EditCommand: %s: Assertion `m_supports[i]->getParentModel()' failed.\n",
                         function);
            std::abort();
        }
    }
}

} // namespace

// The working settings are copied at construction, not in start(), so the undo restores those of
// that moment.
SupportRemoveCommand::SupportRemoveCommand(const SupportPtrs& supports)
    : m_supportParam(Singleton<SupportCache>::instance()->workingSupportParam()), m_supports(supports)
{
}

void SupportRemoveCommand::start()
{
    requireParentModel(m_supports, "start");
    Singleton<SupportCache>::instance()->removeCachedSupport(m_supports);
    for (const auto& support : m_supports)
        detachSupport(support);
}

void SupportRemoveCommand::cancel()
{
    requireParentModel(m_supports, "cancel");
    SupportCache* cache = Singleton<SupportCache>::instance();
    cache->addCachedSupport(m_supports);
    cache->setWorkingSupportParam(m_supportParam);
    for (const auto& support : m_supports)
        attachSupport(support);
}

} // namespace graph

/*
 * Adds the stored level at index -1, the top, and on undo removes the top level and unpicks its
 * models.
 */
#include "ScaffoldAddCommand.h"

#include "Scene.h"
#include "Singleton.h"
#include "UnpickModels.h"

namespace graph
{

ScaffoldAddCommand::ScaffoldAddCommand(const ScaffoldInfo& level) : m_level(level) {}

void ScaffoldAddCommand::start()
{
    Singleton<Scene>::instance()->addScaffold(m_level, -1);
}

void ScaffoldAddCommand::cancel()
{
    // The level is found by position, so later level edits must be undone first.
    unpickModels(Singleton<Scene>::instance()->removeScaffold(-1).models);
}

} // namespace graph

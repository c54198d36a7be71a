/*
 * Adds one level to the scene and takes it out again on undo, passing -1 as position both ways.
 */
#include "ScaffoldAddCommand.h"

#include "Scene.h"
#include "Singleton.h"

namespace graph
{

ScaffoldAddCommand::ScaffoldAddCommand(const ScaffoldInfo& level) : m_level(level) {}

void ScaffoldAddCommand::start()
{
    Singleton<Scene>::instance()->addScaffold(m_level, -1);
}

void ScaffoldAddCommand::cancel()
{
    Singleton<Scene>::instance()->removeScaffold(-1);
}

} // namespace graph

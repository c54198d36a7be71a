/*
 * Redo and undo each hand the scene a complete level list, so both lists must be set beforehand.
 */
#include "ScaffoldUpdateCommand.h"

#include "Scene.h"
#include "Singleton.h"

namespace graph
{

void ScaffoldUpdateCommand::start()
{
    Singleton<Scene>::instance()->resetScaffold(m_after);
}

void ScaffoldUpdateCommand::cancel()
{
    Singleton<Scene>::instance()->resetScaffold(m_before);
}

} // namespace graph

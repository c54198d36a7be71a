/*
 * Clears the level's plate, removes the listed columns, or does both, and sets the same objects
 * again on cancel. The shared pointers held here keep them alive in between.
 */
#include "ScaffoldInfoRemoveCommand.h"

#include "ScaffoldPlane.h"
#include "ScaffoldSupport.h"
#include "Scene.h"
#include "Singleton.h"

#include <utility>

namespace graph
{

ScaffoldInfoRemoveCommand::ScaffoldInfoRemoveCommand(std::shared_ptr<ScaffoldPlane> plane)
    : ScaffoldInfoRemoveCommand(std::move(plane), Columns())
{
}

ScaffoldInfoRemoveCommand::ScaffoldInfoRemoveCommand(std::shared_ptr<ScaffoldSupport> column)
    : ScaffoldInfoRemoveCommand(nullptr, Columns{std::move(column)})
{
}

ScaffoldInfoRemoveCommand::ScaffoldInfoRemoveCommand(std::shared_ptr<ScaffoldPlane> plane, Columns columns)
    : m_plane(std::move(plane)), m_columns(std::move(columns))
{
}

void ScaffoldInfoRemoveCommand::start()
{
    // The plate is cleared without being compared with m_plane, so the caller must pass the one
    // the level has now.
    Scene* s = Singleton<Scene>::instance();
    if (m_plane)
        s->setScaffoldPlane(nullptr);
    for (const auto& column : m_columns)
        s->removeScaffoldSupport(column);
}

void ScaffoldInfoRemoveCommand::cancel()
{
    Scene* s = Singleton<Scene>::instance();
    // An empty m_plane means start left the plate alone, so undo must not overwrite it with null.
    if (m_plane)
        s->setScaffoldPlane(m_plane);
    for (const auto& column : m_columns)
        s->addScaffoldSupport(column);
}

} // namespace graph

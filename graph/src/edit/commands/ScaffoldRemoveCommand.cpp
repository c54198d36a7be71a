/*
 * Removes a level, keeps it with its models, and adds it again at the same index on undo.
 */
#include "ScaffoldRemoveCommand.h"

#include "Scene.h"
#include "Singleton.h"
#include "UnpickModels.h"

namespace graph
{

ScaffoldRemoveCommand::ScaffoldRemoveCommand(int index) : m_index(index) {}

void ScaffoldRemoveCommand::start()
{
    Scene* scene = Singleton<Scene>::instance();
    // Counted before the removal, which changes the list; an index past the last level also counts
    // as the top.
    const int count = static_cast<int>(scene->m_scaffolds.size());
    const bool namesTop = m_index < 0 || m_index >= count;
    m_replacedByEmpty = namesTop && count == 1;
    m_level = scene->removeScaffold(m_index);
    unpickModels(m_level.models);
}

void ScaffoldRemoveCommand::cancel()
{
    Scene* scene = Singleton<Scene>::instance();
    if (m_replacedByEmpty)
        scene->clearScaffolds();
    scene->addScaffold(m_level, m_index);
}

} // namespace graph

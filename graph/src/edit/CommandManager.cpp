#include "CommandManager.h"

#include "Scene.h"
#include "Singleton.h"

#include <cstdint>

namespace graph
{

CommandManager::CommandManager() : m_stacks(kHistoryCount) {}

CommandStack* CommandManager::commandStack()
{
    const Scene* scene = Singleton<Scene>::instance();
    if (!scene->m_modeHistory)
        return &m_stacks[0];
    // A mode the scene should never hold falls back to the model-edit history rather
    // than reaching past the histories.
    const auto index = static_cast<std::uint32_t>(scene->renderMode());
    return index < m_stacks.size() ? &m_stacks[index] : &m_stacks[0];
}

CommandStack* CommandManager::commandStack(int renderMode)
{
    if (renderMode < 0 || renderMode >= kHistoryCount)
        return nullptr;
    return &m_stacks[static_cast<std::size_t>(renderMode)];
}

// Every command changes something the project file keeps (models, supports, levels, the
// tower, the frame mode), so each step through a history leaves the document unsaved; this
// is the one place that says so, rather than each command or each thing it touches.
bool CommandManager::documentChanged(bool stepped)
{
    if (stepped)
        Singleton<Scene>::instance()->setDirty(true);
    return stepped;
}

bool CommandManager::callCommand(Command* command, bool execute)
{
    return documentChanged(commandStack()->callCommand(command, execute));
}

bool CommandManager::undo()
{
    return documentChanged(commandStack()->undo());
}

bool CommandManager::redo()
{
    return documentChanged(commandStack()->redo());
}

bool CommandManager::canUndo()
{
    return commandStack()->canUndo();
}

bool CommandManager::canRedo()
{
    return commandStack()->canRedo();
}

void CommandManager::clearCommand()
{
    commandStack()->clearCommand();
}

void CommandManager::clearAllCommand()
{
    for (CommandStack& stack : m_stacks)
        stack.clearCommand();
}

} // namespace graph

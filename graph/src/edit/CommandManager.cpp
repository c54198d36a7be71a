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

bool CommandManager::callCommand(Command* command, bool execute)
{
    return commandStack()->callCommand(command, execute);
}

bool CommandManager::undo()
{
    return commandStack()->undo();
}

bool CommandManager::redo()
{
    return commandStack()->redo();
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

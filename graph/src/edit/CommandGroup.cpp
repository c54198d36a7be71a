/*
 * Runs its commands front to back and reverts them back to front, so each cancel meets the state
 * its start left.
 */
#include "CommandGroup.h"

#include <utility>

namespace graph
{

CommandGroup::CommandGroup(std::vector<std::unique_ptr<Command>> commands) : m_commands(std::move(commands)) {}

void CommandGroup::start()
{
    for (const auto& command : m_commands)
        command->start();
}

void CommandGroup::cancel()
{
    for (auto it = m_commands.rbegin(); it != m_commands.rend(); ++it)
        (*it)->cancel();
}

} // namespace graph

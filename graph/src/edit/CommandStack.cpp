/*
 * Keeps one history as two lists of owned raw pointers, with the newest step at the back of each.
 * Undo and redo move a command from one list to the other around its cancel or start, while
 * recording a new command empties the redo list.
 */
#include "CommandStack.h"

#include "Command.h"

#include <utility>

namespace graph
{

CommandStack::CommandStack(CommandStack&& other) noexcept
{
    // Swapping with the empty new lists leaves the source empty, so no command is deleted twice.
    m_undoCommands.swap(other.m_undoCommands);
    m_redoCommands.swap(other.m_redoCommands);
}

CommandStack& CommandStack::operator=(CommandStack&& other) noexcept
{
    if (this != &other)
    {
        clearCommand();
        m_undoCommands.swap(other.m_undoCommands);
        m_redoCommands.swap(other.m_redoCommands);
    }
    return *this;
}

CommandStack::~CommandStack()
{
    clearCommand();
}

bool CommandStack::callCommand(Command* command, bool execute)
{
    if (!command)
        return false;
    if (execute)
    {
        // Owned from the call on: a command that fails to apply is not leaked.
        try
        {
            command->start();
        }
        catch (...)
        {
            delete command;
            throw;
        }
    }
    // Reached only once start has succeeded, so a command that throws leaves both lists as they
    // were.
    m_undoCommands.push_back(command);
    deleteRedoCommand();
    return true;
}

void CommandStack::pushUndoCommand(Command* command)
{
    if (command)
        m_undoCommands.push_back(command);
}

Command* CommandStack::popUndoCommand()
{
    return popBack(m_undoCommands);
}

void CommandStack::pushRedoCommand(Command* command)
{
    if (command)
        m_redoCommands.push_back(command);
}

Command* CommandStack::popRedoCommand()
{
    return popBack(m_redoCommands);
}

bool CommandStack::undo()
{
    Command* command = popUndoCommand();
    if (!command)
        return false;
    command->cancel();
    m_redoCommands.push_back(command);
    return true;
}

bool CommandStack::redo()
{
    Command* command = popRedoCommand();
    if (!command)
        return false;
    // Started directly, since callCommand would drop the remaining redo steps. After A, B, C and
    // two undos the redo list is C, B; this starts B and keeps C.
    command->start();
    m_undoCommands.push_back(command);
    return true;
}

void CommandStack::deleteUndoCommand()
{
    deleteAll(m_undoCommands);
}

void CommandStack::deleteRedoCommand()
{
    deleteAll(m_redoCommands);
}

void CommandStack::clearCommand()
{
    deleteUndoCommand();
    deleteRedoCommand();
}

void CommandStack::deleteAll(std::deque<Command*>& commands)
{
    // Taken out before deletion, so a destructor that reaches this history sees it in order.
    while (!commands.empty())
        delete popBack(commands);
}

Command* CommandStack::popBack(std::deque<Command*>& commands)
{
    if (commands.empty())
        return nullptr;
    Command* command = commands.back();
    commands.pop_back();
    return command;
}

} // namespace graph

#pragma once

#include <deque>

namespace graph
{

class Command;

// One undo history. It owns every command in its two lists and deletes what it discards;
// a command taken out with a pop belongs to the caller.
class CommandStack
{
public:
    CommandStack() = default;
    CommandStack(const CommandStack&) = delete;
    CommandStack& operator=(const CommandStack&) = delete;
    CommandStack(CommandStack&& other) noexcept;
    CommandStack& operator=(CommandStack&& other) noexcept;
    // The commands still held go with the history.
    ~CommandStack();

    // Records a command (applied first when execute is set) as the newest undo step and
    // drops everything that could be redone. False only for a null command, which changes
    // nothing.
    bool callCommand(Command* command, bool execute);

    void pushUndoCommand(Command* command);
    Command* popUndoCommand();
    void pushRedoCommand(Command* command);
    Command* popRedoCommand();

    bool undo();
    bool redo();
    bool canUndo() const { return !m_undoCommands.empty(); }
    bool canRedo() const { return !m_redoCommands.empty(); }

    void deleteUndoCommand();
    void deleteRedoCommand();
    void clearCommand();

    // Newest at the back in both lists.
    const std::deque<Command*>& undoCommands() const { return m_undoCommands; }
    const std::deque<Command*>& redoCommands() const { return m_redoCommands; }

private:
    static void deleteAll(std::deque<Command*>& commands);
    static Command* popBack(std::deque<Command*>& commands);

    std::deque<Command*> m_undoCommands;
    std::deque<Command*> m_redoCommands;
};

} // namespace graph

#pragma once

#include "CommandStack.h"

#include <vector>

namespace graph
{

class Command;

// The process-wide owner of the undo histories: one per render mode of the scene. Every
// call works on the history of the mode the scene is in at that moment (or on the
// model-edit history when the scene shares one history across modes). Recording, undoing
// or redoing a step marks the document unsaved.
class CommandManager
{
public:
    static constexpr int kHistoryCount = 5;

    CommandManager();
    CommandManager(const CommandManager&) = delete;
    CommandManager& operator=(const CommandManager&) = delete;

    bool callCommand(Command* command, bool execute);
    CommandStack* commandStack();
    // The history of one render mode, whichever mode the scene is in; null outside 0 to 4.
    CommandStack* commandStack(int renderMode);
    bool undo();
    bool redo();
    bool canUndo();
    bool canRedo();
    // The active history only.
    void clearCommand();
    // Every history, in mode order.
    void clearAllCommand();

private:
    static bool documentChanged(bool stepped);

    std::vector<CommandStack> m_stacks;
};

} // namespace graph

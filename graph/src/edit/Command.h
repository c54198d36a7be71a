#pragma once

namespace graph
{

// One undoable change of the document. A command holds from its construction on all it
// needs to apply and take back the change; the history that records it owns it.
class Command
{
public:
    Command() = default;
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;
    virtual ~Command() = default;

    // Applies the change: the first execution and every redo.
    virtual void start() = 0;
    // Takes the change back: undo.
    virtual void cancel() = 0;
};

} // namespace graph

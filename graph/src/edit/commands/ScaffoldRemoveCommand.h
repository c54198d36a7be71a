#pragma once

#include "Command.h"
#include "ScaffoldInfo.h"

namespace graph
{

// Takes one level out of the scene and keeps it for undo.
class ScaffoldRemoveCommand : public Command
{
public:
    // A negative index names the top level.
    explicit ScaffoldRemoveCommand(int index);
    ~ScaffoldRemoveCommand() override = default;

    void start() override;
    void cancel() override;

private:
    int m_index;
    ScaffoldInfo m_level;
    // The scene made an empty build-plate level in place of the removed one: undo puts
    // the kept level back in its place rather than on top of it.
    bool m_replacedByEmpty = false;
};

} // namespace graph

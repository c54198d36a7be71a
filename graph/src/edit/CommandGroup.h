#pragma once

#include "Command.h"

#include <memory>
#include <vector>

namespace graph
{

// Several commands recorded as one undo step: applied in order, taken back in reverse.
class CommandGroup : public Command
{
public:
    explicit CommandGroup(std::vector<std::unique_ptr<Command>> commands);

    void start() override;
    void cancel() override;

private:
    std::vector<std::unique_ptr<Command>> m_commands;
};

} // namespace graph

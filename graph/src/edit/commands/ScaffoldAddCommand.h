#pragma once

#include "Command.h"
#include "ScaffoldInfo.h"

namespace graph
{

// Puts a new level on top of the scene; undo takes the top level away again.
class ScaffoldAddCommand : public Command
{
public:
    explicit ScaffoldAddCommand(const ScaffoldInfo& level);
    ~ScaffoldAddCommand() override = default;

    void start() override;
    void cancel() override;

private:
    ScaffoldInfo m_level;
};

} // namespace graph

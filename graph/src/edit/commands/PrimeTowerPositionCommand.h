#pragma once

#include "PrimeTowerCommand.h"
#include "base/Vector2.h"

namespace graph
{

// Places the prime tower. Placing shows a hidden tower and clears its out-of-frame flag;
// undo puts back the position, the hidden state and the flag as they were.
class PrimeTowerPositionCommand : public PrimeTowerCommand
{
public:
    PrimeTowerPositionCommand(std::shared_ptr<PrimeTower> tower, const cwmesh::Vector2& position);
    ~PrimeTowerPositionCommand() override = default;

    void start() override;
    void cancel() override;

private:
    void swapPosition();

    // The tower's state when the command was built.
    bool m_visible;
    bool m_error;
    cwmesh::Vector2 m_position;
};

} // namespace graph

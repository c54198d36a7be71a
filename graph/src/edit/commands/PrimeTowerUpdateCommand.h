#pragma once

#include "Command.h"
#include "base/Vector2.h"

#include <memory>

namespace graph
{

class PrimeTower;

// One undo step for a whole stay in prime-tower editing. It swaps the tower's size,
// thickness, position and visibility with the ones it holds, so undo runs it again.
class PrimeTowerUpdateCommand : public Command
{
public:
    PrimeTowerUpdateCommand(const std::shared_ptr<PrimeTower>& tower, const cwmesh::Vector2& position, float size,
                            float thickness, bool visible);
    ~PrimeTowerUpdateCommand() override = default;

    void start() override;
    void cancel() override;

private:
    bool m_visible;
    float m_size;
    float m_thickness;
    cwmesh::Vector2 m_position;
    std::shared_ptr<PrimeTower> m_tower;
};

} // namespace graph

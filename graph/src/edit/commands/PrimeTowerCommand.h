#pragma once

#include "Command.h"

#include <memory>

namespace graph
{

class PrimeTower;

// Base of the undo steps that change the prime tower. A step without its tower is a
// programming error and stops the program.
class PrimeTowerCommand : public Command
{
public:
    ~PrimeTowerCommand() override = default;

protected:
    explicit PrimeTowerCommand(std::shared_ptr<PrimeTower> tower);

    // Gives the tower the kept value and keeps the one it had: running it again undoes it.
    void swapValue(float& kept, float (PrimeTower::*get)() const, void (PrimeTower::*set)(float));

    std::shared_ptr<PrimeTower> m_tower;
};

} // namespace graph

#pragma once

#include "PrimeTowerCommand.h"

namespace graph
{

// Gives the prime tower another size; it swaps values, so undo runs the same step.
class PrimeTowerSizeCommand : public PrimeTowerCommand
{
public:
    PrimeTowerSizeCommand(std::shared_ptr<PrimeTower> tower, float size);
    ~PrimeTowerSizeCommand() override = default;

    void start() override;
    void cancel() override;

private:
    float m_size;
};

} // namespace graph

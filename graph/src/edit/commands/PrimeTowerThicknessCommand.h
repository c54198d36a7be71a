#pragma once

#include "PrimeTowerCommand.h"

namespace graph
{

// Gives the prime tower another thickness; it swaps values, so undo runs the same step.
class PrimeTowerThicknessCommand : public PrimeTowerCommand
{
public:
    PrimeTowerThicknessCommand(std::shared_ptr<PrimeTower> tower, float thickness);
    ~PrimeTowerThicknessCommand() override = default;

    void start() override;
    void cancel() override;

private:
    float m_thickness;
};

} // namespace graph

/*
 * Exchanges the tower's thickness with the stored one, so each run reverses the one before and
 * start and cancel have to alternate.
 */
#include "PrimeTowerThicknessCommand.h"

#include "PrimeTower.h"

#include <utility>

namespace graph
{

PrimeTowerThicknessCommand::PrimeTowerThicknessCommand(std::shared_ptr<PrimeTower> tower, float thickness)
    : PrimeTowerCommand(std::move(tower)), m_thickness(thickness)
{
}

void PrimeTowerThicknessCommand::start()
{
    swapValue(m_thickness, &PrimeTower::thickness, &PrimeTower::setThickness);
}

void PrimeTowerThicknessCommand::cancel()
{
    start();
}

} // namespace graph

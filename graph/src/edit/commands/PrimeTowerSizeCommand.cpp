/*
 * Exchanges the tower's size with the stored one: from 10 with 15 stored, start sets 15 and keeps
 * 10 for cancel.
 */
#include "PrimeTowerSizeCommand.h"

#include "PrimeTower.h"

#include <utility>

namespace graph
{

PrimeTowerSizeCommand::PrimeTowerSizeCommand(std::shared_ptr<PrimeTower> tower, float size)
    : PrimeTowerCommand(std::move(tower)), m_size(size)
{
}

void PrimeTowerSizeCommand::start()
{
    swapValue(m_size, &PrimeTower::size, &PrimeTower::setSize);
}

void PrimeTowerSizeCommand::cancel()
{
    start();
}

} // namespace graph

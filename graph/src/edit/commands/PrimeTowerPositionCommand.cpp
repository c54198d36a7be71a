/*
 * Swaps the tower's position with the stored one, and adjusts visibility and the error flag only
 * where the tower was hidden or in error at construction.
 */
#include "PrimeTowerPositionCommand.h"

#include "PrimeTower.h"

#include <utility>

namespace graph
{

// The base constructor runs first and stops on a null tower, so the initialisers below can read
// from it.
PrimeTowerPositionCommand::PrimeTowerPositionCommand(std::shared_ptr<PrimeTower> tower,
                                                     const cwmesh::Vector2& position)
    : PrimeTowerCommand(std::move(tower)),
      m_visible(m_tower->isVisible()),
      m_error(m_tower->isError()),
      m_position(position)
{
}

// With the tower at (0, 0) and (5, 5) stored, one call exchanges them and the next reverses it, so
// start and cancel must alternate.
void PrimeTowerPositionCommand::swapPosition()
{
    const cwmesh::Vector2 previous = m_tower->position();
    m_tower->setPosition(m_position);
    m_position = previous;
}

void PrimeTowerPositionCommand::start()
{
    swapPosition();
    if (!m_visible)
        m_tower->show();
    if (m_error)
        m_tower->setError(false);
}

void PrimeTowerPositionCommand::cancel()
{
    swapPosition();
    if (!m_visible)
        m_tower->hide();
    if (m_error)
        m_tower->setError(true);
}

} // namespace graph

/*
 * Exchanges the tower's whole state, that is size, thickness, position and visibility, with the
 * stored one, so the same step serves as do, undo and redo.
 */
#include "PrimeTowerUpdateCommand.h"

#include "PrimeTower.h"
#include "Scene.h"
#include "Singleton.h"

#include <cstdio>
#include <utility>

namespace graph
{

PrimeTowerUpdateCommand::PrimeTowerUpdateCommand(const std::shared_ptr<PrimeTower>& tower,
                                                 const cwmesh::Vector2& position, float size, float thickness,
                                                 bool visible)
    : m_visible(visible), m_size(size), m_thickness(thickness), m_position(position), m_tower(tower)
{
}

void PrimeTowerUpdateCommand::start()
{
    // This command derives from no tower base that checks the pointer, so a null tower is reported
    // and skipped here.
    if (!m_tower)
    {
        std::printf("not valid m_primeTower\n");
        return;
    }
    // All four old values are read before the first setter runs, so the state kept for undo is not
    // a half-changed one.
    const float size = m_tower->size();
    const float thickness = m_tower->thickness();
    const bool visible = m_tower->isVisible();
    const cwmesh::Vector2 position = m_tower->position();
    m_tower->setSize(m_size);
    m_tower->setThickness(m_thickness);
    m_tower->setPosition(m_position);
    if (m_visible)
        m_tower->show();
    else
        m_tower->hide();
    m_size = size;
    m_thickness = thickness;
    m_visible = visible;
    m_position = position;
    // The flag is worked out again instead of swapped, and last, so that it fits the state just
    // set in either direction.
    m_tower->setError(Singleton<Scene>::instance()->isPrimeTowerOutofFrame(m_tower));
}

void PrimeTowerUpdateCommand::cancel()
{
    start();
}

} // namespace graph

/*
 * Sets the tower to the stored visibility on start and to its opposite on cancel, both through one
 * helper.
 */
#include "PrimeTowerVisibleCommand.h"

#include "PrimeTower.h"

#include <utility>

namespace graph
{

PrimeTowerVisibleCommand::PrimeTowerVisibleCommand(std::shared_ptr<PrimeTower> tower, bool visible)
    : PrimeTowerCommand(std::move(tower)), m_visible(visible)
{
}

void PrimeTowerVisibleCommand::show(bool visible)
{
    if (visible)
        m_tower->show();
    else
        m_tower->hide();
}

void PrimeTowerVisibleCommand::start()
{
    show(m_visible);
}

void PrimeTowerVisibleCommand::cancel()
{
    // The former state is not recorded: the command is meant for a real change, from hidden to
    // shown or back.
    show(!m_visible);
}

} // namespace graph

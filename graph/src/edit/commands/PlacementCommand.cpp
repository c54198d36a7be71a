/*
 * Wraps an edit between saving the placements and repairing non-finite results.
 */
#include "PlacementCommand.h"

namespace graph
{

void PlacementCommand::start()
{
    // Taken afresh, since the models may have moved after construction.
    takePlacements();
    apply();
    m_before.restoreNonFinite();
}

void PlacementCommand::cancel()
{
    m_before.restore();
}

void PlacementCommand::takePlacements()
{
    m_before.take(placedModels());
}

} // namespace graph

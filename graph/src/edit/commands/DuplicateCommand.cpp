/*
 * Adds ready-made copies on start and removes them on cancel, so a redo brings back the same
 * objects.
 */
#include "DuplicateCommand.h"

#include "TopLevelModels.h"

namespace graph
{

DuplicateCommand::DuplicateCommand(const ModelPtrs& copies) : m_models(copies) {}

void DuplicateCommand::start()
{
    addToTopLevel(m_models);
}

void DuplicateCommand::cancel()
{
    removeFromTopLevel(m_models);
}

} // namespace graph

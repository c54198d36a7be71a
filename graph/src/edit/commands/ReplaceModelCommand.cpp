/*
 * Swaps two lists of models at the top level: start takes the old ones out and puts the new ones
 * in, and cancel runs the same exchange with the lists turned round.
 */
#include "ReplaceModelCommand.h"

#include "MeshModel.h"
#include "TopLevelModels.h"

namespace graph
{

// Holding both lists by shared pointer keeps the models that are out of the scene alive for undo
// and redo.
ReplaceModelCommand::ReplaceModelCommand(const std::vector<std::shared_ptr<MeshModel>>& newModels,
                                         const std::vector<std::shared_ptr<MeshModel>>& oldModels)
    : m_newModels(newModels), m_oldModels(oldModels)
{
}

void ReplaceModelCommand::start()
{
    exchange(m_oldModels, m_newModels);
}

void ReplaceModelCommand::cancel()
{
    exchange(m_newModels, m_oldModels);
}

void ReplaceModelCommand::exchange(const std::vector<std::shared_ptr<MeshModel>>& out,
                                   const std::vector<std::shared_ptr<MeshModel>>& in)
{
    removeFromTopLevel(out);
    addToTopLevel(in);
}

} // namespace graph

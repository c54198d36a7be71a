/*
 * Adds its models to the top level on start and takes the same list off again on cancel.
 */
#include "AddCommand.h"

#include "TopLevelModels.h"
#include <cstdio>

namespace graph
{

AddCommand::AddCommand(const ModelPtrs& models) : m_models(models) {}

AddCommand::~AddCommand()
{
    std::printf("Add Command\n");
}

void AddCommand::start()
{
    addToTopLevel(m_models);
}

void AddCommand::cancel()
{
    removeFromTopLevel(m_models);
}

} // namespace graph

/*
 * Adds a list of models to the scene on start and removes that same list on cancel, so the two can
 * alternate for undo and redo.
 */
#include "AddCommand.h"

#include "Scene.h"
#include "Singleton.h"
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
    Scene* scene = Singleton<Scene>::instance();
    for (const ModelPtr& model : m_models)
        scene->addModel(model);
}

void AddCommand::cancel()
{
    Scene* scene = Singleton<Scene>::instance();
    for (const ModelPtr& model : m_models)
        scene->removeModel(model);
}

} // namespace graph

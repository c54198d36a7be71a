/*
 * Puts copies made beforehand into the scene and takes them out on cancel; it makes no copies
 * itself, so a repeated start adds the same objects again.
 */
#include "DuplicateCommand.h"

#include "Scene.h"
#include "Singleton.h"

namespace graph
{

DuplicateCommand::DuplicateCommand(const ModelPtrs& copies) : m_models(copies) {}

void DuplicateCommand::start()
{
    Scene* scene = Singleton<Scene>::instance();
    for (const ModelPtr& model : m_models)
        scene->addModel(model);
}

void DuplicateCommand::cancel()
{
    Scene* scene = Singleton<Scene>::instance();
    for (const ModelPtr& model : m_models)
        scene->removeModel(model);
}

} // namespace graph

/*
 * Removes a list of models from the scene and puts them back on cancel, keeping the frame mode in
 * step with whether the scene has models left.
 */
#include "DeleteCommand.h"

#include "Scene.h"
#include "Singleton.h"
#include <cstdio>

namespace graph
{

// The frame mode is read at construction, before start can change it, so cancel has the earlier
// mode to return to.
DeleteCommand::DeleteCommand(const ModelPtrs& models)
    : m_frameMode(Singleton<Scene>::instance()->frameMode()), m_models(models)
{
}

DeleteCommand::~DeleteCommand()
{
    std::printf("~DeleteCommand\n");
}

void DeleteCommand::start()
{
    if (m_models.empty())
        return;
    Scene* scene = Singleton<Scene>::instance();
    for (const ModelPtr& model : m_models)
        scene->removeModel(model);
    // Tested after the removal, because only then does the scene show whether this command took
    // the last model.
    if (scene->getModel(false).empty())
        scene->setFrameMode(FM_SINGLE);
}

void DeleteCommand::cancel()
{
    if (m_models.empty())
        return;
    Scene* scene = Singleton<Scene>::instance();
    for (const ModelPtr& model : m_models)
        scene->addModel(model);
    if (!scene->getModel(false).empty())
        scene->setFrameMode(m_frameMode);
}

} // namespace graph

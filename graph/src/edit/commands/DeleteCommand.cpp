/*
 * Removes models from the top level and ties the frame mode to whether the scene still holds any.
 */
#include "DeleteCommand.h"

#include "Scene.h"
#include "Singleton.h"
#include "TopLevelModels.h"
#include <cstdio>

namespace graph
{

// The frame mode is read now, before start can change it, so that cancel has the earlier one to
// set.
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
    // An empty list must not reach the check below, which would reset the frame mode of an already
    // empty scene.
    if (m_models.empty())
        return;
    removeFromTopLevel(m_models);
    Scene* scene = Singleton<Scene>::instance();
    if (scene->getModel(false).empty())
        scene->setFrameMode(FM_SINGLE);
}

void DeleteCommand::cancel()
{
    if (m_models.empty())
        return;
    addToTopLevel(m_models);
    Scene* scene = Singleton<Scene>::instance();
    if (!scene->getModel(false).empty())
        scene->setFrameMode(m_frameMode);
}

} // namespace graph

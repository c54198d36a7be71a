/*
 * Makes the managers on the heap through one template, so that a failing constructor is reported
 * before the exception goes on to the caller. Two calls give two separate objects.
 */
#include "GraphFactory.h"

#include "EditManagerImpl.h"
#include "MaterialManagerImpl.h"
#include "ModelManagerImpl.h"
#include "ProjectManagerImpl.h"
#include "SceneManagerImpl.h"

#include <cstdio>

namespace graph
{

namespace
{
// Says which manager could not be made, then lets the caller's edge handle the failure.
template <class Impl>
Impl* make(const char* failure)
{
    try
    {
        // When the constructor throws, the new expression frees the memory itself, so the handler
        // has no pointer to delete.
        return new Impl();
    }
    catch (...)
    {
        std::printf("%s", failure);
        // Flushed at once, since the exception may end the process before buffered text is
        // written.
        std::fflush(stdout);
        // A bare throw passes on the same exception with its type intact.
        throw;
    }
}
} // namespace

ModelManager* GraphFactory::createModelManager()
{
    return make<ModelManagerImpl>("Exception When New ModelManagerImpl!");
}

SceneManager* GraphFactory::createSceneManager()
{
    return make<SceneManagerImpl>("Exception When New SceneManager!");
}

EditManager* GraphFactory::createEditManager()
{
    return make<EditManagerImpl>("Exception When New EditManager!");
}

MaterialManager* GraphFactory::createMaterialManager()
{
    return make<MaterialManagerImpl>("Exception When New MaterialManager!");
}

ProjectManager* GraphFactory::createProjectManager()
{
    return make<ProjectManagerImpl>("Exception When New ProjectorManager!");
}

void GraphFactory::deleteModelManager(ModelManager*) {}
void GraphFactory::deleteSceneManager(SceneManager*) {}
void GraphFactory::deleteEditManager(EditManager*) {}
void GraphFactory::deleteMaterialManager(MaterialManager*) {}
void GraphFactory::deleteProjectManager(ProjectManager*) {}

} // namespace graph

/*
 * Adds a list of models to the scene singleton, or removes it, one model at a time; the add,
 * delete and duplicate commands share these two steps.
 */
#include "TopLevelModels.h"

#include "MeshModel.h"
#include "Scene.h"
#include "Singleton.h"

namespace graph
{

template <typename T>
void addToTopLevel(const std::vector<std::shared_ptr<T>>& models)
{
    Scene* scene = Singleton<Scene>::instance();
    for (const auto& model : models)
        scene->addModel(model);
}

template <typename T>
void removeFromTopLevel(const std::vector<std::shared_ptr<T>>& models)
{
    Scene* scene = Singleton<Scene>::instance();
    for (const auto& model : models)
        scene->removeModel(model);
}

// The template bodies stand in this source file, so a list of another model type needs its own
// pair of lines here to link.
template void addToTopLevel(const ModelPtrs&);
template void removeFromTopLevel(const ModelPtrs&);
template void addToTopLevel(const std::vector<std::shared_ptr<MeshModel>>&);
template void removeFromTopLevel(const std::vector<std::shared_ptr<MeshModel>>&);

} // namespace graph

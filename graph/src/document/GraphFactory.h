#pragma once

namespace graph
{

class ModelManager;
class SceneManager;
class EditManager;
class MaterialManager;
class ProjectManager;

// The one place the document's managers are made. Every manager works on the shared scene, so
// any number of them see the same document; a model manager's own state (its last file, meshes
// waiting for a repair update) belongs to that instance alone.
class GraphFactory
{
public:
    ModelManager* createModelManager();
    SceneManager* createSceneManager();
    EditManager* createEditManager();
    MaterialManager* createMaterialManager();
    ProjectManager* createProjectManager();

    // The managers live until the process ends: callers hand them back here, and nothing is
    // destroyed, so a manager still referenced elsewhere stays valid.
    void deleteModelManager(ModelManager* manager);
    void deleteSceneManager(SceneManager* manager);
    void deleteEditManager(EditManager* manager);
    void deleteMaterialManager(MaterialManager* manager);
    void deleteProjectManager(ProjectManager* manager);
};

} // namespace graph

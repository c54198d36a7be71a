/*
 * Checks the factory through which the program gets its managers, with the real scene singleton
 * and a GL fixture behind it. One test makes a manager of each kind, returns them all and then
 * calls two of them again. The other loads a file through one of two model managers and looks at
 * what each remembers. SetUp gives the shared scene one blank level first, since that scene
 * outlives a single test.
 */
#include "EditManager.h"
#include "GraphFactory.h"
#include "MaterialManager.h"
#include "ModelManager.h"
#include "ModelManagerTestSupport.h"
#include "ProjectManager.h"
#include "Scene.h"
#include "SceneManager.h"
#include "Singleton.h"
#include "TopViewGl.h"

#include "MeshLoader.h"
#include "Simple3DObject.h"

#include <gtest/gtest.h>

namespace graph
{
namespace
{

class GraphFactoryGlTest : public test::TopViewGlTest, protected test::ManagerFiles
{
protected:
    void SetUp() override { Singleton<Scene>::instance()->m_scaffolds.assign(1, ScaffoldInfo()); }
};

// The facade keeps one of each for the whole run; the slicing front end makes its own.
TEST_F(GraphFactoryGlTest, MakesEveryManagerAndDeletingLeavesThemUsable)
{
    GraphFactory factory;
    ModelManager* models = factory.createModelManager();
    SceneManager* scene = factory.createSceneManager();
    EditManager* edit = factory.createEditManager();
    MaterialManager* material = factory.createMaterialManager();
    ProjectManager* project = factory.createProjectManager();
    ASSERT_TRUE(models && scene && edit && material && project);

    factory.deleteModelManager(models);
    factory.deleteSceneManager(scene);
    factory.deleteEditManager(edit);
    factory.deleteMaterialManager(material);
    factory.deleteProjectManager(project);
    // These pointers have already been passed to the delete methods, so the calls hold only while
    // deleting leaves the objects alive.
    EXPECT_EQ(models->getSupprotedMeshExt(), QStringList({"stl", "obj", "3mf"}));
    EXPECT_EQ(project->getSupprotedProjectExt(), QStringList({"vxp"}));
}

// A file loaded through one model manager is that manager's last file only.
TEST_F(GraphFactoryGlTest, ModelManagersAreIndependent)
{
    GraphFactory factory;
    ModelManager* first = factory.createModelManager();
    ModelManager* second = factory.createModelManager();
    ASSERT_NE(first, second);

    const QString file = path("cube.stl");
    ASSERT_EQ(cwmesh::MeshLoader::saveMesh(file.toStdString(), {{cwmesh::Simple3DObject::makeCube(10), {}}}, true,
                                           nullptr, nullptr),
              0);
    ModelPtrs out;
    bool hasError = false;
    ASSERT_EQ(quiet([&] { return first->loadModel(out, hasError, file, nullptr, nullptr); }), 0);
    EXPECT_EQ(first->getLastModelFile(), file);
    // Nothing was loaded through this manager, so a name kept in shared state would show up here.
    EXPECT_TRUE(second->getLastModelFile().isEmpty());
}

} // namespace
} // namespace graph

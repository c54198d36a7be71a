#include "GlTest.h"
#include "GraphTestSupport.h"
#include "MeshModel.h"
#include "ProjectManagerImpl.h"
#include "Scene.h"
#include "Simple3DObject.h"
#include "Singleton.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace graph::test
{
namespace
{

// The load task reads a project on its own thread with a context that shares objects with
// the view: the read meshes come back with their display lists.
TEST(ProjectFileGl, OpenedOnAWorkerThreadWithASharedContext)
{
    gltest::makeCurrent();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = QDir(dir.path()).filePath("cube.vxp");
    Scene* scene = Singleton<Scene>::instance();
    ScaffoldInfo level;
    auto cube = std::make_shared<MeshModel>(cwmesh::Simple3DObject::makeCube(2));
    level.models = {cube, cube->duplicate()};
    scene->resetScaffold({level});
    scene->setDirty(true);
    ProjectManagerImpl manager;
    ASSERT_EQ(manager.saveProject(path, QImage(), QImage(), nullptr, nullptr), 0);

    ProjectPtr project;
    int result = -1;
    gltest::runInSharedContext([&] { result = manager.openProject(project, path, nullptr, nullptr); });
    scene->resetScaffold({ScaffoldInfo()});
    ASSERT_EQ(result, 0);
    ASSERT_EQ(project->levels.size(), 1u);
    ASSERT_EQ(project->levels[0].models.size(), 2u);
    const auto& read = static_cast<MeshModel&>(*project->levels[0].models[0]);
    EXPECT_FALSE(read.isUnrenderable());
    EXPECT_FALSE(read.mesh()->displayLists.empty());
    EXPECT_EQ(read.mesh(), static_cast<MeshModel&>(*project->levels[0].models[1]).mesh());
}

} // namespace
} // namespace graph::test

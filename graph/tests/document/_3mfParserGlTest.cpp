/*
 * Saves placed cubes to a 3MF file and loads them back as drawable models, to check what the
 * loader appends to a list and that an unreadable file adds nothing. Loading runs in a second
 * OpenGL context that shares objects with the test's.
 */
#include "GlTest.h"
#include "GraphTestSupport.h"
#include "MeshModel.h"
#include "Simple3DObject.h"
#include "_3mfParser.h"

#include <GL/gl.h>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace graph;

namespace
{

TEST(ThreeMfModels, AppendedWithPlacementStateAndDrawingLists)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("two.3mf");
    auto cube = cwmesh::Simple3DObject::makeCube(2.0f);
    auto open = cwmesh::Simple3DObject::makeCube(2.0f);
    // One triangle less leaves the cube open, which is why this mesh is expected to be faulty
    // after loading.
    open->indices.resize(open->indices.size() - 3);
    cwmesh::Matrix4 placed;
    placed.setTrans(cwmesh::Vector3(1, 2, 3));
    ASSERT_EQ(
        _3mfParser().saveModels({{cube, placed}, {open, cwmesh::Matrix4()}, {cube, cwmesh::Matrix4()}}, path),
        0);

    // Models already in the list stay; those of the file follow on the task thread's context.
    std::vector<std::shared_ptr<MeshModel>> models{std::make_shared<MeshModel>(cube)};
    int result = -1;
    // The lambda writes to locals that are read right after the call, so it must have finished by
    // then; the -1 above shows if it never ran.
    gltest::runInSharedContext([&] { result = _3mfParser().loadModels(models, path); });
    ASSERT_EQ(result, 0);
    ASSERT_EQ(models.size(), 4u);
    EXPECT_EQ(models[1]->mesh(), models[3]->mesh()) << "copies of one mesh object share the mesh";
    EXPECT_NE(models[1]->mesh(), cube);
    EXPECT_EQ(models[1]->errorFlag(), EF_SOUND);
    EXPECT_EQ(models[2]->errorFlag(), EF_FAULTY);
    test::expectNear(models[1]->initMatrix(), placed);
    ASSERT_FALSE(models[1]->mesh()->displayLists.empty());
    // Checked in the test's own context: lists made in the loading context are valid here only
    // because the two share objects.
    for (std::uint32_t id : models[1]->mesh()->displayLists)
        EXPECT_TRUE(glIsList(id));
}

TEST(ThreeMfModels, NothingAppendedFromAnUnreadableFile)
{
    std::vector<std::shared_ptr<MeshModel>> models;
    EXPECT_EQ(_3mfParser().loadModels(models, "/nonexistent/model.3mf"), 2);
    EXPECT_TRUE(models.empty());
}

} // namespace

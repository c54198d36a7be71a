/*
 * Duplicates a level holding one real mesh model with a support, checks which parts are shared and
 * which are new, and then puts the shared scene back by hand, as there is no fixture to do it.
 */
#include "BaseFrame.h"
#include "CommandManager.h"
#include "EditManagerImpl.h"
#include "EditTestSupport.h"
#include "GlTest.h"
#include "MeshModel.h"
#include "ScaffoldPlane.h"
#include "Scene.h"
#include "Support.h"

#include <gtest/gtest.h>

#include <memory>

using namespace graph;
using graph::test::commands;
using graph::test::scene;

// A copied level carries copies of its mesh models: new models over the same meshes, in the
// same place, each with copies of its supports.
TEST(ScaffoldCopyGl, MeshModelsOfACopiedLevelAreCopies)
{
    scene()->setRenderMode(RM_SCAFFOLD_EDIT, true);
    scene()->addFrame(new BaseFrame({200, 200, 200}, scene()));
    scene()->clearScaffolds();
    scene()->m_scaffolds.emplace_back();
    // Duplicating is refused without a preview plate, because the new level's height is taken from
    // it.
    scene()->m_previewScaffoldPlane = std::make_shared<ScaffoldPlane>(200.0f, 200.0f);
    commands()->clearAllCommand();
    const auto cube = graph::test::standingCube({20, -10, 0}, 10.0f, true);
    cube->addSupport(graph::test::makeSupport());

    EditManagerImpl editor;
    ASSERT_EQ(editor.duplicateScaffold(0), 0);
    ASSERT_EQ(scene()->m_scaffolds.size(), 2u);
    // Refers into the scene's level list, so it must not be used after the undo below removes that
    // level.
    const ModelPtrs& copies = scene()->m_scaffolds.back().models;
    ASSERT_EQ(copies.size(), 1u);
    const auto copy = std::dynamic_pointer_cast<MeshModel>(copies[0]);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, cube);
    // The mesh pointer is the same in both models, so geometry is shared while placement and
    // supports belong to each model.
    EXPECT_EQ(copy->mesh(), cube->mesh());
    graph::test::expectNear(copy->translation(), cube->translation());
    ASSERT_EQ(copy->supports().size(), 1u);
    EXPECT_NE(copy->supports()[0], cube->supports()[0]);
    EXPECT_EQ(scene()->m_scaffolds[0].models, ModelPtrs{cube}) << "the source keeps its model";

    commands()->undo();
    EXPECT_EQ(scene()->m_scaffolds.size(), 1u);
    scene()->setRenderMode(RM_MODEL_EDIT, true);
    scene()->clearScaffolds();
    scene()->m_scaffolds.emplace_back();
    scene()->m_previewScaffoldPlane.reset();
    commands()->clearAllCommand();
}

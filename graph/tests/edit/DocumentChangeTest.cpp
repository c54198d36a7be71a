/*
 * Checks that the project's unsaved flag follows the edit history. A table builds one command for
 * each class found in the commands folder, and a separate test compares that table with the folder
 * itself. For each entry a new document is set up in the shared scene, saved, and taken through
 * do, undo and redo, with a save between the steps so that the mark left by one can't hide a
 * missing mark from the next. Further tests cover a step recorded without being run, a hidden
 * tower, and steps that do nothing. The scene and the support cache are singletons, so the fixture
 * resets them after a test.
 */
#include "AddCommand.h"
#include "DeleteCommand.h"
#include "DuplicateCommand.h"
#include "EditManagerImpl.h"
#include "EditTestSupport.h"
#include "ExtruderCommand.h"
#include "ExtruderResetCommand.h"
#include "LevelModelCommand.h"
#include "MirrorCommand.h"
#include "ModelLayoutCommand.h"
#include "ModelOrientationCommand.h"
#include "ModelSupportClearCommand.h"
#include "MoveCommand.h"
#include "PositionCenterAndPlatformCommand.h"
#include "PositionCenterCommand.h"
#include "PositionPlatformCommand.h"
#include "PositionResetCommand.h"
#include "PrimeTower.h"
#include "PrimeTowerPositionCommand.h"
#include "PrimeTowerSizeCommand.h"
#include "PrimeTowerThicknessCommand.h"
#include "PrimeTowerUpdateCommand.h"
#include "PrimeTowerVisibleCommand.h"
#include "ProjectManagerImpl.h"
#include "ReplaceModelCommand.h"
#include "RotateCommand.h"
#include "RotationResetCommand.h"
#include "ScaffoldAddCommand.h"
#include "ScaffoldInfoAddCommand.h"
#include "ScaffoldInfoRemoveCommand.h"
#include "ScaffoldInfoUpdateCommand.h"
#include "ScaffoldPlane.h"
#include "ScaffoldRemoveCommand.h"
#include "ScaffoldSupport.h"
#include "ScaffoldUpdateCommand.h"
#include "ScaleCommand.h"
#include "ScaleMaximizeCommand.h"
#include "ScaleResetCommand.h"
#include "SupportAddCommand.h"
#include "SupportCache.h"
#include "SupportRemoveCommand.h"
#include "SupportUpdateCommand.h"
#include "UnattachedSupportAddCommand.h"
#include "UnattachedSupportRemoveCommand.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace graph;
using graph::test::commands;
using graph::test::makeSupport;
using graph::test::scene;
using graph::test::standingCube;

namespace
{

// A document with something of every kind the project file keeps: a model with a support
// tree, a support on no model, a level with a plate and a column, and the prime tower.
struct Document
{
    // Most entries of the table change this model. The other one stands apart from it at x = 20,
    // so commands that delete or replace a model have a target without touching the one that
    // carries the support.
    std::shared_ptr<MeshModel> model;
    std::shared_ptr<MeshModel> other;
    std::shared_ptr<Support> support = makeSupport();
    // Gets the model as its parent but is not added to it, which leaves the add and update entries
    // a support that they can still bring in.
    std::shared_ptr<Support> fresh = makeSupport();
    std::shared_ptr<Support> loose = makeSupport();
    std::shared_ptr<ScaffoldPlane> plane = std::make_shared<ScaffoldPlane>(100.0f, 100.0f);
    std::shared_ptr<ScaffoldSupport> column = std::make_shared<ScaffoldSupport>();
    std::shared_ptr<PrimeTower> tower;

    // Builds the document inside the shared scene rather than in an object of its own, so a new
    // Document takes the place of the previous one's state. Two of them can't be used side by
    // side.
    Document()
    {
        graph::test::freshEditScene({0, 0, 300}, {0, 1, 0});
        scene()->resetScaffold({ScaffoldInfo()});
        model = standingCube({-20, 0, 0});
        other = standingCube({20, 0, 0});
        support->setParentModel(model, false);
        fresh->setParentModel(model, false);
        model->addSupport(support);
        Singleton<SupportCache>::instance()->initCachedSupport();
        Singleton<SupportCache>::instance()->addUnattachedSupport(loose);
        ScaffoldSupportParam param;
        param.height = 5.0f;
        column->setSupportParam(param);
        scene()->addScaffoldSupport(column);
        // The tower comes from the scene and may still hold what an earlier case left, such as
        // being hidden after the redo of the visibility command. Size, position and visibility are
        // therefore set again for each document.
        tower = scene()->primeTower();
        tower->setSize(10.0f);
        tower->setPosition({30, 30});
        tower->show();
    }

    // Makes a new plane on each call, so two levels got from here never share one. The level is
    // only returned; the caller decides whether it goes into the scene or into a command.
    ScaffoldInfo raisedLevel() const
    {
        ScaffoldInfo level;
        level.baseHeight = 10.0f;
        level.plane = std::make_shared<ScaffoldPlane>(100.0f, 100.0f);
        return level;
    }
};

// A model in no scene yet, as a command that adds one gets it.
std::shared_ptr<MeshModel> looseCube()
{
    return std::make_shared<MeshModel>(graph::test::withoutLists(cwmesh::Simple3DObject::makeCube(10.0f)));
}

// One row of the table. The class name must equal the command's header name without its extension,
// because the rows are compared with the folder listing. The maker may change the document before
// it returns the command, so it has to run before the save that sets the starting point.
struct Case
{
    std::string className;
    std::function<Command*(Document&)> make;
};

// The makers run only when a test calls them, each with the document of its own case. A new
// command class needs a row here, or the comparison with the folder fails.
std::vector<Case> everyCommand()
{
    // Already of unit length, as 0.6 * 0.6 + 0.8 * 0.8 = 1, so it serves as a rotation axis
    // without being normalised.
    const cwmesh::Vector3 axis(0.0f, 0.6f, 0.8f);
    return {
        {"AddCommand", [](Document&) { return new AddCommand({looseCube()}); }},
        {"DeleteCommand", [](Document& d) { return new DeleteCommand({d.other}); }},
        {"DuplicateCommand", [](Document& d) { return new DuplicateCommand({d.other->duplicate()}); }},
        {"ExtruderCommand", [](Document& d) { return new ExtruderCommand({d.model}, ET_RIGHT, FM_SINGLE); }},
        {"ExtruderResetCommand",
         [](Document& d)
         {
             // Moves the model off its starting head first, so that the reset has something to
             // take back. The rotation and scale resets below prepare their model in the same way.
             d.model->setExtruder(ET_RIGHT);
             return new ExtruderResetCommand({d.model});
         }},
        {"LevelModelCommand", [axis](Document& d) { return new LevelModelCommand(d.model, axis, 0.4f); }},
        {"MirrorCommand", [](Document& d) { return new MirrorCommand({d.model}, AT_X); }},
        {"ModelLayoutCommand",
         [](Document& d) { return new ModelLayoutCommand({d.model, d.other}, 100, 100, LT_DEFAULT, 2.0f); }},
        {"ModelOrientationCommand",
         [axis](Document& d) { return new ModelOrientationCommand(d.model, axis, 0.4f, {0, 0, 0}); }},
        {"ModelSupportClearCommand", [](Document& d) { return new ModelSupportClearCommand({d.model}); }},
        {"MoveCommand", [](Document& d) { return new MoveCommand({d.model}, {3, 4, 0}); }},
        {"PositionCenterAndPlatformCommand",
         [](Document& d) { return new PositionCenterAndPlatformCommand({d.model}); }},
        {"PositionCenterCommand", [](Document& d) { return new PositionCenterCommand({d.model}); }},
        {"PositionPlatformCommand", [](Document& d) { return new PositionPlatformCommand({d.model}); }},
        {"PositionResetCommand", [](Document& d) { return new PositionResetCommand({d.model}); }},
        {"PrimeTowerPositionCommand", [](Document& d) { return new PrimeTowerPositionCommand(d.tower, {-30, 20}); }},
        {"PrimeTowerSizeCommand", [](Document& d) { return new PrimeTowerSizeCommand(d.tower, 14.0f); }},
        {"PrimeTowerThicknessCommand", [](Document& d) { return new PrimeTowerThicknessCommand(d.tower, 2.0f); }},
        {"PrimeTowerUpdateCommand",
         [](Document& d) { return new PrimeTowerUpdateCommand(d.tower, {-10, -10}, 12.0f, 1.5f, false); }},
        {"PrimeTowerVisibleCommand", [](Document& d) { return new PrimeTowerVisibleCommand(d.tower, false); }},
        {"ReplaceModelCommand",
         [](Document& d) { return new ReplaceModelCommand({looseCube()}, {d.other}); }},
        {"RotateCommand", [axis](Document& d) { return new RotateCommand({d.model}, axis, 0.5f); }},
        {"RotationResetCommand",
         [axis](Document& d)
         {
             d.model->rotate(axis, 0.5f, RP_MODEL_CENTER, cwmesh::Vector3::zero);
             return new RotationResetCommand({d.model});
         }},
        {"ScaffoldAddCommand", [](Document& d) { return new ScaffoldAddCommand(d.raisedLevel()); }},
        {"ScaffoldInfoAddCommand", [](Document& d) { return new ScaffoldInfoAddCommand(d.plane, {d.column}); }},
        {"ScaffoldInfoRemoveCommand",
         [](Document& d) { return new ScaffoldInfoRemoveCommand(d.plane, {d.column}); }},
        {"ScaffoldInfoUpdateCommand", [](Document& d) { return new ScaffoldInfoUpdateCommand({d.column}, 8.0f); }},
        {"ScaffoldRemoveCommand",
         [](Document& d)
         {
             // The constructor leaves one level in the scene, at index 0. With this second one
             // added, index 1 is a valid level to remove.
             scene()->addScaffold(d.raisedLevel(), -1);
             return new ScaffoldRemoveCommand(1);
         }},
        {"ScaffoldUpdateCommand",
         [](Document& d)
         {
             // This command takes its two states through setters, and both are needed: the list
             // before, with one level, for undo, and the list after, with two, for do and redo.
             // The scene itself still has one level when the command is returned.
             auto* command = new ScaffoldUpdateCommand;
             command->setPreScaffoldInfo(scene()->scaffolds());
             std::vector<ScaffoldInfo> after = scene()->scaffolds();
             after.push_back(d.raisedLevel());
             command->setScaffoldInfo(after);
             return command;
         }},
        {"ScaleCommand", [](Document& d) { return new ScaleCommand({d.model}, {1.5f, 1.5f, 1.5f}); }},
        {"ScaleMaximizeCommand",
         [](Document& d) { return new ScaleMaximizeCommand({d.model}, {100, 100, 100}, true, 1.0f); }},
        {"ScaleResetCommand",
         [](Document& d)
         {
             d.model->scale({2, 2, 2}, SP_MODEL_CENTER, cwmesh::Vector3::zero);
             return new ScaleResetCommand({d.model});
         }},
        {"SupportAddCommand", [](Document& d) { return new SupportAddCommand({d.fresh}, false); }},
        {"SupportRemoveCommand", [](Document& d) { return new SupportRemoveCommand({d.support}); }},
        {"SupportUpdateCommand", [](Document& d) { return new SupportUpdateCommand({d.fresh}, {d.support}); }},
        {"UnattachedSupportAddCommand", [](Document&) { return new UnattachedSupportAddCommand(makeSupport()); }},
        {"UnattachedSupportRemoveCommand",
         [](Document& d) { return new UnattachedSupportRemoveCommand({d.loose}); }},
    };
}

// The command classes there are: every header of the commands folder but the bases that
// stand for no change of their own.
std::set<std::string> commandClasses()
{
    // A new shared base class in the commands folder has to be named here, otherwise the
    // comparison expects a row for it in the table.
    const std::set<std::string> bases{"GroupOffsetCommand", "PlacementCommand", "PrimeTowerCommand",
                                      "RotateCommandBase", "ScaleCommandBase"};
    std::set<std::string> names;
    // Reads the folder when the test runs, so a header counts as soon as it is there. Cutting two
    // characters turns MoveCommand.h into MoveCommand.
    for (const QString& header : QDir(QStringLiteral(GRAPH_COMMANDS_DIR)).entryList({"*.h"}, QDir::Files))
    {
        const std::string name = header.chopped(2).toStdString();
        if (!bases.count(name))
            names.insert(name);
    }
    return names;
}

// Gives each test its own project manager and a temporary folder that is deleted with the fixture.
class DocumentChangeTest : public ::testing::Test
{
protected:
    // A failed assertion here keeps the test body from running, so no save is tried without a
    // folder to write to.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // Clears the state that outlives a test because it sits in singletons: models, levels, the
    // tower's visibility and both kinds of support. The dirty flag goes last, since the resets
    // before it may set it again.
    void TearDown() override
    {
        graph::test::clearEditScene();
        scene()->resetScaffold({ScaffoldInfo()});
        scene()->showPrimeTower(false);
        Singleton<SupportCache>::instance()->clearCachedSupport();
        Singleton<SupportCache>::instance()->clearUnattachedSupport();
        scene()->setDirty(false);
    }

    // Writes to the same file name each time, so a later save replaces the earlier one. The
    // project manager reports success as 0, which is turned into true here.
    bool save()
    {
        return m_project.saveProject(QDir(m_dir.path()).filePath("doc.vxp"), QImage(), QImage(), nullptr,
                                     nullptr) == 0;
    }

    QTemporaryDir m_dir;
    ProjectManagerImpl m_project;
};

// Comparing the two sets catches both a class without a row and a row whose class has left the
// folder.
TEST_F(DocumentChangeTest, TheTableNamesEveryCommand)
{
    std::set<std::string> listed;
    for (const Case& c : everyCommand())
        listed.insert(c.className);
    EXPECT_EQ(listed, commandClasses());
}

TEST_F(DocumentChangeTest, EveryStepThroughTheHistoryLeavesTheDocumentUnsaved)
{
    for (const Case& c : everyCommand())
    {
        SCOPED_TRACE(c.className);
        Document document;
        // Made before the first save, because some makers change the model or the scene. Done the
        // other way round, that preparation alone could mark the document and the check after the
        // do step would prove nothing.
        Command* command = c.make(document);
        ASSERT_TRUE(save());
        ASSERT_FALSE(m_project.isDirty());

        ASSERT_TRUE(commands()->callCommand(command, true));
        EXPECT_TRUE(m_project.isDirty()) << "do";
        ASSERT_TRUE(save());
        EXPECT_FALSE(m_project.isDirty()) << "save";
        ASSERT_TRUE(commands()->undo());
        EXPECT_TRUE(m_project.isDirty()) << "undo";
        // Clears the mark left by the undo, so that the check after the redo sees only what the
        // redo did.
        ASSERT_TRUE(save());
        ASSERT_TRUE(commands()->redo());
        EXPECT_TRUE(m_project.isDirty()) << "redo";
        // Empties the history before the next document is built, so that its undo and redo can
        // reach only its own command.
        commands()->clearAllCommand();
    }
}

// The end-of-mode summaries are recorded after their change is already in place.
TEST_F(DocumentChangeTest, AStepRecordedWithoutRunningItStillMarksTheDocument)
{
    Document document;
    // Read before the tower moves, so it holds (30, 30) from the constructor and gives the command
    // the earlier position.
    const cwmesh::Vector2 before = document.tower->position();
    document.tower->setPosition({-25, -25});
    // Saving after the move takes the move itself out of the result: only the recording that
    // follows can mark the document.
    ASSERT_TRUE(save());
    commands()->callCommand(new PrimeTowerUpdateCommand(document.tower, before, 10.0f, 1.0f, true), false);
    EXPECT_TRUE(m_project.isDirty());
}

// The project stores a hidden tower's size and wall too; they change without an undo step.
TEST_F(DocumentChangeTest, NewSizesOfAHiddenTowerMarkTheDocument)
{
    Document document;
    document.tower->hide();
    EditManagerImpl editor;
    ASSERT_TRUE(save());
    // Setting the size it already has succeeds with 0 but must not mark the document, so success
    // alone doesn't mean that something changed.
    ASSERT_EQ(editor.setPrimeTowerSize(document.tower->size()), 0);
    EXPECT_FALSE(m_project.isDirty()) << "the same size";
    ASSERT_EQ(editor.setPrimeTowerSize(document.tower->size() + 5.0f), 0);
    EXPECT_TRUE(m_project.isDirty()) << "size";
    // Clears the mark left by the size, otherwise the check of the wall would pass whatever the
    // thickness call did.
    ASSERT_TRUE(save());
    ASSERT_EQ(editor.setPrimeTowerThickness(document.tower->thickness() + 0.5f), 0);
    EXPECT_TRUE(m_project.isDirty()) << "wall";
}

// A null command is refused with false, and so are undo and redo while the history is empty. None
// of the three may mark the saved document.
TEST_F(DocumentChangeTest, AnEmptyStepChangesNothing)
{
    Document document;
    ASSERT_TRUE(save());
    EXPECT_FALSE(commands()->callCommand(nullptr, true));
    EXPECT_FALSE(commands()->undo());
    EXPECT_FALSE(commands()->redo());
    EXPECT_FALSE(m_project.isDirty());
}

} // namespace

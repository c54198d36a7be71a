/*
 * Checks how ProjectManagerImpl recognises, opens, saves, clears and applies project documents.
 * The fixture gives a test its own manager and temporary directory, while the scene and the
 * command histories are process-wide singletons. Because of that sharing, SetUp and TearDown put
 * the scene back into edit mode, and a test that changes other shared state undoes it itself.
 * Saving takes its content from the scene, whereas opening fills a Project that reaches the scene
 * through applyProject, so the tests set up one side and read the other.
 */
#include "Command.h"
#include "CommandManager.h"
#include "CommandStack.h"
#include "GraphTestSupport.h"
#include "MeshModel.h"
#include "ProjectManagerImpl.h"
#include "Scene.h"
#include "Singleton.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstring>
#include <fstream>

namespace graph::test
{
namespace
{

// Both operations are empty, so pushing one changes nothing but the undo history, which is what
// the clearing test looks at.
class NoOpCommand : public Command
{
public:
    void start() override {}
    void cancel() override {}
};

class ProjectManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes the test body be skipped, so no test writes to an invalid
        // directory.
        ASSERT_TRUE(m_dir.isValid());
        scene()->setRenderMode(RM_MODEL_EDIT, true);
        scene()->clearScaffolds();
    }
    void TearDown() override
    {
        // A test may end in preview mode, so edit mode is restored before the scene content is
        // replaced by one empty level.
        scene()->setRenderMode(RM_MODEL_EDIT, true);
        scene()->resetScaffold({ScaffoldInfo()});
        // The histories outlive the fixture; commands left on them would make canUndo true in a
        // later test.
        Singleton<CommandManager>::instance()->clearAllCommand();
    }
    static Scene* scene() { return Singleton<Scene>::instance(); }
    QString path(const char* name) const { return QDir(m_dir.path()).filePath(name); }
    // Gives the scene a single level with one grid mesh, the smallest content worth saving.
    void addModel()
    {
        ScaffoldInfo level;
        level.models = {std::make_shared<MeshModel>(makeGrid(1))};
        scene()->resetScaffold({level});
    }

    QTemporaryDir m_dir;
    ProjectManagerImpl m_manager;
};

TEST_F(ProjectManagerTest, HeaderPrefixesNameTheVersion)
{
    // The blank after the digits belongs to the match: "#Valdemarix3 " is 3000 while
    // "#Valdemarix31 " is 3100, and "#Valdemarix42" without it is 0. Letter case counts too, and
    // an unknown number such as 43 gives 0.
    const std::pair<const char*, int> table[] = {
        {"#Valdemarix42 Project File: x", 4200},
        {"#Valdemarix41 ", 4100},
        {"#Valdemarix40 ", 4000},
        {"#Valdemarix39 ", 3900},
        {"#Valdemarix38 ", 3800},
        {"#Valdemarix37 ", 3700},
        {"#Valdemarix36 ", 3600},
        {"#Valdemarix35 ", 3500},
        {"#Valdemarix34 ", 3400},
        {"#Valdemarix33 ", 3300},
        {"#Valdemarix32 ", 3200},
        {"#Valdemarix31 ", 3100},
        {"#Valdemarix3 ", 3000},
        {"#Valdemarix ", 2000},
        {"#Valdemarix43 ", 0},
        {"#Valdemarix2 ", 0},
        {"#valdemarix42 ", 0},
        {"#Valdemarix42", 0},
        {"", 0},
    };
    for (const auto& row : table)
    {
        // The copy leaves out the terminator; the zero-filled array supplies it, since the longest
        // row has 29 characters.
        char header[64] = {};
        std::memcpy(header, row.first, std::strlen(row.first));
        // One manager serves all rows, so the first 0 row, which follows 2000, also shows that an
        // unknown header resets the previous version.
        m_manager.getVersionNum(header);
        EXPECT_EQ(m_manager.fileVersion(), row.second) << row.first;
    }
    // 64 bytes without a terminator are compared within those bytes only.
    char full[65];
    std::memset(full, ' ', sizeof full);
    std::memcpy(full, "#Valdemarix41 ", 14);
    // Byte 64 lies just past the header and is not zero, so the array has no terminator at all.
    full[64] = 'X';
    m_manager.getVersionNum(full);
    EXPECT_EQ(m_manager.fileVersion(), 4100);
}

TEST_F(ProjectManagerTest, ExtensionDecidesBeforeAnythingIsRead)
{
    // Kept as a second pointer so that the checks can tell whether openProject exchanged the
    // caller's project.
    auto before = std::make_shared<Project>();
    ProjectPtr project = before;
    EXPECT_EQ(m_manager.openProject(project, path("model.stl"), nullptr, nullptr), -1);
    EXPECT_EQ(m_manager.openProject(project, path("noextension"), nullptr, nullptr), -1);
    EXPECT_EQ(project, before);

    // The extension is accepted here, so the call gets as far as the file and fails with 1 instead
    // of -1. By then the caller's project has been replaced, yet the manager still counts as new.
    EXPECT_EQ(m_manager.openProject(project, path("missing.vxp"), nullptr, nullptr), 1);
    EXPECT_NE(project, before);
    EXPECT_TRUE(m_manager.isNewProject());

    addModel();
    scene()->setDirty(true);
    ASSERT_EQ(m_manager.saveProject(path("saved.vxp"), QImage(), QImage(), nullptr, nullptr), 0);
    // Renaming a properly saved file leaves the upper-case extension as the sole difference, so
    // success shows that case is ignored there.
    ASSERT_TRUE(QFile::rename(path("saved.vxp"), path("UPPER.VXP")));
    EXPECT_EQ(m_manager.openProject(project, path("UPPER.VXP"), nullptr, nullptr), 0);
    EXPECT_EQ(m_manager.getProjectName(), path("UPPER.VXP"));
    EXPECT_FALSE(m_manager.isNewProject());

    EXPECT_EQ(m_manager.newProject(), 0);
    EXPECT_EQ(m_manager.getProjectName(), "untitle.vxp");
    EXPECT_TRUE(m_manager.isNewProject());
    EXPECT_EQ(m_manager.getSupprotedProjectExt(), QStringList{"vxp"});
}

TEST_F(ProjectManagerTest, SavingToTheCurrentNameOnlyWhenDirty)
{
    addModel();
    scene()->setDirty(true);
    // A named save also makes that name the current one, which the overload without a name uses
    // below.
    ASSERT_EQ(m_manager.saveProject(path("doc.vxp"), QImage(), QImage(), nullptr, nullptr), 0);
    // With the file gone, its reappearance tells whether a later save really wrote something, as
    // the return value is 0 in both cases.
    ASSERT_TRUE(QFile::remove(path("doc.vxp")));

    EXPECT_EQ(m_manager.saveProject(QImage(), QImage(), nullptr, nullptr), 0);
    EXPECT_FALSE(QFileInfo::exists(path("doc.vxp"))) << "a clean document is not rewritten";

    scene()->setDirty(true);
    EXPECT_EQ(m_manager.saveProject(QImage(), QImage(), nullptr, nullptr), 0);
    EXPECT_TRUE(QFileInfo::exists(path("doc.vxp")));
    EXPECT_FALSE(m_manager.isDirty());

    // The overload that takes a name does not fall back to the current one, although doc.vxp is
    // set by now.
    EXPECT_EQ(m_manager.saveProject(QString(), QImage(), QImage(), nullptr, nullptr), ProjectManager::kNoCause);
}

TEST_F(ProjectManagerTest, PreviewIsNeitherDirtyNorSaved)
{
    addModel();
    scene()->setDirty(true);
    // The dirty flag is set before the switch, so isDirty turning false comes from the mode and
    // not from a clean scene.
    scene()->setRenderMode(RM_PREVIEW, true);
    EXPECT_FALSE(m_manager.isDirty());
    EXPECT_EQ(m_manager.getProjectName(), "untitle.g");
    // In preview the two overloads answer differently: the named one refuses with kNoCause, the
    // other returns 0 as for a clean document. Neither writes a file.
    EXPECT_EQ(m_manager.saveProject(path("preview.vxp"), QImage(), QImage(), nullptr, nullptr), ProjectManager::kNoCause);
    EXPECT_EQ(m_manager.saveProject(QImage(), QImage(), nullptr, nullptr), 0);
    EXPECT_FALSE(QFileInfo::exists(path("preview.vxp")));
}

TEST_F(ProjectManagerTest, ClearingEmptiesTheDocumentAndOnlyTheHistoryInEffect)
{
    CommandManager* commands = Singleton<CommandManager>::instance();
    commands->commandStack(RM_MODEL_EDIT)->callCommand(new NoOpCommand, true);
    commands->commandStack(RM_PREVIEW)->callCommand(new NoOpCommand, true);
    addModel();
    scene()->setFrameMode(FM_DUPLICATE);
    // The switch comes last because clearProject empties the history of the mode in effect. Both
    // stacks hold one command, so the edit stack still being undoable shows that it was left
    // alone.
    scene()->setRenderMode(RM_PREVIEW, true);

    EXPECT_EQ(m_manager.clearProject(), 0);
    EXPECT_FALSE(commands->commandStack(RM_PREVIEW)->canUndo());
    EXPECT_TRUE(commands->commandStack(RM_MODEL_EDIT)->canUndo());
    EXPECT_EQ(scene()->renderMode(), RM_MODEL_EDIT);
    EXPECT_TRUE(scene()->getModel(false).empty());
    EXPECT_EQ(scene()->frameMode(), FM_SINGLE);
}

TEST_F(ProjectManagerTest, ApplyingPutsLevelsAndTowerIntoTheScene)
{
    EXPECT_EQ(m_manager.applyProject(nullptr), -1);
    auto project = std::make_shared<Project>();
    // The first level stays empty and the mesh sits on the second, so the single model found in
    // the scene must have come from the upper level.
    project->levels.resize(2);
    project->levels[1].baseHeight = 10.0f;
    project->levels[1].models = {std::make_shared<MeshModel>(makeGrid(1))};
    project->info.frameMode = FM_MIRROR;
    project->info.primeTowerShown = true;
    project->info.primeTowerSize = 15.0f;
    project->info.primeTowerX = 3.0f;
    // Set beforehand so that the later check proves that applying a project clears the flag.
    scene()->setDirty(true);
    EXPECT_EQ(m_manager.applyProject(project), 0);
    EXPECT_EQ(scene()->getModel(false).size(), 1u);
    EXPECT_EQ(scene()->frameMode(), FM_MIRROR);
    EXPECT_TRUE(scene()->isPrimeTowerShow());
    EXPECT_FLOAT_EQ(scene()->primeTowerSize(), 15.0f);
    EXPECT_FLOAT_EQ(scene()->primeTowerPosition().x, 3.0f);
    EXPECT_FALSE(scene()->isDirty());
    // TearDown resets neither the frame mode nor the prime tower, so they are put back here for
    // the tests that follow.
    scene()->setFrameMode(FM_SINGLE);
    scene()->showPrimeTower(false);
}

} // namespace
} // namespace graph::test

/*
 * Checks how the prime tower is placed, sized, shown and removed through EditManagerImpl, and
 * which of those operations leave a step in the command history. The fixture readies the shared
 * scene with one frame, a fixed view, a shown tower and a hidden duplicate of it as the preview.
 * Tests pass plate points as window pixels, or call the editor or a command directly, then read
 * the tower, the preview and the command manager. Set-up and tear-down both reset frame mode,
 * frame spacing and history, because scene and commands carry over between tests.
 */
#include "BaseFrame.h"
#include "CommandManager.h"
#include "CommandStack.h"
#include "EditManagerImpl.h"
#include "EditTestSupport.h"
#include "FixedView.h"
#include "PrimeTower.h"
#include "PrimeTowerPositionCommand.h"
#include "PrimeTowerSizeCommand.h"
#include "PrimeTowerThicknessCommand.h"
#include "PrimeTowerUpdateCommand.h"
#include "PrimeTowerVisibleCommand.h"
#include "SceneManagerImpl.h"
#include "Scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

using namespace graph;
using graph::test::commands;
using graph::test::scene;

namespace
{

// Window points come back through the view's inverse, a few float steps off.
void expectAt(const cwmesh::Vector2& actual, float x, float y)
{
    EXPECT_NEAR(actual.x, x, 1e-4f);
    EXPECT_NEAR(actual.y, y, 1e-4f);
}

// Prime-tower editing over a 200 x 200 plate seen from straight above, one millimetre per
// pixel; the tower is shown with edge 10 and wall 1 at the plate's centre.
class PrimeTowerEditTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scene()->setRenderMode(RM_MODEL_EDIT, true);
        scene()->addFrame(new BaseFrame({200, 200, 200}, scene()));
        scene()->setFrameMode(FM_SINGLE);
        scene()->setFrameSpace(0.0f);
        graph::test::fixView(scene(), {0, 0, 500}, {0, 1, 0});
        tower = scene()->primeTower();
        tower->setSize(10.0f);
        tower->setThickness(1.0f);
        tower->setPosition({0, 0});
        tower->setError(false);
        tower->show();
        // The history is emptied after the tower has its starting values, so that canUndo()
        // answers for the test's own operations alone.
        commands()->clearAllCommand();
        scene()->setRenderMode(RM_PRIME_TOWER_EDIT, true);
        // The preview is a separate object that starts with the tower's values. It stays hidden
        // until a preview placement over the plate shows it.
        scene()->setPreviewPrimeTower(tower->duplicate());
        scene()->previewPrimeTower()->hide();
    }

    void TearDown() override
    {
        scene()->setPreviewPrimeTower(nullptr);
        scene()->setRenderMode(RM_MODEL_EDIT, true);
        scene()->setFrameMode(FM_SINGLE);
        scene()->setFrameSpace(0.0f);
        tower->hide();
        commands()->clearAllCommand();
    }

    // Projects the plate point to the window and rounds to a whole pixel. Whole millimetres
    // survive that, but 95.002 would become 95, so the edge table below passes its points to the
    // editor directly.
    std::int32_t place(float x, float y, bool preview)
    {
        const cwmesh::Vector2 w = graph::test::windowOf(scene(), {x, y, 0});
        return editor.setPrimeTowerPosition(static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y)),
                                            preview);
    }

    // The scene's own tower and not a copy, so changes made by the editor are visible here.
    std::shared_ptr<PrimeTower> tower;
    EditManagerImpl editor;
};

} // namespace

TEST_F(PrimeTowerEditTest, OutOfFrameEdgeTable)
{
    struct Case
    {
        FrameMode mode;
        float x, y;
        // Some part is past the border. In single mode 95 + 5 = 100 just fits; 95.0005 is still
        // accepted and 95.002 is not, so a small tolerance applies.
        bool outside;
        // No part is left inside. In single mode that starts past 100 + 5 = 105. In the two-copy
        // modes the x limits are 45 - 5 = 40 and 45 + 5 = 50, while y = 95 still fits because only
        // x is divided.
        bool entirely;
    };
    // Edge 10 on a 200 x 200 plate: the centre may reach 95 from the middle; in the two-copy
    // modes with a gap of 20 the usable half width is (200 - 20) / 4 = 45.
    const Case cases[] = {
        {FM_SINGLE, 0, 0, false, false},
        {FM_SINGLE, 95, 0, false, false},
        {FM_SINGLE, -95, 95, false, false},
        {FM_SINGLE, 95.0005f, 0, false, false},
        {FM_SINGLE, 95.002f, 0, true, false},
        {FM_SINGLE, 0, -95.002f, true, false},
        {FM_SINGLE, 104.9995f, 0, true, false},
        {FM_SINGLE, 105.002f, 0, true, true},
        {FM_SINGLE, 0, -105.002f, true, true},
        {FM_DUPLICATE, 40, 0, false, false},
        {FM_DUPLICATE, -40.002f, 0, true, false},
        {FM_MIRROR, 40.002f, 95, true, false},
        {FM_MIRROR, 55.002f, 0, true, true},
        {FM_MIRROR, 0, 95, false, false},
    };
    // The gap is set for the single-mode rows too; their limit stays at 95, so it counts only
    // where there are two copies.
    scene()->setFrameSpace(20.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mode << ": " << c.x << ", " << c.y);
        scene()->setFrameMode(c.mode);
        // Starts as the opposite of the expected value, so the check passes only if the call
        // really writes it.
        bool entirely = !c.entirely;
        EXPECT_EQ(editor.isPrimeTowerOutofFrame({c.x, c.y}, 10.0f, entirely), c.outside);
        EXPECT_EQ(entirely, c.entirely);
        // The scene's test takes no position, so the tower itself has to be moved first; its edge
        // is still the fixture's 10.
        tower->setPosition({c.x, c.y});
        EXPECT_EQ(scene()->isPrimeTowerOutofFrame(nullptr), c.outside) << "the scene's own test agrees";
    }
}

TEST_F(PrimeTowerEditTest, PlacingOnTheEdgeAcceptedBeyondRefused)
{
    EXPECT_EQ(place(95, -95, false), 0);
    expectAt(tower->position(), 95, -95);
    EXPECT_TRUE(commands()->canUndo());

    commands()->clearAllCommand();
    // 96 + 5 = 101 passes the border at 100. The call still returns 0, so a refusal shows only in
    // the unmoved tower and the empty history.
    EXPECT_EQ(place(96, 0, false), 0);
    expectAt(tower->position(), 95, -95);
    EXPECT_FALSE(commands()->canUndo());

    EXPECT_EQ(place(95, -95, false), 0);
    EXPECT_FALSE(commands()->canUndo()) << "where it already stands";

    commands()->undo();
}

TEST_F(PrimeTowerEditTest, PreviewFollowsThePointer)
{
    const auto preview = scene()->previewPrimeTower();
    // Changed after the preview was duplicated with edge 10, so the 12 expected below can only
    // come from the placement refreshing the preview.
    tower->setSize(12.0f);
    EXPECT_EQ(place(20, 30, true), 0);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_FALSE(preview->isError());
    expectAt(preview->position(), 20, 30);
    EXPECT_EQ(preview->size(), 12.0f) << "takes the tower's size";
    EXPECT_EQ(preview->thickness(), 1.0f);

    // With edge 12 the tower spans 91 to 103, which straddles the border at 100. At 150 it would
    // begin at 144, with nothing left on the plate.
    place(97, 0, true);
    EXPECT_TRUE(preview->isVisible()) << "partly outside stays visible";
    EXPECT_TRUE(preview->isError());

    place(150, 0, true);
    EXPECT_FALSE(preview->isVisible()) << "wholly outside disappears";
    EXPECT_TRUE(preview->isError());

    place(20, 30, true);
    EXPECT_FALSE(commands()->canUndo()) << "a preview is never recorded";
    place(20, 30, false);
    EXPECT_FALSE(preview->isVisible()) << "placing hides the preview";
    expectAt(tower->position(), 20, 30);

    // Without a preview object a preview request still returns 0, and it must not fall through to
    // moving the real tower.
    scene()->setPreviewPrimeTower(nullptr);
    EXPECT_EQ(place(40, 40, true), 0);
    expectAt(tower->position(), 20, 30);
}

TEST_F(PrimeTowerEditTest, PlacingAHiddenTowerWithItsErrorFlag)
{
    tower->hide();
    // Placing has to change three things at once: position, visibility and error flag. The single
    // undo below must bring back the former value of each.
    tower->setError(true);
    ASSERT_EQ(place(30, 0, false), 0);
    EXPECT_TRUE(tower->isVisible());
    EXPECT_FALSE(tower->isError());

    ASSERT_TRUE(commands()->undo());
    EXPECT_FALSE(tower->isVisible());
    EXPECT_TRUE(tower->isError());
    expectAt(tower->position(), 0, 0);

    ASSERT_TRUE(commands()->redo());
    EXPECT_TRUE(tower->isVisible());
    EXPECT_FALSE(tower->isError());
    expectAt(tower->position(), 30, 0);
}

TEST_F(PrimeTowerEditTest, AHiddenTowerPlacedWhereItLastStoodComesBack)
{
    place(30, 0, false);
    commands()->clearAllCommand();
    tower->hide();
    // The position is unchanged, which records nothing for a shown tower. A hidden one becomes
    // visible, so the step is needed for undo to hide it again.
    ASSERT_EQ(place(30, 0, false), 0);
    EXPECT_TRUE(tower->isVisible());
    expectAt(tower->position(), 30, 0);

    ASSERT_TRUE(commands()->undo()) << "showing it again is a step of its own";
    EXPECT_FALSE(tower->isVisible());
}

TEST_F(PrimeTowerEditTest, SizeAndThicknessOfAShownTowerAreSteps)
{
    EXPECT_EQ(editor.setPrimeTowerSize(10.0f), 0);
    EXPECT_EQ(editor.setPrimeTowerThickness(1.0f), 0);
    EXPECT_FALSE(commands()->canUndo()) << "same values";

    EXPECT_EQ(editor.setPrimeTowerSize(20.0f), 0);
    EXPECT_EQ(editor.setPrimeTowerThickness(2.0f), 0);
    EXPECT_EQ(editor.primeTowerSize(), 20.0f);
    EXPECT_EQ(editor.primeTowerThickness(), 2.0f);
    // Size and thickness were recorded separately, so the first undo takes back only the later
    // change, the thickness, and leaves the size at 20.
    commands()->undo();
    EXPECT_EQ(editor.primeTowerThickness(), 1.0f);
    EXPECT_EQ(editor.primeTowerSize(), 20.0f);
    commands()->undo();
    EXPECT_EQ(editor.primeTowerSize(), 10.0f);
    commands()->redo();
    EXPECT_EQ(editor.primeTowerSize(), 20.0f);
}

TEST_F(PrimeTowerEditTest, HiddenTowerTakesValuesWithoutAStep)
{
    // While the tower is hidden the values are written straight to it, and there is nothing to
    // undo.
    tower->hide();
    EXPECT_EQ(editor.setPrimeTowerSize(15.0f), 0);
    EXPECT_EQ(editor.setPrimeTowerThickness(1.5f), 0);
    EXPECT_EQ(tower->size(), 15.0f);
    EXPECT_EQ(tower->thickness(), 1.5f);
    EXPECT_FALSE(commands()->canUndo());
}

TEST_F(PrimeTowerEditTest, SizesThatAreNotFiniteOrPositiveAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Shown and hidden towers take values by different ways, with and without a step, so the
    // refusal is checked for both.
    for (bool shown : {true, false})
    {
        shown ? tower->show() : tower->hide();
        for (float v : {nan, inf, 0.0f, -1.0f})
        {
            SCOPED_TRACE(testing::Message() << (shown ? "shown " : "hidden ") << v);
            EXPECT_EQ(editor.setPrimeTowerSize(v), -1);
            EXPECT_EQ(editor.setPrimeTowerThickness(v), -1);
            EXPECT_EQ(tower->size(), 10.0f);
            EXPECT_EQ(tower->thickness(), 1.0f);
            EXPECT_FALSE(commands()->canUndo());
        }
    }
}

TEST_F(PrimeTowerEditTest, RemovingHidesAndUndoShows)
{
    tower->hide();
    EXPECT_EQ(editor.removePrimeTower(), 0);
    EXPECT_FALSE(commands()->canUndo()) << "already hidden";

    tower->show();
    EXPECT_EQ(editor.removePrimeTower(), 0);
    EXPECT_FALSE(tower->isVisible());
    EXPECT_EQ(tower->size(), 10.0f) << "the tower keeps its values";
    ASSERT_TRUE(commands()->undo());
    EXPECT_TRUE(tower->isVisible());
}

TEST_F(PrimeTowerEditTest, PositionIsTheTowers)
{
    tower->setPosition({12.5f, -3.0f});
    float x = 0.0f;
    float y = 0.0f;
    editor.primeTowerPosition(x, y);
    EXPECT_EQ(x, 12.5f);
    EXPECT_EQ(y, -3.0f);
}

// Leaving prime-tower editing records the whole stay as one swap of the tower's state.
TEST_F(PrimeTowerEditTest, WholeEditingPeriodIsOneStep)
{
    // The fixture entered the mode on the scene directly. Going back first lets the manager handle
    // both the entering and the leaving of the stay under test.
    scene()->setRenderMode(RM_MODEL_EDIT, true);
    SceneManagerImpl manager;
    // Hidden before the stay begins, so undo must restore a hidden tower with edge 10 at the
    // centre, although placing it shows it.
    tower->hide();
    manager.setRenderMode(RM_PRIME_TOWER_EDIT, true);
    editor.setPrimeTowerSize(20.0f);
    place(50, 50, false);
    manager.setRenderMode(RM_MODEL_EDIT, true);

    // Each mode is asked for its own stack: the edits made during the stay must appear in the
    // model-editing one as a single entry.
    ASSERT_EQ(commands()->commandStack(RM_MODEL_EDIT)->undoCommands().size(), 1u);
    ASSERT_TRUE(commands()->undo());
    EXPECT_EQ(tower->size(), 10.0f);
    expectAt(tower->position(), 0, 0);
    EXPECT_FALSE(tower->isVisible());
    ASSERT_TRUE(commands()->redo());
    EXPECT_EQ(tower->size(), 20.0f);
    expectAt(tower->position(), 50, 50);
    EXPECT_TRUE(tower->isVisible());
}

TEST_F(PrimeTowerEditTest, UpdateStepSwapsAndTestsTheFrame)
{
    // Run without the command manager: start() exchanges the tower's state with the given one and
    // cancel() exchanges it back. The error flag is not passed in but follows from the position
    // and size.
    PrimeTowerUpdateCommand step(tower, {97, 0}, 8.0f, 0.5f, false);
    step.start();
    EXPECT_EQ(tower->size(), 8.0f);
    EXPECT_EQ(tower->thickness(), 0.5f);
    expectAt(tower->position(), 97, 0);
    EXPECT_FALSE(tower->isVisible());
    EXPECT_TRUE(tower->isError()) << "97 + 4 is beyond 100";
    step.cancel();
    EXPECT_EQ(tower->size(), 10.0f);
    EXPECT_EQ(tower->thickness(), 1.0f);
    expectAt(tower->position(), 0, 0);
    EXPECT_TRUE(tower->isVisible());
    EXPECT_FALSE(tower->isError());

    testing::internal::CaptureStdout();
    // This command accepts a null tower on construction and only reports it in start(), unlike the
    // four commands tested below.
    PrimeTowerUpdateCommand(nullptr, {1, 1}, 1.0f, 1.0f, true).start();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "not valid m_primeTower\n");
}

TEST(PrimeTowerCommands, ConstructorsStopWithoutATower)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* message = "src/EditCommand: Assertion `m_primeTower' failed";
    // Each construction runs in a child process, which must die with this text in its error
    // output; the test process itself goes on.
    EXPECT_DEATH(PrimeTowerSizeCommand(nullptr, 1.0f), message);
    EXPECT_DEATH(PrimeTowerThicknessCommand(nullptr, 1.0f), message);
    EXPECT_DEATH(PrimeTowerPositionCommand(nullptr, {1, 1}), message);
    EXPECT_DEATH(PrimeTowerVisibleCommand(nullptr, true), message);
}

/*
 * Drives EditManagerImpl as the mouse would and checks what dragging does to the picked cube, to
 * the texts beside the pointer and to the undo history. Most tests send a path of press, steps and
 * release through dragPath, then compare the recorded command and the placement before and after
 * undo and redo. Others follow the gizmo and its rings as the mode or the selection changes,
 * partly on bare objects without a scene. The last group clicks on faces and expects the model to
 * be turned onto them. Scene, picks and commands are shared, so the fixture renews them for each
 * test.
 */
#include "BaseFrame.h"
#include "CommandManager.h"
#include "EditManagerImpl.h"
#include "FixedView.h"
#include "EditTestSupport.h"
#include "MeshModel.h"
#include "ModelManipulation.h"
#include "ModelOrientationCommand.h"
#include "MoveCommand.h"
#include "PickContainer.h"
#include "RotateCircle.h"
#include "ScaleCommand.h"
#include "Scene.h"
#include "Simple3DObject.h"
#include "Singleton.h"
#include "SlcModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace graph;
using graph::test::commands;
using graph::test::expectNear;
using graph::test::fixView;
using graph::test::makeSupport;
using graph::test::picks;
using graph::test::placementBits;
using graph::test::scene;
using graph::test::windowOf;
using graph::test::withoutLists;

namespace
{




const float root2 = std::sqrt(2.0f);

std::shared_ptr<MeshModel> cube(const cwmesh::Vector3& at)
{
    return graph::test::standingCube(at);
}

// A 100 mm volume seen through an orthographic view of one millimetre per pixel from the
// front and above at 45 degrees: the window centre (400, 300) looks at the origin, a
// pixel to the right is a millimetre along X, a pixel up is the square root of 2 along Y
// on the floor and half that along Z in the plane facing the screen.
class DragTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        graph::test::freshEditScene({0, -500, 500}, {0, 0, 1});
        // The cube has an edge of 10 and stands on the plate, so its centre starts at (0, 0, 5).
        // Only picked models follow a drag.
        model = cube({0, 0, 0});
        picks()->addModel(model);
    }

    void TearDown() override
    {
        // The scene holds a plain pointer to the editor's own gizmo, so the mode is dropped before
        // the scene is cleared and the editor is destroyed.
        editor.setDraggingMode(DM_NONE);
        graph::test::clearEditScene();
    }

    // Press, the steps, release; the texts as they were after the last step.
    void dragPath(DraggingMode mode, const std::vector<cwmesh::Vector3>& path)
    {
        // The mode comes first, since the press is handled according to it. path[0] is the press,
        // and its z is ignored; a path with one entry is a press and a release without a step.
        editor.setDraggingMode(mode);
        editor.beginDragPickedModel(int(path[0].x), int(path[0].y));
        for (std::size_t i = 1; i < path.size(); ++i)
        {
            editor.dragPickedModel(int(path[i].x), int(path[i].y), path[i].z != 0.0f);
            // The texts have to be read during the drag, because the release empties them.
            editor.getDragTextInfo(texts[0], texts[1], texts[2]);
        }
        editor.endDragPickedModel();
    }

    // A drag is expected to add one entry here however many steps it had.
    std::size_t recorded() const { return commands()->commandStack()->undoCommands().size(); }

    template <typename T>
    T* lastCommand() const
    {
        // Gives null when the history is empty or the last command is of another type, so a test
        // can check the kind of the command as well as its values.
        const auto& undo = commands()->commandStack()->undoCommands();
        return undo.empty() ? nullptr : dynamic_cast<T*>(undo.back());
    }

    EditManagerImpl editor;
    std::shared_ptr<MeshModel> model;
    TextInfo texts[3];
};

// Steps of a path: x, y and whether the step is vertical (1) or not (0).
constexpr float H = 0.0f;
constexpr float V = 1.0f;

} // namespace

TEST_F(DragTest, MoveTextsAppearBeyondTheThresholdAndKeepTheirLastValue)
{
    editor.setDraggingMode(DM_TRANSLATE);
    editor.beginDragPickedModel(400, 300);
    editor.dragPickedModel(450, 300, false);
    editor.getDragTextInfo(texts[0], texts[1], texts[2]);
    // Fifty pixels to the right are 50 mm along X, and the text sits at the pointer. The colours
    // follow the axes: red for X, green for Y and, in the scale test, blue for Z.
    EXPECT_EQ(texts[0].text, "X = 50.00mm");
    EXPECT_EQ(texts[0].x, 450);
    EXPECT_EQ(texts[0].y, 300);
    EXPECT_EQ(texts[0].r, 1.0f);
    EXPECT_EQ(texts[0].g, 0.0f);
    EXPECT_TRUE(texts[1].text.isNull()) << "no move along Y yet";
    EXPECT_TRUE(texts[2].text.isNull());
    expectNear(model->aabb().getCenter(), {50, 0, 5});
    EXPECT_TRUE(editor.manipulation().axisArrow().visible);

    // X returns to the press position, while one pixel up moves the cube 1.41 mm along Y on the
    // floor. That is already enough for the Y text to appear.
    editor.dragPickedModel(400, 301, false);
    editor.getDragTextInfo(texts[0], texts[1], texts[2]);
    EXPECT_EQ(texts[0].text, "X = 50.00mm") << "back within the threshold: the last value stays";
    EXPECT_EQ(texts[1].text, "Y = 1.41mm");
    EXPECT_EQ(texts[1].g, 1.0f);

    editor.endDragPickedModel();
    TextInfo after[3];
    editor.getDragTextInfo(after[0], after[1], after[2]);
    // After the release the text, its position and its colour are all back at their defaults.
    for (const TextInfo& t : after)
    {
        EXPECT_TRUE(t.text.isNull());
        EXPECT_EQ(t.x, 0);
        EXPECT_EQ(t.r, 0.0f);
    }
    EXPECT_FALSE(editor.manipulation().axisArrow().visible);
    ASSERT_EQ(recorded(), 1u);
    // The command records the way from press to release, not the furthest point. X is 0 here
    // although its text still read 50.
    expectNear(lastCommand<MoveCommand>()->m_offset, {0, root2, 0}, 1e-3f);
}

TEST_F(DragTest, MixedStepsKeepWhatTheOtherKindReached)
{
    // The first vertical step stays at (450, 300) and only marks the starting height, so the next
    // one raises by the full 40 pixels. The last floor step brings X from 50 to 70.
    dragPath(DM_TRANSLATE, {{400, 300, H}, {450, 300, H}, {450, 300, V}, {450, 340, V}, {470, 340, H}});
    const cwmesh::Vector3 offset = lastCommand<MoveCommand>()->m_offset;
    // 40 pixels up in the plane facing the screen raise by 40 / sqrt 2; the last step
    // along the floor keeps that height.
    EXPECT_NEAR(offset.z, 40.0f / root2, 1e-3f);
    EXPECT_NEAR(offset.x, 70.0f, 1e-3f);
    EXPECT_EQ(texts[2].text, "Z = 28.28mm");

    commands()->clearAllCommand();
    // The first drag left the cube about 28 mm up, so the second one is measured from here.
    const float z = model->aabb().min.z;
    dragPath(DM_TRANSLATE, {{400, 300, H}, {430, 300, H}, {430, 320, V}, {430, 350, V}});
    EXPECT_NEAR(lastCommand<MoveCommand>()->m_offset.x, 30.0f, 1e-3f) << "vertical steps keep X";
    // The step to 320 is the first vertical one and only takes the height. That leaves 350 - 320 =
    // 30 pixels to count, or 21.21 mm, not the 50 since the press.
    EXPECT_NEAR(model->aabb().min.z - z, 30.0f / root2, 1e-3f);
}

TEST_F(DragTest, ThePointersScreenDirectionDecidesUpOrDown)
{
    // Upright and upside down: from the second camera a pointer going up meets points
    // that go down.
    for (const cwmesh::Vector3 up : {cwmesh::Vector3(0, 0, 1), cwmesh::Vector3(0, 0, -1)})
    {
        SCOPED_TRACE(up.z > 0 ? "upright" : "upside down");
        fixView(scene(), {0, -500, 500}, up);
        commands()->clearAllCommand();
        editor.setDraggingMode(DM_TRANSLATE);
        // The press is 10 pixels below the first step, so a wrongly counted first vertical step
        // would move the cube and be seen.
        editor.beginDragPickedModel(400, 290);
        float z = model->aabb().min.z;
        int previous = 290;
        // Rises to 360 and then turns back, so the direction must be judged at each step and not
        // once for the whole drag.
        for (const int y : {300, 320, 340, 360, 350, 330, 310})
        {
            const bool rising = y > previous;
            previous = y;
            editor.dragPickedModel(400, y, true);
            const float now = model->aabb().min.z;
            if (y == 300)
                EXPECT_EQ(now, z) << "the first vertical step only takes the height";
            else if (rising)
                EXPECT_GT(now, z + 1.0f) << "pointer up at " << y;
            else
                EXPECT_LT(now, z - 1.0f) << "pointer down at " << y;
            z = now;
        }
        editor.endDragPickedModel();
        EXPECT_EQ(recorded(), 1u);
        // Sets the cube back on the plate, so the second camera starts from the same height.
        ASSERT_TRUE(editor.undo());
        EXPECT_NEAR(model->aabb().min.z, 0.0f, 1e-5f);
    }
}

TEST_F(DragTest, FloorPointStaysOnTheFramesFloor)
{
    // The floor reaches 1.75 times the length of the volume's diagonal each way.
    const float reach = 1.75f * std::sqrt(3.0f) * 100.0f;
    // The reach is 1.75 * 173.2 = 303.1 mm, and the first step already asks for 390. The two steps
    // after it lie beyond the edge as well, so X has to stay where it was stopped.
    dragPath(DM_TRANSLATE, {{400, 300, H}, {790, 300, H}, {799, 300, H}, {795, 310, H}});
    EXPECT_NEAR(lastCommand<MoveCommand>()->m_offset.x, reach, 1e-2f) << "the move stops growing at the edge";
    EXPECT_NEAR(model->aabb().getCenter().x, reach, 1e-2f);
}

TEST_F(DragTest, ScaleFollowsThePointerHeightFromThePress)
{
    struct Row
    {
        std::vector<cwmesh::Vector3> path;
        float factor;
    };
    // A hundred pixels up double the size and a hundred down halve it. In the third row the factor
    // is taken from the press: 60 and then 40 more pixels give 2, not 1.6 * 1.4 = 2.24. The fourth
    // goes 100000 pixels down and still ends at 0.001, so the model never shrinks to nothing or
    // turns inside out.
    const Row rows[] = {
        {{{400, 300, H}, {400, 400, H}}, 2.0f},
        {{{400, 300, H}, {400, 200, H}}, 0.5f},
        {{{400, 300, H}, {400, 360, H}, {400, 400, H}}, 2.0f},
        {{{400, 300, H}, {400, -99700, H}}, 0.001f},
        {{{400, 300, H}, {400, 350, H}, {400, 300, H}}, 1.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.factor);
        commands()->clearAllCommand();
        const auto before = placementBits(*model);
        dragPath(DM_SCALE, row.path);
        ASSERT_EQ(recorded(), 1u) << "back at the press height, the drag still leaves its step";
        const ScaleCommand* command = lastCommand<ScaleCommand>();
        ASSERT_NE(command, nullptr);
        EXPECT_NEAR(command->m_factors.x, row.factor, 1e-6f);
        // The drag scales by the same factor on all axes, so the proportions of the model survive.
        EXPECT_EQ(command->m_factors.x, command->m_factors.z);
        EXPECT_NEAR(model->aabb().getSize().x, 10.0f * row.factor, 1e-3f);
        EXPECT_FALSE(editor.manipulation().scaleBox().m_visible);
        ASSERT_TRUE(editor.undo());
        // The undo must give back the exact placement, which also lets each row start from a cube
        // of 10 mm.
        EXPECT_EQ(placementBits(*model), before);
    }
}

TEST_F(DragTest, ScaleTextsShowTheSizeOfTheSelection)
{
    // Three different edges, 10, 20 and 30, show which size each text reports. Fifty pixels up
    // multiply them by 1.5.
    model->scale({1.0f, 2.0f, 3.0f}, SP_MODEL_CENTER, cwmesh::Vector3::zero);
    dragPath(DM_SCALE, {{400, 300, H}, {400, 350, H}});
    EXPECT_EQ(texts[0].text, "X = 15.00mm");
    EXPECT_EQ(texts[1].text, "Y = 30.00mm");
    EXPECT_EQ(texts[2].text, "Z = 45.00mm");
    EXPECT_EQ(texts[2].b, 1.0f);
    const cwmesh::AABB box = model->aabb();
    // The Z text belongs to the middle of the upright box edge at the lowest X and Y. The box is
    // the one after the drag, since the text follows the grown model.
    const cwmesh::Vector2 anchor = windowOf(scene(), {box.min.x, box.min.y, box.getCenter().z});
    EXPECT_EQ(texts[2].x, int(anchor.x));
    EXPECT_EQ(texts[2].y, int(anchor.y));
}

TEST_F(DragTest, DimensionTextsWriteTheirNumbersInTheDefaultLocale)
{
    const std::pair<QLocale::Language, const char*> rows[] = {
        {QLocale::German, "X = 12,50mm"},
        {QLocale::English, "X = 12.50mm"},
    };
    for (const auto& [language, expected] : rows)
    {
        SCOPED_TRACE(expected);
        // The scope must be alive while the drag runs, because the texts are written during its
        // steps. Reading them later under another locale would not change them.
        const graph::test::LocaleScope scope(language);
        dragPath(DM_SCALE, {{400, 300, H}, {400, 325, H}});
        EXPECT_EQ(texts[0].text.toStdString(), expected);
        // Back to 10 mm, so 25 pixels give 12.50 in the second round as well.
        ASSERT_TRUE(editor.undo());
    }
}

TEST_F(DragTest, EveryDragIsOneStepThatUndoesExactly)
{
    model->addSupport(makeSupport());
    // An odd turn and a support give the placement values that do not come out even. An undo that
    // merely calculated backwards would hardly match them to the last bit.
    model->rotate(cwmesh::Vector3(0.3f, 0.5f, 0.8f).normalisedCopy(), 0.7f, RP_MODEL_CENTER, cwmesh::Vector3::zero);
    // The first path mixes floor and vertical steps and ends one pixel below the press, so as a
    // scale drag it leaves a factor just under 1. The second is a move of only a few pixels.
    const std::vector<std::vector<cwmesh::Vector3>> moves = {
        {{400, 300, H}, {413, 297, H}, {421, 310, V}, {431, 305, H}, {431, 299, V}},
        {{400, 300, H}, {401, 303, H}},
    };
    for (const DraggingMode mode : {DM_TRANSLATE, DM_SCALE})
        for (const auto& path : moves)
        {
            commands()->clearAllCommand();
            const auto before = placementBits(*model);
            dragPath(mode, path);
            ASSERT_EQ(recorded(), 1u);
            const auto after = placementBits(*model);
            // Without a real change the comparisons after undo and redo would hold for a drag that
            // did nothing.
            EXPECT_NE(after, before);
            ASSERT_TRUE(editor.undo());
            EXPECT_EQ(placementBits(*model), before);
            ASSERT_TRUE(editor.redo());
            EXPECT_EQ(placementBits(*model), after);
        }
}

TEST_F(DragTest, DragsThatNeverStartRecordNothing)
{
    const auto before = placementBits(*model);
    // Never leaves the press position.
    dragPath(DM_TRANSLATE, {{400, 300, H}, {400, 300, H}, {400, 300, V}});
    // Ends before any step.
    dragPath(DM_SCALE, {{400, 300, H}});
    // No dragging mode.
    dragPath(DM_NONE, {{400, 300, H}, {450, 300, H}});
    // A turn that starts away from the rings.
    dragPath(DM_ROTATE, {{400, 300, H}, {450, 350, H}, {500, 320, H}});
    // Checked once for all four paths: a single recorded step from any of them would make undo
    // possible.
    EXPECT_FALSE(commands()->canUndo());
    EXPECT_EQ(placementBits(*model), before);

    // Outside model editing the mouse does nothing.
    scene()->setRenderMode(RM_SUPPORT_EDIT, true);
    dragPath(DM_TRANSLATE, {{400, 300, H}, {450, 300, H}});
    EXPECT_EQ(placementBits(*model), before);
    EXPECT_FALSE(commands()->canUndo());
}

TEST_F(DragTest, ModesAttachTheGizmoAndTheCutPlane)
{
    editor.setDraggingMode(DM_SCALE);
    // The link runs both ways: the scene draws the gizmo through its pointer, and the gizmo knows
    // the scene it belongs to. Both ends have to be set and cleared together.
    EXPECT_EQ(scene()->m_manipulation, &editor.manipulation());
    EXPECT_EQ(editor.manipulation().scene(), scene());
    EXPECT_EQ(scene()->m_cutPlane, nullptr);
    editor.setDraggingMode(DM_CUT_PLANE);
    EXPECT_EQ(scene()->m_manipulation, nullptr);
    EXPECT_EQ(editor.manipulation().scene(), nullptr);
    EXPECT_NE(scene()->m_cutPlane, nullptr);
    // Choosing the cut plane shows it and lets go of the gizmo, but the editor then reports no
    // dragging mode.
    EXPECT_EQ(editor.getDraggingMode(), DM_NONE);
    // Has to take effect although DM_NONE is already the reported mode. Returning early because
    // nothing seems to change would leave the plane in the scene.
    editor.setDraggingMode(DM_NONE);
    EXPECT_EQ(scene()->m_cutPlane, nullptr);

    // A mode change in the middle of a drag keeps what the drag did, as one step.
    editor.setDraggingMode(DM_TRANSLATE);
    editor.beginDragPickedModel(400, 300);
    editor.dragPickedModel(420, 300, false);
    // No release is sent: the mode change itself has to close the running drag and record it.
    editor.setDraggingMode(DM_SCALE);
    EXPECT_EQ(recorded(), 1u);
    EXPECT_NEAR(model->aabb().getCenter().x, 20.0f, 1e-3f);
}

TEST_F(DragTest, RingsFollowTheSelectionAndAContourModelGetsOnlyTheZRing)
{
    editor.setDraggingMode(DM_ROTATE);
    const RotateCircle& rings = editor.manipulation().rotateCircle();
    ASSERT_TRUE(rings.isShown());
    EXPECT_TRUE(rings.circle(RotateCircle::X).visible);
    expectNear(rings.getPosition(), {0, 0, 5});
    // The larger of a sixth of the plate and half the selection's diagonal plus the tube.
    EXPECT_NEAR(rings.getRadius(), 100.0f / 6.0f, 1e-4f);
    // The model is scaled directly, past the editor. The move by zero and its undo are there to
    // make the editor fit the rings again.
    model->scale({10, 10, 10}, SP_MODEL_CENTER, cwmesh::Vector3::zero);
    editor.translatePickedModel(0, 0, 0);
    editor.undo();
    // The cube is now 100 mm wide, and its half diagonal of 86.6 plus the tube of 0.5 outgrows the
    // plate's share.
    EXPECT_NEAR(rings.getRadius(), 0.5f * std::sqrt(3.0f) * 100.0f + 0.5f, 1e-2f);

    auto data = std::make_shared<cwmesh::slc_data_t>();
    data->layerThickness = 1.0f;
    // One layer with one outline; its last point repeats the first to close it.
    data->layers = {{{{0, 0}, {5, 0}, {5, 5}, {0, 0}}}};
    auto contour = std::make_shared<SlcModel>();
    contour->setData(std::make_shared<RenderSlcData>(data));
    scene()->addModel(contour);
    // The cube stays picked, so this is a mixed selection: one contour model in it is enough to
    // take away the X and Y rings. Its layers are flat outlines, which only a turn about Z keeps
    // flat.
    picks()->setPickMode(PM_ADD);
    picks()->addModel(contour);
    editor.setDraggingMode(DM_ROTATE);
    EXPECT_FALSE(rings.circle(RotateCircle::X).visible);
    EXPECT_FALSE(rings.circle(RotateCircle::Y).visible);
    EXPECT_TRUE(rings.circle(RotateCircle::Z).visible);

    picks()->reset();
    // The result is not checked; the call gives the editor the occasion to look at the now empty
    // selection.
    editor.undo();
    EXPECT_FALSE(rings.isShown()) << "nothing picked, nothing to turn";
}

TEST(ModelManipulationTest, RingPickNeedsTheScene)
{
    // Built without display lists, so this test needs no GL context and no fixture.
    auto model = std::make_shared<MeshModel>(withoutLists(cwmesh::Simple3DObject::makeCube(10)));
    Singleton<PickContainer>::instance()->addModel(model);
    ModelManipulation gizmo;
    gizmo.setDraggingMode(DM_ROTATE);
    ASSERT_TRUE(gizmo.isRotateCircleShown());
    // The rings are shown, but there is no scene to give the view for a pick. 0 stands for no ring
    // hit.
    EXPECT_EQ(gizmo.pickRotateAxis({400, 300}), 0) << "detached from the scene";
    gizmo.setDraggingMode(DM_SCALE);
    EXPECT_FALSE(gizmo.isRotateCircleShown());
    EXPECT_FALSE(gizmo.needRereaderRotateCircle());
    // The pick container is shared by the whole program, so the model must not stay in it for the
    // next test.
    Singleton<PickContainer>::instance()->reset();
}

TEST(RotateCircleTest, RadiusChangesWithinTheToleranceChangeNothing)
{
    RotateCircle rings(10.0f);
    // New rings ask to be drawn once. The flag reads false when asked again below, with no drawing
    // in between, so a test has to make its change before each expected true.
    EXPECT_TRUE(rings.isNeedRerender());
    EXPECT_FALSE(rings.isShown());
    cwmesh::Vector3 v(1, 2, 3);
    float degree = 42.0f;
    // Without an active ring both outputs must keep what the caller put in, here (1, 2, 3) and 42.
    rings.getIntersectPointAndDegree({0, 0}, v, degree);
    expectNear(v, {1, 2, 3});
    EXPECT_EQ(degree, 42.0f) << "no active ring";
    EXPECT_FALSE(rings.isNeedRerender());

    // A change of 0.0009 is swallowed: the old radius stays exactly and no redraw is asked for.
    // The 0.002 further down is taken over, so the tolerance lies between the two.
    rings.setRadius(10.0009f);
    EXPECT_EQ(rings.getRadius(), 10.0f);
    EXPECT_FALSE(rings.isNeedRerender());
    rings.setSize(0.5009f);
    EXPECT_EQ(rings.getSize(), 0.5f);
    EXPECT_FALSE(rings.isNeedRerender());
    rings.setRadius(10.002f);
    EXPECT_EQ(rings.getRadius(), 10.002f);
    // The new radius must reach the single circles too, or the drawn rings would differ from the
    // radius reported.
    EXPECT_EQ(rings.circle(RotateCircle::Y).radius(), 10.002f);
    EXPECT_TRUE(rings.isNeedRerender());
}

TEST(RotateCircleTest, ShowAndPickWithoutRings)
{
    RotateCircle rings(10.0f);
    const int viewport[4] = {0, 0, 100, 100};
    const double projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The rings have not been shown yet, so even a pick in the middle of the viewport finds
    // nothing.
    EXPECT_EQ(rings.pointPick({50, 50}, cwmesh::Matrix4::identity, projection, viewport), 0);
    const float* white = rings.getRotateAxisColor();
    // With no active ring the colour is white, and its four components of 1 add up to 4.
    EXPECT_EQ(white[0] + white[1] + white[2] + white[3], 4.0f);
    struct Row
    {
        int flags;
        bool x, y, z;
    };
    // The flags are bits: 4 is Z, and 3 is X and Y together. 0 does not hide the rings but stands
    // for all three.
    for (const Row& r : {Row{0, true, true, true}, Row{4, false, false, true}, Row{3, true, true, false}})
    {
        rings.show(r.flags);
        EXPECT_EQ(rings.circle(RotateCircle::X).visible, r.x) << r.flags;
        EXPECT_EQ(rings.circle(RotateCircle::Y).visible, r.y) << r.flags;
        EXPECT_EQ(rings.circle(RotateCircle::Z).visible, r.z) << r.flags;
    }
    // The arc is switched on first so that hide() has to take away both the rings and the arc.
    rings.showAngleArc();
    rings.hide();
    EXPECT_FALSE(rings.isShown());
    EXPECT_FALSE(rings.isAngleArcShown());
}

// Turning a model onto a clicked face.

namespace
{

class OrientTest : public DragTest
{
protected:
    // Clicks the scene point from the side the camera looks from; returns the result.
    bool clickAt(const cwmesh::Vector3& eye, const cwmesh::Vector3& up, const cwmesh::Vector3& p)
    {
        // The view must be set before windowOf, which projects the point through the current one.
        fixView(scene(), eye, up);
        const cwmesh::Vector2 w = windowOf(scene(), p);
        // Starts as true, so a false seen by the test was written by orientModel.
        hasSupport = true;
        return editor.orientModel(w.x, w.y, hasSupport);
    }

    bool hasSupport = true;
};

} // namespace

TEST_F(OrientTest, TheClickedFaceEndsDownOnThePlate)
{
    struct Row
    {
        std::string face;
        cwmesh::Vector3 eye, up, point, normal;
        // The model's turn: a column of its rotation that the turn's axis keeps.
        int keptColumn;
        cwmesh::Vector3 column;
    };
    // From +X down to -Z the turn goes about Y, so the Y column stays. For the top face any level
    // axis would do for the half turn, and the test pins it to X. The bottom face already points
    // down and needs no turn.
    const Row rows[] = {
        {"side +X", {500, 0, 0}, {0, 0, 1}, {5, 1, 4}, {1, 0, 0}, 1, {0, 1, 0}},
        {"top", {0, 0, 500}, {0, 1, 0}, {1, 2, 10}, {0, 0, 1}, 0, {1, 0, 0}},
        {"bottom", {0, 0, -500}, {0, 1, 0}, {1, 2, 0}, {0, 0, -1}, 0, {1, 0, 0}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.face);
        commands()->clearAllCommand();
        scene()->clearModel();
        picks()->reset();
        model = cube({0, 0, 0});
        const auto before = placementBits(*model);
        // Taken before the turn. It carries the clicked point into model coordinates, so the same
        // spot can be found again afterwards.
        const cwmesh::Matrix4 inverse = model->fullTransformedMatrix(false).inverse();
        ASSERT_TRUE(clickAt(row.eye, row.up, row.point));
        EXPECT_FALSE(hasSupport);
        // The bottom face counts as well: nothing has to move, yet the click leaves its step in
        // the history.
        ASSERT_EQ(recorded(), 1u);
        expectNear(model->rotation() * row.normal, {0, 0, -1});
        expectNear(model->rotation().getColumn(row.keptColumn), row.column);
        // Where the clicked point went.
        const cwmesh::Vector3 moved = model->fullTransformedMatrix(false) * (inverse * row.point);
        // The clicked point and the lowest point of the model are both at 0, so the face lies on
        // the plate and not above or below it.
        EXPECT_NEAR(moved.z, 0.0f, 1e-4f);
        EXPECT_NEAR(model->aabb().min.z, 0.0f, 1e-4f);
        if (row.face == "bottom")
        {
            expectNear(lastCommand<ModelOrientationCommand>()->offset(), cwmesh::Vector3::zero);
            expectNear(model->rotation().getColumn(2), {0, 0, 1});
        }
        const auto after = placementBits(*model);
        ASSERT_TRUE(editor.undo());
        EXPECT_EQ(placementBits(*model), before);
        ASSERT_TRUE(editor.redo());
        EXPECT_EQ(placementBits(*model), after);
    }
}

TEST_F(OrientTest, MissesSupportsAndContourModelsAreRefused)
{
    const auto before = placementBits(*model);
    EXPECT_FALSE(clickAt({0, 0, 500}, {0, 1, 0}, {60, 60, 0})) << "empty space";
    EXPECT_FALSE(hasSupport);

    model->addSupport(makeSupport());
    // Refused because of the support, and hasSupport tells the caller so. A click that hits
    // nothing answers false with the flag false.
    EXPECT_FALSE(clickAt({0, 0, 500}, {0, 1, 0}, {1, 1, 10}));
    EXPECT_TRUE(hasSupport);
    model->clearSupport();

    auto data = std::make_shared<cwmesh::slc_data_t>();
    data->layerThickness = 1.0f;
    const std::vector<cwmesh::Vector2> square{{20, 20}, {30, 20}, {30, 30}, {20, 30}, {20, 20}};
    // Three layers of 1 mm make a block 3 mm high, so the click at z = 2 meets it.
    data->layers = {{square}, {square}, {square}};
    auto contour = std::make_shared<SlcModel>();
    contour->setData(std::make_shared<RenderSlcData>(data));
    scene()->addModel(contour);
    PickInfo info;
    fixView(scene(), {0, 0, 500}, {0, 1, 0});
    // Proves first that the click does reach the contour model; otherwise the refusal below could
    // simply be a miss.
    ASSERT_TRUE(scene()->pointPick(info, windowOf(scene(), {25, 25, 2})));
    ASSERT_EQ(info.model, contour) << "contour models answer picks";
    // What the refusal prints is caught to keep the test output short, and its wording is not
    // checked.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(clickAt({0, 0, 500}, {0, 1, 0}, {25, 25, 2}));
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(hasSupport);
    EXPECT_FALSE(commands()->canUndo());
    EXPECT_EQ(placementBits(*model), before);
}

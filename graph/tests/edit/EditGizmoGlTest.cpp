/*
 * Renders the move, rotate and scale gizmos into an off-screen buffer and checks what they draw,
 * which ring a pixel picks, and how a drag becomes an angle, a text and one undoable command. The
 * fixture puts one picked cube into the shared scene, and its helpers turn points in space into
 * pixels, so that the tests aim at the gizmo as a mouse would. Each test sets a view, then a
 * dragging mode, and draws before it picks or drags. Scene, selection and histories outlive a
 * test, so they are emptied on both sides of it.
 */
#include "BaseFrame.h"
#include "CommandManager.h"
#include "EditManagerImpl.h"
#include "FixedView.h"
#include "GlTest.h"
#include "EditTestSupport.h"
#include "MeshModel.h"
#include "ModelManipulation.h"
#include "PickContainer.h"
#include "PublicFunc.h"
#include "RotateCircle.h"
#include "RotateCommand.h"
#include "Scene.h"
#include "ShaderManager.h"
#include "Simple3DObject.h"
#include "Singleton.h"

#include <GL/gl.h>
#include <QImage>
#include <QOpenGLFramebufferObject>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace graph;
using graph::test::commands;
using graph::test::expectNear;
using graph::test::picks;
using graph::test::scene;
using graph::test::placementBits;
using graph::test::windowOf;

namespace
{

// The buffer and the scene's viewport share this size, so a window coordinate is also a buffer
// pixel.
constexpr int viewWidth = 640;
constexpr int viewHeight = 480;




// The GL state a gizmo must leave as it found it.
struct GlState
{
    // In the order of the list in read(): lighting, depth test, blending, face culling.
    std::array<GLboolean, 4> enabled{};
    GLfloat lineWidth = 0;
    std::array<GLfloat, 4> colour{};
    std::array<GLdouble, 16> modelView{};
    // Shows a push without its pop even when the matrix on top happens to be the same.
    GLint depth = 0;

    static GlState read()
    {
        GlState s;
        const GLenum caps[4] = {GL_LIGHTING, GL_DEPTH_TEST, GL_BLEND, GL_CULL_FACE};
        for (int i = 0; i < 4; ++i)
            s.enabled[i] = glIsEnabled(caps[i]);
        glGetFloatv(GL_LINE_WIDTH, &s.lineWidth);
        glGetFloatv(GL_CURRENT_COLOR, s.colour.data());
        glGetDoublev(GL_MODELVIEW_MATRIX, s.modelView.data());
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &s.depth);
        return s;
    }
    // Compares the floats exactly: a value that was saved and set again is expected to read back
    // unchanged.
    bool operator==(const GlState& o) const
    {
        return enabled == o.enabled && lineWidth == o.lineWidth && colour == o.colour && modelView == o.modelView &&
               depth == o.depth;
    }
};

// The document's scene over a 100 mm volume, drawn by its own render into an off-screen
// buffer, with a 20 mm cube picked in the middle of the plate.
class GizmoGlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The shader manager is shared between tests, so only the first one to get here
        // initializes it.
        ShaderManager* shaders = Singleton<ShaderManager>::instance();
        if (!shaders->isInitialized())
        {
            ASSERT_TRUE(shaders->initialize());
        }
        // A framebuffer object has no depth buffer unless asked for one, and the depth test needs
        // it to hide what lies behind.
        fbo = std::make_unique<QOpenGLFramebufferObject>(viewWidth, viewHeight,
                                                         QOpenGLFramebufferObject::CombinedDepthStencil);
        ASSERT_TRUE(fbo->bind());
        // Keeps what the initialization prints out of the test log.
        testing::internal::CaptureStdout();
        scene()->setViewPort(0, 0, viewWidth, viewHeight);
        scene()->initialize({100, 100, 100});
        testing::internal::GetCapturedStdout();
        scene()->setRenderMode(RM_MODEL_EDIT, true);
        scene()->clearModel();
        picks()->reset();
        commands()->clearAllCommand();
        model = graph::test::standingCube(cwmesh::Vector3::zero, 20.0f, true);
        picks()->addModel(model);
        look(VM_HOME, PRM_PERSPECTIVE);
    }

    void TearDown() override
    {
        // Ends the dragging mode first, while the model it works on is still picked and in the
        // scene.
        editor.setDraggingMode(DM_NONE);
        picks()->reset();
        scene()->clearModel();
        commands()->clearAllCommand();
        fbo->release();
    }

    // Orthographic views are zoomed in around the cube so that the rings' tube is a few
    // pixels thick: the pick takes whole pixels.
    void look(ViewMode view, ProjectionMode projection = PRM_ORTHOGRAPHIC, float zoom = 2.5f)
    {
        scene()->setProjectionMode(projection);
        scene()->setView(view);
        // The zoom counts for orthographic views only. It is centred on (0, 0, 10), the middle of
        // the 20 mm cube that stands on the plate.
        if (projection == PRM_ORTHOGRAPHIC)
            scene()->setScale(zoom, {0, 0, 10});
        draw();
    }

    // Draws the scene; the picture goes to the test folder under the name.
    QImage draw(const char* name = nullptr)
    {
        scene()->render();
        QImage image = fbo->toImage();
        // The wrapper reads the same bytes as RGB32, which ignores alpha, so blending leaves no
        // see-through spots in the saved picture. It copies nothing and must not outlive the
        // image; the caller gets the original format.
        if (name)
            QImage(image.constBits(), image.width(), image.height(), image.bytesPerLine(), QImage::Format_RGB32)
                .save(QString::fromStdString(testing::TempDir() + name));
        return image;
    }

    // The pixel nearest to where the point is seen.
    // The scene's projection and view, for drawing a gizmo outside the scene's own render.
    static void loadViewMatrices()
    {
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixd(scene()->m_projection);
        // The modelview matrix stays the current one on return, and both matrices are overwritten
        // without being saved.
        glMatrixMode(GL_MODELVIEW);
        double view[16];
        PublicFunc::toGLMatrix(scene()->getCameraViewMatrix(), view);
        glLoadMatrixd(view);
    }

    // Rounds instead of cutting: 12.6 becomes 13, where the int casts of the callers alone would
    // give 12.
    cwmesh::Vector2 at(const cwmesh::Vector3& p) const
    {
        const cwmesh::Vector2 w = windowOf(scene(), p);
        return {std::floor(w.x + 0.5f), std::floor(w.y + 0.5f)};
    }

    ModelManipulation* gizmo() const { return scene()->m_manipulation; }
    // Reached through the editor, while gizmo() goes through the scene; the tests expect a pick
    // made with one to show in the other.
    const RotateCircle& rings() const { return editor.manipulation().rotateCircle(); }

    // A point of a ring at the angle in degrees, seen from the rings' centre.
    cwmesh::Vector3 onRing(RotateCircle::Axis axis, float degrees) const
    {
        // The point is built in the ring's own plane, where 0 degrees is local +X and 90 degrees
        // is (0, r, 0). The ring's rotation then turns it into space and the centre is added.
        const float a = degrees * cwmesh::Math::deg2Rad;
        const float r = rings().getRadius();
        const cwmesh::Vector3 local(r * std::cos(a), r * std::sin(a), 0.0f);
        return rings().getPosition() + rings().circle(axis).rotationMatrix() * local;
    }

    void drag(const cwmesh::Vector2& from, const std::vector<cwmesh::Vector2>& steps)
    {
        editor.beginDragPickedModel(int(from.x), int(from.y));
        for (const cwmesh::Vector2& p : steps)
            editor.dragPickedModel(int(p.x), int(p.y), false);
        editor.endDragPickedModel();
    }

    std::unique_ptr<QOpenGLFramebufferObject> fbo;
    EditManagerImpl editor;
    std::shared_ptr<MeshModel> model;
};

// Counts pixels that differ in any channel, alpha included. Both images must have the same size,
// as the bounds come from the first alone.
int differingPixels(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

} // namespace

TEST_F(GizmoGlTest, GizmosDrawWithoutErrorsAndRestoreTheState)
{
    look(VM_HOME);
    // The reference picture, taken before a dragging mode is set.
    const QImage plain = draw();
    struct Row
    {
        DraggingMode mode;
        const char* picture;
    };
    for (const Row& row : {Row{DM_TRANSLATE, "gizmo_move.png"}, Row{DM_ROTATE, "gizmo_rotate.png"},
                           Row{DM_SCALE, "gizmo_scale.png"}})
    {
        SCOPED_TRACE(row.picture);
        editor.setDraggingMode(row.mode);
        draw();
        const cwmesh::Vector2 press = row.mode == DM_ROTATE ? at(onRing(RotateCircle::Z, 300)) : at({0, 0, 0});
        // The pick comes before the drag and makes the Z ring the active one.
        if (row.mode == DM_ROTATE)
            ASSERT_EQ(gizmo()->pickRotateAxis(press), RotateCircle::Z);
        editor.beginDragPickedModel(int(press.x), int(press.y));
        // The ring is dragged from 300 to 10 degrees, which is 70 degrees forward across the seam;
        // the other gizmos move by 60 and 40 pixels.
        const cwmesh::Vector2 to = row.mode == DM_ROTATE ? at(onRing(RotateCircle::Z, 10)) : press + cwmesh::Vector2(60, 40);
        editor.dragPickedModel(int(to.x), int(to.y), false);

        // The gizmo alone, with the view's matrices and the scene's usual state.
        loadViewMatrices();
        glEnable(GL_LIGHTING);
        glEnable(GL_DEPTH_TEST);
        glLineWidth(1.0f);
        // Four different components, none of them the GL default of 1, so that a colour reset to
        // white would fail the comparison.
        glColor4f(0.2f, 0.4f, 0.6f, 0.8f);
        // GL hands out its error flags one per call. Draining them here makes the check below
        // speak for the gizmo's render alone.
        while (glGetError() != GL_NO_ERROR)
        {
        }
        const GlState before = GlState::read();
        gizmo()->render();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_TRUE(GlState::read() == before) << "the gizmo puts the state back";

        const QImage shown = draw(row.picture);
        EXPECT_GT(differingPixels(plain, shown), 200) << "the gizmo shows";
        editor.endDragPickedModel();
        // However many moves a drag has, it must end as a single step.
        EXPECT_EQ(commands()->commandStack()->undoCommands().size(), 1u);
        // The next row needs the cube back in place. Clearing also drops the redo step, so its
        // count starts from zero.
        ASSERT_TRUE(editor.undo());
        commands()->clearAllCommand();
    }
}

TEST_F(GizmoGlTest, RingPickPrefersTheNearestAndXBeforeY)
{
    // From above the Z ring is a full circle, while the X and Y rings are seen edge-on as lines
    // along Y and X.
    look(VM_TOP);
    editor.setDraggingMode(DM_ROTATE);
    draw("gizmo_rings_top.png");
    const cwmesh::Vector3 c = rings().getPosition();
    // Straight down through the centre both the X and the Y ring are met at their top,
    // at the same distance.
    EXPECT_EQ(gizmo()->pickRotateAxis(at(c)), RotateCircle::X);
    // The pick that changed the active ring leaves this flag set, and the next draw clears it.
    EXPECT_TRUE(gizmo()->needRereaderRotateCircle());
    draw();
    EXPECT_FALSE(gizmo()->needRereaderRotateCircle());
    // Over the Z ring where the Y ring stands up from it: the Y ring is nearer the eye.
    EXPECT_EQ(gizmo()->pickRotateAxis(at(onRing(RotateCircle::Z, 0))), RotateCircle::Y);
    // At 45 degrees neither of the edge-on rings crosses the Z ring, so nothing nearer hides it.
    EXPECT_EQ(gizmo()->pickRotateAxis(at(onRing(RotateCircle::Z, 45))), RotateCircle::Z);
    EXPECT_EQ(gizmo()->pickRotateAxis(at(c + cwmesh::Vector3(3, 3, 0))), 0) << "inside, off every ring";
    // A miss while the rings are shown also clears the active ring, unlike the hidden case below.
    EXPECT_EQ(rings().getRotateAxis(), 0);

    EXPECT_EQ(gizmo()->pickRotateAxis(at(onRing(RotateCircle::Z, 45))), RotateCircle::Z);
    gizmo()->hideRotateCircle();
    EXPECT_EQ(gizmo()->pickRotateAxis(at(onRing(RotateCircle::Z, 45))), 0);
    EXPECT_EQ(rings().getRotateAxis(), RotateCircle::Z) << "nothing shown: the active ring stays";
}

TEST_F(GizmoGlTest, AngleUnwrapsAcrossTheSeamAndTheArcStaysWithinOneTurn)
{
    look(VM_TOP);
    editor.setDraggingMode(DM_ROTATE);
    draw();
    struct Row
    {
        std::vector<float> path;
        // The end angle counted on past the seam, so it may lie below 0 or above 360.
        float last;
        // The last angle minus the first with whole turns taken off and the sign kept.
        float sweep;
    };
    // Row four counts 20, 100, 200, 300, 370, 390: the difference of 370 leaves a sweep of 10. Row
    // five runs backwards to -110, which is -410 from 300 and leaves -50. Each step is under half
    // a turn, so its direction is unambiguous.
    const Row rows[] = {
        {{350, 355, 5}, 365, 15},
        {{10, 5, 355}, -5, -15},
        {{20, 20}, 20, 0},
        {{20, 100, 200, 300, 10, 30}, 390, 10},
        {{300, 200, 100, 10, 300, 250}, -110, -50},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path.size());
        // A new circle for each row carries no turns over. It takes the radius and centre of the
        // gizmo's rings, so onRing() gives points on it too.
        RotateCircle circle(rings().getRadius());
        circle.setPosition(rings().getPosition());
        circle.show(RotateCircle::Z);
        loadViewMatrices();
        circle.render();
        int viewport[4];
        scene()->getViewport(viewport);
        const auto point = [&](float degrees) { return at(onRing(RotateCircle::Z, degrees)); };
        ASSERT_EQ(circle.pointPick(point(row.path[0]), scene()->getCameraViewMatrix(), scene()->m_projection,
                                   viewport),
                  RotateCircle::Z);
        cwmesh::Vector3 v;
        EXPECT_NEAR(circle.setBeginAngleArc(point(row.path[0]), v), row.path[0], 0.5f);
        float last = 0.0f;
        // Only the last result is kept, but the steps between matter: going from 20 straight to 30
        // would end at 30, not at 390.
        for (std::size_t i = 1; i < row.path.size(); ++i)
            last = circle.setEndAngleArc(point(row.path[i]), v);
        EXPECT_NEAR(last, row.last, 1.0f);
        EXPECT_NEAR(circle.angleArc().degree(), row.sweep, 1.0f);
        // The vector handed back runs from the circle's centre to the ring at the last angle.
        expectNear(v, onRing(RotateCircle::Z, row.path.back()) - circle.getPosition(), 0.2f);
    }
}

TEST_F(GizmoGlTest, AngleTextWritesItsNumberInTheDefaultLocale)
{
    look(VM_TOP);
    editor.setDraggingMode(DM_ROTATE);
    draw();
    struct Row
    {
        QLocale::Language language;
        QChar point;
        QChar other;
    };
    for (const Row& row : {Row{QLocale::German, ',', '.'}, Row{QLocale::English, '.', ','}})
    {
        SCOPED_TRACE(QLocale::languageToString(row.language).toStdString());
        // Has to last to the end of the row, as both the text and the QLocale() that parses it use
        // the default locale.
        const graph::test::LocaleScope scope(row.language);
        const cwmesh::Vector2 press = at(onRing(RotateCircle::Z, 45));
        ASSERT_EQ(gizmo()->pickRotateAxis(press), RotateCircle::Z);
        const cwmesh::Vector2 end = at(onRing(RotateCircle::Z, 90));
        editor.beginDragPickedModel(int(press.x), int(press.y));
        editor.dragPickedModel(int(end.x), int(end.y), false);
        TextInfo x, y, z;
        editor.getDragTextInfo(x, y, z);
        editor.endDragPickedModel();
        ASSERT_TRUE(z.text.endsWith(QChar(0x00B0))) << z.text.toStdString();
        // Two decimals and the degree sign follow the mark: "45,00°" has six characters and its
        // comma at index 2.
        EXPECT_EQ(z.text.indexOf(row.point), z.text.size() - 4) << z.text.toStdString();
        EXPECT_FALSE(z.text.contains(row.other)) << z.text.toStdString();
        bool ok = false;
        EXPECT_NEAR(QLocale().toDouble(z.text.chopped(1), &ok), 45.0, 0.5);
        EXPECT_TRUE(ok);
        ASSERT_TRUE(editor.undo());
    }
}

TEST_F(GizmoGlTest, TheXRingTurnsAboutNegativeXAndOneUndoRestoresExactly)
{
    // Seen along X, the X ring faces the eye as a full circle.
    look(VM_RIGHT);
    editor.setDraggingMode(DM_ROTATE);
    draw("gizmo_rings_side.png");
    const auto before = placementBits(*model);
    const cwmesh::Vector2 press = at(onRing(RotateCircle::X, 45));
    ASSERT_EQ(gizmo()->pickRotateAxis(press), RotateCircle::X);
    editor.beginDragPickedModel(int(press.x), int(press.y));
    // An intermediate stop. The angle is measured from the press, so the result is 80 - 45 = 35;
    // adding up 15 and 35 would give 50.
    editor.dragPickedModel(int(at(onRing(RotateCircle::X, 60)).x), int(at(onRing(RotateCircle::X, 60)).y), false);
    const cwmesh::Vector2 end = at(onRing(RotateCircle::X, 80));
    editor.dragPickedModel(int(end.x), int(end.y), false);
    EXPECT_TRUE(rings().isAngleArcShown());
    draw("gizmo_rings_turning.png");
    TextInfo x, y, z;
    editor.getDragTextInfo(x, y, z);
    ASSERT_TRUE(x.text.endsWith(QChar(0x00B0))) << x.text.toStdString();
    EXPECT_NEAR(x.text.chopped(1).toDouble(), 35.0, 0.5);
    EXPECT_EQ(x.text.indexOf('.'), x.text.size() - 4) << "two decimals";
    EXPECT_EQ(x.r, 1.0f);
    // Null, not merely empty: an axis that is not being turned gets no text.
    EXPECT_TRUE(y.text.isNull());
    editor.endDragPickedModel();
    EXPECT_FALSE(rings().isAngleArcShown());

    ASSERT_EQ(commands()->commandStack()->undoCommands().size(), 1u);
    const auto* command = dynamic_cast<RotateCommand*>(commands()->commandStack()->undoCommands().back());
    ASSERT_NE(command, nullptr);
    // The direction sits in the axis, and the angle, kept in radians, stays positive.
    expectNear(command->m_axis, {-1, 0, 0});
    EXPECT_NEAR(command->m_angle, 35.0f * cwmesh::Math::deg2Rad, 0.5f * cwmesh::Math::deg2Rad);
    // About -X by a positive angle the top of the model leans towards +Y.
    const float a = 35.0f * cwmesh::Math::deg2Rad;
    // For 35 degrees the model's up direction becomes about (0, 0.574, 0.819).
    expectNear(model->rotation() * cwmesh::Vector3(0, 0, 1), {0, std::sin(a), std::cos(a)}, 0.01f);

    ASSERT_TRUE(editor.undo());
    // Compared bit by bit: turning back by the opposite angle could leave rounding errors and
    // would not be enough.
    EXPECT_EQ(placementBits(*model), before);
}

/*
 * Draws into an off-screen buffer and checks what a scene does with its viewport, projection, zoom
 * and preset views, and how window points and scene points convert into each other. A test changes
 * the view or projection first and then calls setFrustum, so that the conversions use current
 * matrices; tests that draw or read depth also load the model-view matrix. Colours are read back
 * from the buffer and compared with each other rather than with fixed values, except for the facet
 * outline. Each test has a Scene of its own, but the ring reads its viewport from the Scene
 * singleton.
 */
#include "BaseFrame.h"
#include "Camera.h"
#include "Circle.h"
#include "CutPlane.h"
#include "GlTest.h"
#include "GraphTestSupport.h"
#include "Scene.h"
#include "ShaderManager.h"
#include "Singleton.h"
#include "VisualTriangle.h"

#include <GL/gl.h>
#include <QImage>
#include <QOpenGLFramebufferObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

using namespace graph;
using graph::test::BoxModel;
using graph::test::expectNear;

namespace
{

using Rgba = std::array<int, 4>;
// Width and height differ, so a mix-up of the two changes the results.
constexpr int viewWidth = 240;
constexpr int viewHeight = 180;

// A scene over a 100 x 100 x 100 volume drawn into an off-screen buffer of the view's size.
class SceneViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ShaderManager* shaders = Singleton<ShaderManager>::instance();
        // The shader manager is a singleton and keeps its shaders from one test to the next, so
        // only the first test has to initialize it.
        if (!shaders->isInitialized())
        {
            ASSERT_TRUE(shaders->initialize());
        }
        // The depth attachment is required: viewportToScene works from the depth under a pixel.
        fbo = std::make_unique<QOpenGLFramebufferObject>(viewWidth, viewHeight, QOpenGLFramebufferObject::CombinedDepthStencil);
        ASSERT_TRUE(fbo->bind());
        testing::internal::CaptureStdout();
        scene.setViewPort(0, 0, viewWidth, viewHeight);
        scene.initialize({100, 100, 100});
        testing::internal::GetCapturedStdout();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    void TearDown() override { fbo->release(); }

    // The model-view matrix the scene draws with.
    void loadSceneMatrix()
    {
        // setFrustum prepares the projection. The matrix mode is then chosen explicitly, so that
        // the view matrix cannot end up in the projection slot.
        scene.setFrustum();
        glMatrixMode(GL_MODELVIEW);
        double gl[16];
        PublicFunc::toGLMatrix(scene.getCameraViewMatrix(), gl);
        glLoadMatrixd(gl);
    }

    void drawFrame()
    {
        loadSceneMatrix();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Only the frame is drawn, never the models; pixels read afterwards show walls and bands
        // without a model in front.
        scene.m_baseFrame->render();
    }

    static Rgba pixel(int x, int y)
    {
        unsigned char rgba[4] = {};
        // Rows count from the bottom in OpenGL, as they do in sceneToViewport, so pixelAt needs no
        // flip.
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    Rgba pixelAt(const cwmesh::Vector3& scenePoint)
    {
        const cwmesh::Vector3 w = scene.sceneToViewport(scenePoint);
        return pixel(static_cast<int>(w.x), static_cast<int>(w.y));
    }

    // The images are for looking at; a failed save does not fail the test.
    void save(const char* name) { fbo->toImage().save(QString::fromStdString(testing::TempDir() + name)); }

    Scene scene;
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
};

bool finite(const double* m)
{
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m[i]))
            return false;
    return true;
}

} // namespace

TEST_F(SceneViewTest, ViewportSizesOfZeroStayUsable)
{
    testing::internal::CaptureStdout();
    // A height of 0 would be a divisor in the aspect ratio, so it is raised to 1, and the printed
    // line shows the corrected value.
    scene.setViewPort(0, 0, 640, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    int vp[4] = {};
    scene.getViewport(vp);
    EXPECT_EQ(vp[3], 1);
    EXPECT_NE(out.find("Scene, viewport(0, 0, 640, 1)"), std::string::npos) << out;
    testing::internal::CaptureStdout();
    scene.setViewPort(0, 0, 0, 0);
    testing::internal::GetCapturedStdout();
    for (ProjectionMode mode : {PRM_PERSPECTIVE, PRM_ORTHOGRAPHIC})
    {
        scene.setProjectionMode(mode);
        scene.setFrustum();
        // A division by zero would leave infinities or NaN in the matrix, which finite() detects.
        EXPECT_TRUE(finite(scene.m_projection)) << "projection mode " << mode;
    }
}

TEST_F(SceneViewTest, ZoomLimitsAndScaleFloor)
{
    const cwmesh::Matrix4 before = scene.getViewMatrix();
    // Too small and too large factors are refused as a whole and not cut down to the limit, so
    // both the matrix and the factor stay as they were.
    scene.scale(1e-4f, {0, 0, 0});
    EXPECT_EQ(scene.getViewMatrix(), before) << "a zoom beyond the limit is refused";
    EXPECT_EQ(scene.scaleFactor(), 1.0f);
    scene.scale(1e6f, {0, 0, 0});
    EXPECT_EQ(scene.getViewMatrix(), before);
    scene.scale(2.0f, {0, 0, 0});
    EXPECT_FLOAT_EQ(scene.scaleFactor(), 2.0f);
    EXPECT_NE(scene.getViewMatrix(), before);
    scene.setScale(0.1f, {0, 0, 0});
    EXPECT_FLOAT_EQ(scene.scaleFactor(), 0.2f);
}

TEST_F(SceneViewTest, OrthographicAndBackRestoresCameraDistance)
{
    const float y = scene.m_camera->position().y;
    scene.setProjectionMode(PRM_ORTHOGRAPHIC);
    scene.setFrustum();
    // The orthographic projection moves the camera, so the perspective distance has to be kept
    // elsewhere and come back exactly.
    EXPECT_NE(scene.m_camera->position().y, y);
    EXPECT_EQ(scene.updateType(), UT_ALL);
    scene.setProjectionMode(PRM_PERSPECTIVE);
    EXPECT_EQ(scene.m_camera->position().y, y);
}

namespace
{

// Where the build volume lands in the window, in shares of the window's width and height.
struct Framing
{
    float left, right, bottom, top;
    float height() const { return top - bottom; }
    float middleX() const { return (left + right) / 2; }
    float middleY() const { return (bottom + top) / 2; }
};

Framing framing(const Scene& scene, const cwmesh::AABB& volume)
{
    // The bounds start inside out, so the first corner replaces all four.
    Framing f{1e9f, -1e9f, 1e9f, -1e9f};
    for (int corner = 0; corner < 8; ++corner)
    {
        // The three bits of the counter choose min or max for x, y and z: corner 5 is binary 101
        // and takes max x, min y and max z.
        const cwmesh::Vector3 p(corner & 1 ? volume.max.x : volume.min.x, corner & 2 ? volume.max.y : volume.min.y,
                                corner & 4 ? volume.max.z : volume.min.z);
        const cwmesh::Vector3 w = scene.sceneToViewport(p);
        f.left = std::min(f.left, w.x / viewWidth);
        f.right = std::max(f.right, w.x / viewWidth);
        f.bottom = std::min(f.bottom, w.y / viewHeight);
        f.top = std::max(f.top, w.y / viewHeight);
    }
    return f;
}

} // namespace

TEST_F(SceneViewTest, PresetViewsFrameTheBuildVolumeInBothProjections)
{
    // The same volume that SetUp gives the scene: centred in x and y, standing on z = 0.
    const cwmesh::AABB volume({-50, -50, 0}, {50, 50, 100});
    const struct
    {
        ViewMode view;
        // The share of the window's height that the volume should take up.
        float fill;
    } views[] = {{VM_HOME, 0.85f}, {VM_TOP, 0.7f},  {VM_BOTTOM, 0.7f}, {VM_FRONT, 0.7f},
                 {VM_BACK, 0.7f},  {VM_LEFT, 0.7f}, {VM_RIGHT, 0.7f}};
    for (ProjectionMode mode : {PRM_ORTHOGRAPHIC, PRM_PERSPECTIVE})
        for (const auto& v : views)
        {
            SCOPED_TRACE(testing::Message() << "projection " << mode << ", view " << v.view);
            scene.setProjectionMode(mode);
            scene.setView(v.view);
            // This has to follow the view and the projection mode, since framing() projects with
            // the result.
            scene.setFrustum();
            const Framing f = framing(scene, volume);
            // A perspective shows the near side larger than the far one: the fit is looser there.
            const float tolerance = mode == PRM_ORTHOGRAPHIC ? 0.02f : 0.12f;
            EXPECT_NEAR(f.height(), v.fill, tolerance);
            EXPECT_NEAR(f.middleY(), 0.5f, tolerance * 0.75f);
            EXPECT_NEAR(f.middleX(), 0.5f, tolerance * 0.75f);
            // Together these four checks keep the whole volume inside the window.
            EXPECT_GT(f.left, 0.0f);
            EXPECT_LT(f.right, 1.0f);
            EXPECT_GT(f.bottom, 0.0f);
            EXPECT_LT(f.top, 1.0f);
        }
}

TEST_F(SceneViewTest, SwitchingProjectionKeepsTheFramingAndTheZoom)
{
    const cwmesh::AABB volume({-50, -50, 0}, {50, 50, 100});
    scene.setView(VM_HOME);
    scene.setFrustum();
    const Framing perspective = framing(scene, volume);
    scene.setProjectionMode(PRM_ORTHOGRAPHIC);
    scene.setFrustum();
    const Framing orthographic = framing(scene, volume);
    EXPECT_NEAR(orthographic.height(), perspective.height(), 0.12f);
    EXPECT_NEAR(orthographic.middleY(), 0.5f, 0.02f);

    // The zoom enlarges by its factor once, not by its square.
    const cwmesh::Vector3 centre = scene.getViewMatrix() * volume.getCenter();
    scene.scale(1.5f, centre);
    scene.setFrustum();
    // From a share of about 0.85 this gives about 1.28, more than the window; the projected
    // corners are not clipped, so it can still be measured.
    EXPECT_NEAR(framing(scene, volume).height(), 1.5f * orthographic.height(), 0.02f);
    scene.setProjectionMode(PRM_PERSPECTIVE);
    scene.setFrustum();
    EXPECT_NEAR(framing(scene, volume).height(), 1.5f * perspective.height(), 0.15f);
}

TEST_F(SceneViewTest, RotateSpacesAndBackView)
{
    const cwmesh::Matrix4 rotation = scene.m_rotateMatrix;
    // Called to have the matrix computed and no longer marked dirty, so that the mark checked
    // below comes from rotate.
    scene.getViewMatrix();
    // With this space value the rotation stays as it is, but the view matrix is still marked for
    // recomputing.
    scene.rotate({10, 20, 30}, {1, 2, 3}, static_cast<RotateSpace>(2));
    EXPECT_EQ(scene.m_rotateMatrix, rotation);
    EXPECT_TRUE(scene.m_viewMatrixDirty);

    scene.setView(VM_BACK);
    // The front of the volume is at y = -50 and the back at y = 50, so the two views must order
    // these points in opposite ways.
    const cwmesh::Matrix4 v = scene.getCameraViewMatrix();
    // The camera looks along -z of eye space: the nearer point has the larger z.
    EXPECT_GT((v * cwmesh::Vector3(0, 50, 10)).z, (v * cwmesh::Vector3(0, -50, 10)).z) << "the back faces the camera";
    scene.setView(VM_FRONT);
    const cwmesh::Matrix4 f = scene.getCameraViewMatrix();
    EXPECT_LT((f * cwmesh::Vector3(0, 50, 10)).z, (f * cwmesh::Vector3(0, -50, 10)).z);
}

TEST_F(SceneViewTest, EmptyPlateUnderThePointAndParallelLines)
{
    scene.setView(VM_TOP);
    loadSceneMatrix();
    // After clearing, the depth under every pixel is that of the far plane, which means nothing
    // was drawn there. The conversion then answers with a point on the plate at z = 0.
    glClear(GL_DEPTH_BUFFER_BIT);
    // The camera sits at a negative y, so -y is its distance; a nearer far plane would cut the
    // plate off.
    EXPECT_GT(scene.m_camera->getFar(), -scene.m_camera->position().y) << "the far plane reaches the plate";
    const cwmesh::Vector3 p = scene.viewportToScene(viewWidth / 2, viewHeight / 2);
    EXPECT_NEAR(p.z, 0.0f, 1e-3f);
    EXPECT_LT(std::fabs(p.x), 50.0f);

    scene.setProjectionMode(PRM_ORTHOGRAPHIC);
    scene.setView(VM_FRONT);
    // Seen from the front without perspective, the pick lines run parallel to the plate and never
    // cross it, so the far end of the line is returned.
    scene.setFrustum();
    const auto [far, distance] = scene.getPointOnXYPlane({100, 60}, 0.0f, false);
    expectNear(far, scene.viewportToScene(100, 60, 1.0f), 1e-2f);
    EXPECT_GT(distance, 0.0f);
    const cwmesh::Vector3 q(12, 7, 30);
    const cwmesh::Vector3 vertical = scene.getVertical3DPoint(100, 60, q);
    EXPECT_TRUE(std::isfinite(vertical.x));
}

TEST_F(SceneViewTest, PointOnAPlaneAtAHeightLiesOnThePickLine)
{
    scene.setView(VM_HOME);
    scene.setFrustum();
    const cwmesh::Vector3 n = scene.viewportToScene(100, 60, 0.0f);
    const cwmesh::Vector3 f = scene.viewportToScene(100, 60, 1.0f);
    // The two assertions make sure that the height of 40 lies between the ends of the line,
    // otherwise the comparison below would mean nothing.
    ASSERT_GT(n.z, 40.0f);
    ASSERT_LT(f.z, 0.0f);
    const cwmesh::Vector3 p = scene.getPointOnXYPlane({100, 60}, 40.0f, false).first;
    EXPECT_NEAR(p.z, 40.0f, 1e-3f);
    // The share of the way from the near to the far end at which z is 40: with ends at 140 and -60
    // it would be -100 / -200 = 0.5.
    const float k = (40.0f - n.z) / (f.z - n.z);
    expectNear(p, n + (f - n) * k, 1e-2f);

    // A height the line never reaches, above the camera: no crossing, the far point.
    const float above = n.z + 1000.0f;
    expectNear(scene.getPointOnXYPlane({100, 60}, above, false).first, f, 1e-2f);
}

TEST_F(SceneViewTest, ViewportAndSceneAgreeOnADrawnBox)
{
    // Zoomed in, so that a pixel is small against the tolerance.
    scene.setScale(2.5f, {0, 0, 30});
    loadSceneMatrix();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // OpenGL writes depth only while the depth test is on, and the way back from the window needs
    // the depth of this square.
    glEnable(GL_DEPTH_TEST);
    glBegin(GL_QUADS);
    glVertex3f(-20, -20, 30);
    glVertex3f(20, -20, 30);
    glVertex3f(20, 20, 30);
    glVertex3f(-20, 20, 30);
    glEnd();
    // The point lies on the drawn square, so the depth read at its pixel belongs to it.
    const cwmesh::Vector3 top(3, -4, 30);
    const cwmesh::Vector3 w = scene.sceneToViewport(top);

    const cwmesh::Vector3 back = scene.viewportToScene(static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y)));
    // Window points are whole pixels: about half a pixel of error is expected.
    EXPECT_NEAR(back.z, 30.0f, 0.3f);
    EXPECT_NEAR(back.x, 3.0f, 0.5f);
    EXPECT_NEAR(back.y, -4.0f, 0.5f);
}

TEST_F(SceneViewTest, FrameShowsFrontBandAndRedWallOutside)
{
    drawFrame();
    save("frame_home.png");
    scene.setView(VM_TOP);
    drawFrame();
    save("frame_top.png");
    const Rgba band = pixelAt({5, -47.5f, -0.05f});
    EXPECT_GT(band[2], band[0] + 30) << "the front band is blue";
    EXPECT_GT(band[2], band[1]);
    const Rgba side = pixelAt({47.5f, 5, -0.05f});
    EXPECT_LT(side[2], band[2]) << "the side bands are dark";

    scene.setView(VM_FRONT);
    drawFrame();
    // The colour of the wall while nothing is outside, read at the same point as the later one, so
    // the comparison does not depend on lighting or exact shades.
    const Rgba plainWall = pixelAt({50, -20, 50});
    // The box reaches x = 60 and the right wall is at 50.
    auto model = std::make_shared<BoxModel>(cwmesh::AABB({40, -10, 0}, {60, 10, 20}));
    scene.addModel(model);
    drawFrame();
    save("frame_front_outside.png");
    EXPECT_TRUE(scene.m_baseFrame->isOut(BaseFrame::RIGHT));
    const Rgba redWall = pixelAt({50, -20, 50});
    EXPECT_GT(redWall[0], plainWall[0] + 20) << "the right wall turns red";
    EXPECT_LE(redWall[1], plainWall[1]);
}

TEST_F(SceneViewTest, CutPlaneDisc)
{
    CutPlane disc({0, 0, 1}, -10);
    EXPECT_EQ(scene.setCutPlane(&disc), nullptr);
    EXPECT_EQ(disc.scene(), &scene);
    PickInfo info;
    EXPECT_FALSE(disc.pointPick(info, {{0, 0, 50}, {0, 0, -1}})) << "no mesh yet";
    disc.setCutAABB({{-1, -1, -1}, {1, 1, 1}});
    // The radius is half the diagonal of the box plus a margin of 5: sqrt(3) + 5 here, and 50 + 5
    // = 55 for the next box.
    EXPECT_NEAR(disc.radius(), 5.0f + std::sqrt(3.0f), 1e-4f);
    disc.setCutAABB({{-30, -40, 0}, {30, 40, 0}});
    EXPECT_NEAR(disc.radius(), 55.0f, 1e-4f);
    const auto mesh = disc.discMesh();
    // Half the diagonal is now 50.0005. The mesh and the radius stay, but the centre still moves
    // up to z = 2.
    disc.setCutAABB({{-30.0003f, -40.0004f, 2}, {30.0003f, 40.0004f, 2}});
    EXPECT_EQ(disc.discMesh(), mesh) << "0.0005 away keeps the mesh";
    EXPECT_NEAR(disc.radius(), 55.0f, 1e-4f);
    expectNear(disc.centre(), {0, 0, 2});

    scene.m_updateType = UT_NONE;
    // Setting the same plane again must not ask for a redraw; only a changed offset does.
    disc.update({0, 0, 1}, -10);
    disc.show();
    EXPECT_EQ(scene.updateType(), UT_NONE);
    disc.update({0, 0, 1}, -12);
    EXPECT_EQ(scene.updateType(), UT_CUT_PLANE);

    // Drawing places the disc, and the pick works with that placement.
    disc.render();
    ASSERT_TRUE(disc.pointPick(info, {{3, 4, 50}, {0, 0, -1}}));
    expectNear(disc.transform() * info.point, {3, 4, 12.2f}); // the hit is in the disc's own frame
    // At x = 80 the ray passes outside the radius of 55.
    EXPECT_FALSE(disc.pointPick(info, {{80, 0, 50}, {0, 0, -1}}));

    CutPlane other;
    // The replaced disc goes back to the caller and loses its scene; the scene does not delete it.
    EXPECT_EQ(scene.setCutPlane(&other), &disc);
    EXPECT_EQ(disc.scene(), nullptr);
    // Both discs are locals of this test while the scene belongs to the fixture, so it must not
    // keep a pointer to one.
    scene.setCutPlane(nullptr);
}

TEST_F(SceneViewTest, RingKeepsTorusAndSurvivesAnEdgeOnView)
{
    Circle ring(20.0f, 1.0f);
    // The torus object must stay the same for whoever refers to it, while the mesh inside is
    // rebuilt when the radius really changes: 0.0005 does not count, 2 does.
    const auto torus = &ring.circleMesh();
    const auto mesh = ring.circleMesh().mesh();
    ring.setRadius(20.0005f);
    EXPECT_EQ(ring.circleMesh().mesh(), mesh);
    ring.setRadius(22.0f);
    EXPECT_NE(ring.circleMesh().mesh(), mesh);
    EXPECT_EQ(&ring.circleMesh(), torus);

    const auto hit = ring.pointPick({{22, 0, 50}, {0, 0, -1}});
    EXPECT_TRUE(hit.first);
    // The tube has a radius of 1, so its top is at z = 1 and the distance from 50 is 49. The mesh
    // only approximates a round tube, hence the tolerance.
    EXPECT_NEAR(hit.second, 49.0f, 0.2f);
    EXPECT_FALSE(ring.pointPick({{0, 0, 50}, {0, 0, -1}}).first) << "the hole of the ring";

    // Seen edge-on: every pick line runs along the ring's plane.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-50, 50, -50, 50, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(-90, 1, 0, 0);
    // The ring converts window points with the viewport of the singleton scene, not of the
    // fixture's scene.
    Singleton<Scene>::instance()->setViewPort(0, 0, viewWidth, viewHeight);
    // Drawing stores the current matrices in the ring, and the pick line below is computed from
    // them.
    ring.render();
    cwmesh::Vector3 point;
    float degree = 1.0f;
    // The line never crosses the plane of the ring, so the starting point is returned, on the
    // current radius of 22. The angle starts at 1, so the 0 shows that it was written.
    ring.getIntersectPointAndDegree({120, 100}, point, degree);
    expectNear(point, {22, 0, 0});
    EXPECT_EQ(degree, 0.0f);
}

TEST_F(SceneViewTest, FacetOutlineIsRedAndUnlit)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit equals one pixel here, so coordinates ending in .5 are pixel centres and the lower
    // edge falls exactly on row 20.
    glOrtho(0, viewWidth, 0, viewHeight, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // With lighting left on, the outline would not come out as pure red, so render() has to deal
    // with it itself.
    glEnable(GL_LIGHTING);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    VisualTriangle facet;
    facet.setTriangle({20.5f, 20.5f, 0}, {200.5f, 20.5f, 0}, {20.5f, 150.5f, 0});
    // The corners run counterclockwise seen from +z, which gives the normal its direction.
    expectNear(facet.normal, {0, 0, 1});
    facet.render();
    EXPECT_EQ(pixel(100, 20), (Rgba{255, 0, 0, 255})) << "an edge";
    EXPECT_EQ(pixel(60, 60), (Rgba{0, 0, 0, 255})) << "not filled";
    facet.visible = false;
    glClear(GL_COLOR_BUFFER_BIT);
    facet.render();
    EXPECT_EQ(pixel(100, 20), (Rgba{0, 0, 0, 255}));
}

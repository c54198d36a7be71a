/*
 * Renders a small scene into an off-screen buffer and judges the result by reading pixels back,
 * either singly from the bound framebuffer or over a whole image. The fixture sets up shaders,
 * buffer and scene in that order; a test then adds models, draws a frame and probes points given
 * in scene coordinates. Checks compare a probe with another probe or with an earlier frame, so no
 * absolute colour is expected from the lighting. The thumbnail tests reuse the same scene but look
 * at the pictures it returns, through a framebuffer object and through a window's back buffer.
 */
#include "BaseFrame.h"
#include "ColorManager.h"
#include "GlTest.h"
#include "GraphTestSupport.h"
#include "MeshModel.h"
#include "RenderSlcData.h"
#include "Scene.h"
#include "ShaderManager.h"
#include "Singleton.h"
#include "SlcModel.h"
#include "Simple3DObject.h"

#include <GL/gl.h>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>

using namespace graph;

namespace
{

using Rgba = std::array<int, 4>;
constexpr int viewWidth = 320;
constexpr int viewHeight = 240;

// The largest gap in a single channel, not a sum: (10, 20, 30, 0) against (12, 15, 30, 0) gives 5.
// The thresholds in the tests are in these 0 to 255 steps.
int difference(const Rgba& a, const Rgba& b)
{
    int d = 0;
    // Alpha too: where the document is translucent the background's alpha of 0 shows through.
    for (int i = 0; i < 4; ++i)
        d = std::max(d, std::abs(a[i] - b[i]));
    return d;
}

// A scene over a 100 x 100 x 100 volume, drawn by its own render into an off-screen buffer
// of the view's size.
class SceneDrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The shader manager is shared by the process, so a later test finds it initialized and
        // skips the work.
        ShaderManager* shaders = Singleton<ShaderManager>::instance();
        if (!shaders->isInitialized())
        {
            ASSERT_TRUE(shaders->initialize());
        }
        // Drawing in three dimensions needs a depth buffer, and a framebuffer object has none
        // unless it is asked for.
        fbo = std::make_unique<QOpenGLFramebufferObject>(viewWidth, viewHeight,
                                                         QOpenGLFramebufferObject::CombinedDepthStencil);
        ASSERT_TRUE(fbo->bind());
        // What the scene prints while it is set up is captured and dropped, to keep it out of the
        // test log.
        testing::internal::CaptureStdout();
        scene.setViewPort(0, 0, viewWidth, viewHeight);
        scene.initialize({100, 100, 100});
        testing::internal::GetCapturedStdout();
        ColorManager* colors = Singleton<ColorManager>::instance();
        // The colour manager outlives the fixture, so the left extruder's colour is kept here and
        // put back in TearDown.
        savedLeft = colors->getModelColor(ET_LEFT);
    }

    void TearDown() override
    {
        Singleton<ColorManager>::instance()->setModelColor(ET_LEFT, savedLeft);
        fbo->release();
    }

    // An orthographic view; from above zoomed in so that a model of 10 spans some 20 pixels.
    void look(ViewMode view)
    {
        scene.setProjectionMode(PRM_ORTHOGRAPHIC);
        scene.setView(view);
        if (view == VM_TOP)
            scene.setScale(2.5f, cwmesh::Vector3::zero);
    }

    // A cube of the edge standing on the plate with its centre at (x, y).
    std::shared_ptr<MeshModel> cube(float edge, float x = 0.0f, float y = 0.0f)
    {
        // The mesh is shifted by its own box, so the result does not depend on where makeCube puts
        // the origin. With edge 10 and x = 8 the cube covers x from 3 to 13 and z from 0 to 10.
        auto m = std::make_shared<MeshModel>(cwmesh::Simple3DObject::makeCube(edge));
        const cwmesh::AABB box = m->aabb();
        m->translate({x - box.getCenter().x, y - box.getCenter().y, -box.min.z}, false);
        return m;
    }

    // Reads from the framebuffer bound at the time, so the answer belongs to the last frame drawn.
    // glReadPixels counts rows from the bottom, and the viewport position is used without a flip.
    // The fraction of the position is cut off.
    Rgba pixelAt(const cwmesh::Vector3& p) const
    {
        const cwmesh::Vector3 w = scene.sceneToViewport(p);
        unsigned char rgba[4] = {};
        glReadPixels(static_cast<int>(w.x), static_cast<int>(w.y), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    // The pixel where the point lies when the first copy is not moved (frame mode 0).
    Rgba pixelAtWorld(const cwmesh::Vector3& p) const
    {
        // pixelAt projects with the scene's current state, so the first copy's matrix is swapped
        // for the identity during the call and restored before returning. The fixture's scene is
        // not a const object, which makes casting the const away well defined.
        const cwmesh::Matrix4 saved = scene.m_firstCopyMatrix;
        const_cast<Scene&>(scene).m_firstCopyMatrix = cwmesh::Matrix4::identity;
        const Rgba c = pixelAt(p);
        const_cast<Scene&>(scene).m_firstCopyMatrix = saved;
        return c;
    }

    QImage frame(const char* name)
    {
        // Draws, saves a picture for viewing and returns the image with its alpha intact. The
        // RGB32 image shares the pixel memory of the first one, which must therefore stay alive
        // until the save is done.
        scene.render();
        QImage image = fbo->toImage();
        // The background's alpha is 0: the colour channels are saved as they are, without it.
        QImage(image.constBits(), image.width(), image.height(), image.bytesPerLine(), QImage::Format_RGB32)
            .save(QString::fromStdString(testing::TempDir() + name));
        return image;
    }

    std::unique_ptr<QOpenGLFramebufferObject> fbo;
    Scene scene;
    Color savedLeft;
};

TEST_F(SceneDrawTest, SupportEditClipSolidAboveTranslucentBelow)
{
    // The cube spans z from 0 to 20 with its front face at y = -10, so the probes at z = 15 and z
    // = 5 lie on that face, 5 above and 5 below the clip at 10.
    auto m = cube(20.0f);
    scene.addModel(m);
    look(VM_FRONT);
    scene.setRenderMode(RM_SUPPORT_EDIT, true);
    const cwmesh::Vector3 above{0, -10, 15};
    const cwmesh::Vector3 below{0, -10, 5};

    // The scene and the model hold separate clip heights; both are set to the same value before
    // drawing and both go back to FLOAT_MIN for the frame without a clip.
    scene.m_clipHeight = 10.0f;
    m->setClipPlane(10.0f);
    frame("scene_support_clip.png");
    EXPECT_GT(difference(pixelAt(above), pixelAt(below)), 20) << "solid above, translucent below the clip";
    // Kept for the second frame, where the lower probe has to match this colour and not just the
    // upper probe of its own frame.
    const Rgba solid = pixelAt(above);

    scene.m_clipHeight = FLOAT_MIN;
    m->setClipPlane(FLOAT_MIN);
    frame("scene_support_noclip.png");
    EXPECT_LE(difference(pixelAt(above), pixelAt(below)), 3) << "no clip: all solid";
    EXPECT_LE(difference(pixelAt(below), solid), 3);
}

TEST_F(SceneDrawTest, MirroredSecondCopyOnTheOtherHalf)
{
    look(VM_TOP);
    scene.setFrameMode(FM_MIRROR);
    // The probes are first read without a model, so that each is later compared with the
    // background at its own place.
    const QImage empty = frame("scene_mirror_empty.png");
    const Rgba emptyFirst = pixelAtWorld({33, 0, 10});
    const Rgba emptyMirrored = pixelAtWorld({-33, 0, 10});
    const Rgba emptyDuplicated = pixelAtWorld({-17, 0, 10});

    // The copies sit 25 either side of the middle: the model at x = 8 lands at 33 and,
    // mirrored, at -33 (a duplicate would be at -17).
    scene.addModel(cube(10.0f, 8.0f));
    frame("scene_mirror.png");
    // With copies shifted by 25, the cube covers 28 to 38 on one side and -38 to -28 on the other.
    // The probe at -17 lies outside both and has to stay background.
    EXPECT_GT(difference(pixelAtWorld({33, 0, 10}), emptyFirst), 20);
    EXPECT_GT(difference(pixelAtWorld({-33, 0, 10}), emptyMirrored), 10);
    EXPECT_LE(difference(pixelAtWorld({-17, 0, 10}), emptyDuplicated), 3);
}

TEST_F(SceneDrawTest, FrameAloneWhenThereIsNothingToDraw)
{
    scene.setView(VM_HOME);
    scene.setRenderMode(RM_PREVIEW, true);
    // Whole images are compared here, so one differing pixel fails the test.
    const QImage frameOnly = frame("scene_preview_empty.png");
    scene.addModel(cube(20.0f));
    EXPECT_EQ(frame("scene_preview_model.png"), frameOnly) << "preview without a G-code model draws only the frame";

    scene.setRenderMode(RM_MODEL_EDIT, true);
    scene.clearScaffolds();
    const QImage noLevels = frame("scene_no_levels.png");
    // The new level holds no models, and adding it must not change the picture.
    scene.m_scaffolds.emplace_back();
    EXPECT_EQ(frame("scene_empty_level.png"), noLevels) << "a scene without levels draws only the frame";
}

TEST_F(SceneDrawTest, DuplicateFrameKeepsTheDocumentSaved)
{
    auto a = cube(10.0f, 5.0f);
    auto b = cube(10.0f, -5.0f);
    scene.addModel(a);
    scene.addModel(b);
    scene.setFrameMode(FM_DUPLICATE);
    // Cleared last, after the models and the frame mode are set, so that a dirty flag seen
    // afterwards can come from drawing alone.
    scene.setDirty(false);
    ASSERT_FALSE(scene.isDirty());
    frame("scene_duplicate.png");
    EXPECT_FALSE(scene.isDirty());
    EXPECT_EQ(a->extruder(), ET_RIGHT);
    EXPECT_EQ(b->extruder(), ET_RIGHT);
    // A second frame shows that the first one left nothing behind that marks the document when
    // drawn again.
    frame("scene_duplicate2.png");
    EXPECT_FALSE(scene.isDirty());
}

TEST_F(SceneDrawTest, ContourModelAtOneFifthOfTheAlpha)
{
    look(VM_TOP);
    scene.setFrameMode(FM_MIRROR);
    frame("scene_slc_empty.png");
    // Lies on the mirrored copy: 25 + 8 = 33, on the other side -33, at the slab's top of 2.
    const cwmesh::Vector3 probe{-33, 0, 2};
    const Rgba background = pixelAtWorld(probe);

    // The second copy of a mesh slab, at half alpha...
    auto box = std::make_shared<MeshModel>(cwmesh::Simple3DObject::makeCube(10.0f));
    // Scaling z by 0.2 turns the height of 10 into 2, the thickness of the contour layer below.
    box->scale({1.0f, 1.0f, 0.2f}, SP_POINT, cwmesh::Vector3::zero);
    box->translate({8.0f, 0.0f, -box->aabb().min.z}, false);
    scene.addModel(box);
    frame("scene_mesh_slab.png");
    const int meshShift = difference(pixelAtWorld(probe), background);
    scene.removeModel(box);

    // ...and of a contour slab of the same place and height, at a fifth of that.
    const std::vector<cwmesh::Vector2> square{{3, -5}, {13, -5}, {13, 5}, {3, 5}, {3, -5}};
    // A single layer with one contour, closed by repeating its first point. It covers x from 3 to
    // 13, the middle being 8 as for the mesh.
    auto data = std::make_shared<cwmesh::slc_data_t>();
    data->layerThickness = 2.0f;
    data->layers = {{square}};
    auto slab = std::make_shared<SlcModel>();
    slab->setData(std::make_shared<RenderSlcData>(data));
    scene.addModel(slab);
    frame("scene_slc.png");
    const int slcShift = difference(pixelAtWorld(probe), background);

    // Guards the division below and makes sure the mesh shows clearly. A fifth of the alpha should
    // give a ratio near 0.2, for example 20 against 100; the limit of 0.4 leaves room for shading.
    ASSERT_GT(meshShift, 20);
    EXPECT_GT(slcShift, 0);
    EXPECT_LT(float(slcShift) / float(meshShift), 0.4f);
}

// Thumbnails

class ThumbnailTest : public SceneDrawTest
{
protected:
    // Rows and columns holding a pixel that is not the transparent background.
    static QRect drawnArea(const QImage& image)
    {
        // Starts as a null rectangle, which a union ignores, so the first drawn pixel sets the
        // area. An image with nothing drawn gives an empty rectangle.
        QRect area;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) != 0)
                    area |= QRect(x, y, 1, 1);
        return area;
    }
};

TEST_F(ThumbnailTest, FillOneTouchesTheLimitingEdges)
{
    scene.addModel(cube(20.0f));
    const QImage image = scene.getModelImage(160, 80, false, 1.0f, true);
    image.save(QString::fromStdString(testing::TempDir() + "thumb_fill.png"));
    ASSERT_EQ(image.size(), QSize(160, 80));
    const QRect area = drawnArea(image);
    // Rows run from 0 to 79, so the model may miss the upper and the lower edge by one row at
    // most.
    EXPECT_LE(area.top(), 1);
    EXPECT_GE(area.bottom(), 78);
    EXPECT_GT(area.left(), 10) << "the wide picture leaves room at the sides";
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);

    const QRect margin = drawnArea(scene.getModelImage(160, 80, false, 0.5f, true));
    // At half the fill the model takes about 40 of 80 rows, leaving 20 above and 20 below; the
    // limits allow 5 rows of slack.
    EXPECT_GE(margin.top(), 15);
    EXPECT_LE(margin.bottom(), 65);
}

TEST_F(ThumbnailTest, EmptyFlatAndZeroSizedPictures)
{
    EXPECT_TRUE(scene.getModelImage(0, 60, false, 1.0f, true).isNull());
    EXPECT_TRUE(scene.getModelImage(80, 0, false, 1.0f, true).isNull());
    const QImage empty = scene.getModelImage(80, 60, false, 1.0f, false);
    ASSERT_EQ(empty.size(), QSize(80, 60));
    // qRgb sets the alpha to 255, so this compares opacity as well as colour.
    EXPECT_EQ(qRgb(0, 0, 0), empty.pixel(40, 30)) << "only the opaque background";
    EXPECT_EQ(qAlpha(empty.pixel(40, 30)), 255);

    // A flat grid (no height) is still fitted and drawn.
    auto flat = std::make_shared<MeshModel>(graph::test::makeGrid(10));
    scene.addModel(flat);
    const QImage image = scene.getModelImage(80, 60, false, 0.9f, true);
    image.save(QString::fromStdString(testing::TempDir() + "thumb_flat.png"));
    EXPECT_FALSE(drawnArea(image).isEmpty());
}

// Draws through a window's back buffer, as on contexts without framebuffer objects.
TEST_F(ThumbnailTest, BackBufferPathMirroredWithAlpha)
{
    scene.addModel(cube(20.0f, 0.0f, 0.0f));
    const QImage viaFbo = scene.getModelImage(64, 48, false, 0.8f, true);
    // Released before the context moves to the window, so that drawing goes to the window's own
    // buffer.
    fbo->release();

    QWindow window;
    window.setSurfaceType(QSurface::OpenGLSurface);
    // A context can be made current only on a surface with a compatible format, hence the format
    // is copied from the context before the window is created.
    window.setFormat(gltest::context()->format());
    window.resize(64, 48);
    window.create();
    window.show();
    ASSERT_TRUE(gltest::context()->makeCurrent(&window));
    scene.m_imageWithoutFramebuffer = true;
    const QImage transparent = scene.getModelImage(64, 48, false, 0.8f, true);
    const QImage opaque = scene.getModelImage(64, 48, false, 0.8f, false);
    // The flag, the current surface and the bound buffer are put back in turn, as TearDown
    // releases the buffer in the usual context.
    scene.m_imageWithoutFramebuffer = false;
    gltest::makeCurrent();
    ASSERT_TRUE(fbo->bind());
    transparent.save(QString::fromStdString(testing::TempDir() + "thumb_backbuffer.png"));

    EXPECT_EQ(transparent.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(opaque.format(), QImage::Format_RGB888);
    EXPECT_EQ(qAlpha(transparent.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(opaque.pixel(0, 0)), 255);
    // The same picture as through the framebuffer object: rows come out top first.
    const QRect a = drawnArea(viaFbo);
    const QRect b = drawnArea(transparent.convertToFormat(QImage::Format_ARGB32));
    EXPECT_LE(std::abs(a.top() - b.top()), 1);
    EXPECT_LE(std::abs(a.bottom() - b.bottom()), 1);
}

} // namespace

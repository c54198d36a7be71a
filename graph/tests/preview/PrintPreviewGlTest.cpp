/*
 * Renders G-code and resin models into a 32 x 32 offscreen framebuffer and reads single pixels
 * back to see which colour, if any, was drawn there. The fixture sets up the light and gives the
 * heads and supports plain colours in the shared ColorManager, which it restores afterwards. Each
 * render is preceded by view(), which sets the projection and clears what the last render left, so
 * a pixel shows the latest render alone.
 */
#include "ColorManager.h"
#include "GcodeModel.h"
#include "GcodePath.h"
#include "GlTest.h"
#include "PrintFileFixtures.h"
#include "RenderMesh.h"
#include "Singleton.h"
#include "SvgModel.h"

#include <GL/gl.h>
#include <QOpenGLFramebufferObject>

#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace graph;
using graph::test::move;

namespace
{

using Rgba = std::array<int, 4>;
// As read back in bytes: a colour component of 1 in SetUp becomes 255 here. The background is the
// clear colour, whose alpha is 1 as well.
const Rgba background{0, 0, 0, 255};
const Rgba green{0, 255, 0, 255};
const Rgba blue{0, 0, 255, 255};
const Rgba red{255, 0, 0, 255};

// A 32 x 32 view from above onto [lo, hi]^2, lit straight from above so that faces facing
// up show their material colour unshaded.
class PreviewPixelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fbo = std::make_unique<QOpenGLFramebufferObject>(32, 32, QOpenGLFramebufferObject::Depth);
        ASSERT_TRUE(fbo->bind());
        glViewport(0, 0, 32, 32);
        const float zero[4] = {0, 0, 0, 0};
        const float one[4] = {1, 1, 1, 1};
        // The last component, 0, makes this a direction instead of a place, so the light falls
        // straight down at every point. OpenGL transforms it by the modelview matrix in force at
        // the glLightfv call; a rotation left there would tilt the light and darken the colours.
        const float up[4] = {0, 0, 1, 0};
        glLightfv(GL_LIGHT0, GL_POSITION, up);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, one);
        glLightfv(GL_LIGHT0, GL_AMBIENT, zero);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, zero);
        glEnable(GL_LIGHT0);
        glDisable(GL_CULL_FACE);
        glClearColor(0, 0, 0, 1);
        ColorManager* colors = Singleton<ColorManager>::instance();
        // TearDown restores by index, so the order here has to match it: model right, model left,
        // support right, support left.
        saved = {colors->getGcodeModelColor(ET_RIGHT), colors->getGcodeModelColor(ET_LEFT),
                 colors->getGcodeSupportColor(ET_RIGHT), colors->getGcodeSupportColor(ET_LEFT)};
        colors->setGcodeModelColor(ET_RIGHT, {0, 1, 0, 1});
        colors->setGcodeModelColor(ET_LEFT, {0, 0, 1, 1});
        colors->setGcodeSupportColor(ET_RIGHT, {1, 0, 0, 1});
        colors->setGcodeSupportColor(ET_LEFT, {1, 0, 0, 1});
    }

    void TearDown() override
    {
        ColorManager* colors = Singleton<ColorManager>::instance();
        colors->setGcodeModelColor(ET_RIGHT, saved[0]);
        colors->setGcodeModelColor(ET_LEFT, saved[1]);
        colors->setGcodeSupportColor(ET_RIGHT, saved[2]);
        colors->setGcodeSupportColor(ET_LEFT, saved[3]);
        fbo->release();
    }

    static void view(float lo, float hi)
    {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(lo, hi, lo, hi, -100, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // OpenGL counts rows from the bottom, so y grows with the world's y as view() maps it.
    static Rgba pixel(int x, int y)
    {
        unsigned char rgba[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    std::unique_ptr<QOpenGLFramebufferObject> fbo;
    std::array<Color, 4> saved;
};

// Lines 4 mm wide along X at y = 5 (right head), y = -5 (left head) and y = -15 (support).
std::vector<LayerCommand> wideLines()
{
    const double e = 4.0 * 0.2 * 30.0 / GcodePath::filamentArea;
    LayerCommand first;
    first.paths.push_back(PathCommand{0.2f, {move(-15, 5, 0.2f, 0), move(15, 5, 0.2f, e)}});
    first.paths.push_back(
        PathCommand{0.2f, {move(-15, -5, 0.2f, 0, 1200, 1), move(15, -5, 0.2f, e, 1200, 1)}});
    // Extrusion is given as a running total, so what counts is the rise within a path: from e to
    // 2e here, the same amount as in the other lines.
    first.paths.push_back(PathCommand{
        0.2f, {move(-15, -15, 0.2f, e, 1200, 2, false), move(15, -15, 0.2f, 2 * e, 1200, 2, false)}});
    LayerCommand second;
    second.paths.push_back(PathCommand{0.2f, {move(-15, 15, 0.4f, 2 * e), move(15, 15, 0.4f, 3 * e)}});
    return {first, second};
}

} // namespace

TEST_F(PreviewPixelTest, GcodeLayersDrawInTheirHeadsColoursUpToTheCurrentLayer)
{
    GcodeModel model("lines.gcode");
    model.setCommands(wideLines(), true, 0, 0, 0);
    ASSERT_EQ(model.layerCount(), 2u);

    view(-20, 20);
    model.render(1.0f, ET_NONE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // 40 mm over 32 pixels is 1.25 mm a pixel. The centre of row 20 lies at -20 + 20.5 * 1.25 =
    // 5.625, within the line that covers y from 3 to 7; rows 12, 4 and 28 hit the other lines in
    // the same way, and row 16 (0.625) falls between two.
    EXPECT_EQ(pixel(16, 20), green);
    EXPECT_EQ(pixel(16, 12), blue);
    EXPECT_EQ(pixel(16, 4), red);
    EXPECT_EQ(pixel(16, 28), green);
    EXPECT_EQ(pixel(16, 16), background);
    // Every segment shares one small mesh.
    ASSERT_TRUE(GcodePath::cubeMesh->mesh());
    EXPECT_EQ(GcodePath::cubeMesh->mesh()->triangleCount(), 8u);

    // A head's own colours for everything, and only the first layer.
    view(-20, 20);
    model.setCurrentLayer(1);
    model.render(1.0f, ET_RIGHT);
    EXPECT_EQ(pixel(16, 12), green);
    EXPECT_EQ(pixel(16, 28), background);

    // The current layer works as a count of layers to draw, so at 0 even the first layer's line is
    // gone.
    model.setCurrentLayer(0);
    view(-20, 20);
    model.render(0.3f, ET_LEFT);
    EXPECT_EQ(pixel(16, 20), background);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PreviewPixelTest, ResinLayersCompileIntoListsAndStack)
{
    svg_file_t file;
    file.layerHeight = 0.05f;
    file.layers.resize(3);
    for (svg_layer_t& layer : file.layers)
    {
        layer.parts.resize(1);
        // Both contours share one point list, and contourEnds gives the index just past each:
        // points 0 to 3 are the square, 4 to 7 the hole.
        layer.parts[0].points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {2, 2}, {4, 2}, {4, 4}, {2, 4}};
        layer.parts[0].contourEnds = {4, 8};
    }
    SvgModel model("slice.svgx", file);
    glEnable(GL_LIGHTING); // as the scene draws
    view(0, 12);
    model.render(); // compiles, draws nothing yet
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(model.layers().empty()); // the lists hold everything now
    EXPECT_EQ(pixel(16, 16), background);

    model.setCurrentLayer(2);
    view(0, 12);
    model.render();
    // 12 mm over 32 pixels is 0.375 mm a pixel: pixel 16 has its centre at 6.19 mm, in the solid
    // part, and pixel 8 at 3.19 mm, in the hole from 2 to 4.
    EXPECT_EQ(pixel(16, 16), green);
    EXPECT_EQ(pixel(8, 8), background); // the hole
    // More layers asked than exist: only those that exist are called.
    model.setCurrentLayer(50);
    view(0, 12);
    model.render();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(pixel(16, 16), green);
    glDisable(GL_LIGHTING);
}

/*
 * Checks the shader programs behind ShaderManager in two ways: the build tests read what
 * initialize() prints, and the pixel tests draw a quad offscreen and compare the colour read back.
 * A pixel test sets any shared colour state first, then clears, uses a program, draws, unuses it
 * and reads the pixel. Program sources, the Scene and the ColorManager outlive a single test, so a
 * replaced source, a changed projection or zoom and the height line are put back for the tests
 * that follow. Building programs and drawing need a current OpenGL context.
 */
#include "ColorManager.h"
#include "GlTest.h"
#include "MaterialManagerImpl.h"
#include "Scene.h"
#include "ShaderManager.h"
#include "base/Maths.h"
#include "Singleton.h"

#include <GL/gl.h>
#include <QOpenGLFramebufferObject>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

using namespace graph;

namespace
{

// Returns what initialize() printed and hands its result back through ok. A capture has to be
// ended by GetCapturedStdout() before another one starts, so both calls stay together here.
std::string initializeCapturing(ShaderManager& shaders, bool& ok)
{
    testing::internal::CaptureStdout();
    ok = shaders.initialize();
    return testing::internal::GetCapturedStdout();
}

// Restores a program source that a test replaced.
struct SourceSwap
{
    // m_saved copies the text in the initialiser list, before the body overwrites it. The sources
    // are static members, so a swap affects each manager initialised while it lasts.
    SourceSwap(QString& source, const QString& replacement) : m_source(source), m_saved(source)
    {
        source = replacement;
    }
    ~SourceSwap() { m_source = m_saved; }
    QString& m_source;
    QString m_saved;
};

// Draws a unit quad at height z through a 32 x 32 framebuffer, lit so that the
// unshaded colour is plain green, and reads the colour at the window point (x, y).
class ShaderPixelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(shaders.initialize());
        fbo = std::make_unique<QOpenGLFramebufferObject>(32, 32, QOpenGLFramebufferObject::Depth);
        ASSERT_TRUE(fbo->bind());
        glViewport(0, 0, 32, 32);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // The depth range of -100 to 100 keeps the test heights, which go up to 10, inside the
        // view volume.
        glOrtho(-1, 1, -1, 1, -100, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        const float zero[4] = {0, 0, 0, 0};
        const float one[4] = {1, 1, 1, 1};
        const float green[4] = {0, 1, 0, 1};
        const float up[4] = {0, 0, 1, 0};
        // OpenGL transforms a light position by the modelview matrix in force at this call, so the
        // identity has to be loaded first. With w = 0 the light is directional and falls straight
        // along the quad's normal (0, 0, 1), so white light on the green material gives exactly
        // (0, 1, 0).
        glLightfv(GL_LIGHT0, GL_POSITION, up);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, one);
        glLightfv(GL_LIGHT0, GL_AMBIENT, zero);
        glLightfv(GL_LIGHT0, GL_SPECULAR, zero);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, zero);
        glMaterialfv(GL_FRONT, GL_DIFFUSE, green);
        glMaterialfv(GL_FRONT, GL_AMBIENT, zero);
        glMaterialfv(GL_FRONT, GL_SPECULAR, zero);
        glDisable(GL_DEPTH_TEST);
        // Without blending the fragment's alpha reaches the framebuffer unchanged, so a test can
        // read it back.
        glDisable(GL_BLEND);
        // Red stands for nothing drawn: a discarded fragment leaves it visible.
        glClearColor(1, 0, 0, 1);
    }

    void TearDown() override
    {
        fbo->release();
        // The ColorManager outlives the fixture, so a height set by one test would otherwise carry
        // over into the next.
        Singleton<ColorManager>::instance()->setModelCurrentHeightColor(FLOAT_MIN, {0.7f, 0, 0, 1});
    }

    // Corners run counter-clockwise seen from +z, so the front face, whose material SetUp defines,
    // is the one drawn. The quad fills the whole projection from -1 to 1.
    static void quad(float z)
    {
        glBegin(GL_QUADS);
        glNormal3f(0, 0, 1);
        glVertex3f(-1, -1, z);
        glVertex3f(1, -1, z);
        glVertex3f(1, 1, z);
        glVertex3f(-1, 1, z);
        glEnd();
    }

    std::array<int, 4> drawModel(float z, ClipType clip, float clipHeight, const cwmesh::Matrix4& transform = {},
                                 bool showCurrent = false, int x = 16, int y = 16)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a function that returns
        // void. Blue is what the floor band case expects, and 0.5 is the alpha expected of a model
        // drawn with clipping on.
        EXPECT_TRUE(shaders.useColorOnFloorShader({0, 0, 1, 1}, false, {1, 0, 0, 1}, 0.7f, transform, clip, 0.5f,
                                                  clipHeight, showCurrent));
        quad(z);
        shaders.unuseColorOnFloorShader();
        return pixel(x, y);
    }

    // Reads from the framebuffer bound at the time, with the origin at the lower left. Channels
    // are widened to int so that they compare and print as numbers.
    static std::array<int, 4> pixel(int x, int y)
    {
        unsigned char rgba[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    ShaderManager shaders;
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
};

const std::array<int, 4> red{255, 0, 0, 255};
const std::array<int, 4> green{0, 255, 0, 255};
const std::array<int, 4> blue{0, 0, 255, 255};
// Alpha 0.5 * 255 = 127.5 may come out as 127 or 128, which the tolerance of 2 covers.
const std::array<int, 4> translucentGreen{0, 255, 0, 128};

} // namespace

TEST(ShaderManagerBuild, EveryProgramCompilesAndEveryUniformIsFound)
{
    ShaderManager shaders;
    EXPECT_FALSE(shaders.useGridFloorShader(10.0f)) << "nothing draws through an uninitialised manager";
    bool ok = false;
    const std::string out = initializeCapturing(shaders, ok);
    EXPECT_TRUE(ok) << out;
    EXPECT_TRUE(shaders.isInitialized());
    EXPECT_NE(out.find("Begin Initialize Shader!"), std::string::npos);
    EXPECT_NE(out.find("Success Initialize Shader!"), std::string::npos);
    EXPECT_TRUE(shaders.useGridFloorShader(10.0f));
    shaders.unuseGridFloorShader();
    EXPECT_TRUE(shaders.useFloorClipShader({}));
    shaders.unuseFloorClipShader();
    EXPECT_TRUE(shaders.useGradualShader({}, 0.0f, 5.0f));
    shaders.unuseGradualShader();
}

TEST(ShaderManagerBuild, FailuresLeaveTheManagerUninitialised)
{
    struct Case
    {
        QString* source;
        QString replacement;
        std::string message;
    };
    // One case per stage: fragment compile, vertex compile, link and uniform lookup. The third
    // source compiles alone but reads a varying that the vertex shader does not write; the fourth
    // links but has no Radius uniform. Messages are matched as substrings, since source or log
    // text can follow them.
    const Case cases[] = {
        {&ShaderManager::modelFragmentShader, "void main() { syntax error }", "Fail To Load Fragment Shader(void main"},
        {&ShaderManager::gfVertexShader, "void main() { gl_Position = ; }", "Fail To Load Vertex Shader("},
        {&ShaderManager::modelClipFragmentShader,
         "varying vec3 notWritten;\nvoid main() { gl_FragColor = vec4(notWritten, 1.0); }",
         "Fail To Link Shader Program!, Log("},
        {&ShaderManager::gfFragmentShader, "void main() { gl_FragColor = gl_Color; }",
         "Unable To Locate \"Radius\" In \"GridFloor\" Shader!"},
    };
    for (const Case& c : cases)
    {
        // Declared before the manager, so the replacement is in place when initialize() runs and
        // is undone after the manager is destroyed, at the end of each round.
        SourceSwap swap(*c.source, c.replacement);
        ShaderManager shaders;
        bool ok = true;
        const std::string out = initializeCapturing(shaders, ok);
        EXPECT_FALSE(ok) << c.message;
        EXPECT_FALSE(shaders.isInitialized());
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_EQ(out.find("Success Initialize Shader!"), std::string::npos);
        EXPECT_FALSE(shaders.useColorOnFloorShader({}, false, {}, 0, {}, CT_NONE, 1, 0, false));
    }
}

TEST(ShaderManagerBuild, LineWidthFollowsProjectionAndZoom)
{
    Scene* scene = Singleton<Scene>::instance();
    struct Case
    {
        ProjectionMode mode;
        float zoom;
        float width;
    };
    // The first two rows follow 0.5 / zoom. At zoom 100 that would give 0.005, so the expected
    // 0.01 pins a lower limit.
    const Case cases[] = {
        {PRM_PERSPECTIVE, 1.0f, 0.5f},
        {PRM_PERSPECTIVE, 10.0f, 0.05f},
        {PRM_PERSPECTIVE, 100.0f, 0.01f},
        {PRM_ORTHOGRAPHIC, 10.0f, 0.02f},
    };
    for (const Case& c : cases)
    {
        scene->m_projectionMode = c.mode;
        scene->m_scaleMatrix[0][0] = c.zoom;
        EXPECT_FLOAT_EQ(ShaderManager::lineWidth(), c.width) << c.zoom;
    }
    // EXPECT does not leave the loop on a mismatch, so the shared Scene is reset even after a
    // failed case.
    scene->m_projectionMode = PRM_PERSPECTIVE;
    scene->m_scaleMatrix[0][0] = 1.0f;
}

TEST_F(ShaderPixelTest, FloorBandAndClipping)
{
    struct Case
    {
        const char* name;
        float z;
        ClipType clip;
        float clipHeight;
        std::array<int, 4> expected;
    };
    // Cases sit on either side of a boundary. A fragment exactly at the clip height belongs to the
    // upper side: keep below drops it, keep above draws it. Height 0.005 is already outside the
    // floor band.
    const Case cases[] = {
        {"floor band", 0.004f, CT_NONE, 0, blue},
        {"above the band", 0.005f, CT_NONE, 0, green},
        {"keep below: at the clip height", 10.0f, CT_KEEP_BELOW, 10, red},
        {"keep below: under it", 9.99f, CT_KEEP_BELOW, 10, translucentGreen},
        {"keep above: at the clip height", 10.0f, CT_KEEP_ABOVE, 10, translucentGreen},
        {"keep above: under it", 9.99f, CT_KEEP_ABOVE, 10, red},
        {"no clipping", 10.0f, CT_NONE, 10, green},
    };
    for (const Case& c : cases)
    {
        const std::array<int, 4> got = drawModel(c.z, c.clip, c.clipHeight);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], c.expected[i], 2) << c.name << " channel " << i;
    }
}

TEST_F(ShaderPixelTest, CurrentHeightLineOnlyWhenAsked)
{
    // Turn the quad upright in the shader's frame: z follows the window's y, the faces are vertical.
    cwmesh::Matrix4 upright;
    // A quarter turn about x takes (x, y, 0) to (x, 0, y), so the height the shader sees is the y
    // of the point on the quad.
    cwmesh::Matrix3 turn;
    turn.fromAngleAxis({1, 0, 0}, cwmesh::Math::halfPi);
    upright.setMatrix3(turn);
    Singleton<ColorManager>::instance()->setModelCurrentHeightColor(0.5f, {0.7f, 0, 0, 1});
    const int row = 24; // z = 0.5
    // The centre of row 24 lies at 24.5 / 16 - 1 = 0.53, near enough to 0.5 for the line to cover
    // it. Its red is 0.7 * 255 = 178.5, while the plain model has no red.
    EXPECT_NEAR(drawModel(0, CT_NONE, 0, upright, true, 16, row)[0], 178, 2);
    EXPECT_EQ(drawModel(0, CT_NONE, 0, upright, false, 16, row), green);
}

TEST_F(ShaderPixelTest, GradualWithoutStopsUsesLastRampColour)
{
    // An empty stop list must still leave a usable texture, hence the check for a non-zero id. A
    // temporary is enough because what it sets outlives it.
    MaterialManagerImpl().setModelGraudalLayerColors({});
    EXPECT_NE(Singleton<ColorManager>::instance()->gradualTexture(), 0u);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(shaders.useGradualShader({}, 0.0f, 10.0f));
    quad(5.0f);
    shaders.unuseGradualShader();
    const std::array<int, 4> got = pixel(16, 16);
    EXPECT_NEAR(got[0], 14, 2);
    EXPECT_NEAR(got[1], 117, 2);
    EXPECT_NEAR(got[2], 254, 2);
}

TEST_F(ShaderPixelTest, GradualStopsPickRampColours)
{
    // Stops 0.05 at the bottom and 0.45 at the top: half way h = 2.5, between ramp colours 1 and 2.
    MaterialManagerImpl().setModelGraudalLayerColors({{0.05f, 0.0f}, {0.45f, 1.0f}});
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(shaders.useGradualShader({}, 0.0f, 10.0f));
    quad(5.0f);
    shaders.unuseGradualShader();
    const std::array<int, 4> got = pixel(16, 16);
    // Integer division gives 228 for red and 64 for green; the tolerance of 3 absorbs the lost
    // half and the rounding in the texture.
    EXPECT_NEAR(got[0], (205 + 251) / 2, 3);
    EXPECT_NEAR(got[1], (44 + 85) / 2, 3);
}

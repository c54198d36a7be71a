/*
 * Builds display lists through ModelData on a real GL context and asks GL itself what came out. A
 * global environment starts Qt and makes the context current before the first test runs, so the
 * helpers can call GL straight away. fillTriangles makes a model of a chosen size, and trianglesIn
 * replays a compiled list to count what it draws. GL's error flag outlives a test, so each test
 * drains it first; a leftover error would make the next build fail.
 */
#include "core/ModelData.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <memory>
#include <vector>

using namespace cwrepair;

namespace {
// One GL context for the whole program, made current on the test thread.
class GLEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // QGuiApplication keeps a reference to argc and to argv, so these must outlive it; hence
        // static storage.
        static int argc = 1;
        static char name[] = "repair_gl_tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QGuiApplication>(argc, argv);
        m_surface = std::make_unique<QOffscreenSurface>();
        m_surface->create();
        m_context = std::make_unique<QOpenGLContext>();
        // A fatal failure here makes gtest skip the tests, but TearDown still runs. It can,
        // because m_context is already allocated by this point.
        ASSERT_TRUE(m_context->create());
        ASSERT_TRUE(m_context->makeCurrent(m_surface.get()));
    }
    void TearDown() override
    {
        // Reverse order of creation: the context lets go of the surface before either is
        // destroyed, and the application goes last because both depend on it.
        m_context->doneCurrent();
        m_context.reset();
        m_surface.reset();
        m_app.reset();
    }

private:
    std::unique_ptr<QGuiApplication> m_app;
    std::unique_ptr<QOffscreenSurface> m_surface;
    std::unique_ptr<QOpenGLContext> m_context;
};
// The initialiser registers the environment before main runs the tests. gtest takes ownership and
// deletes it.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new GLEnvironment);

void drainErrors()
{
    while (glGetError() != GL_NO_ERROR) {
    }
}

// n small triangles inside the unit clip volume, all facing the viewer.
void fillTriangles(ModelData& m, size_t n)
{
    // Every triangle reuses these three corners, so only the index and normal counts grow with n.
    // With n = 0 the positions stay but there is nothing to draw.
    m.getPositions() = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0.5f, 0}};
    m.getIndices().assign(3 * n, 0);
    for (size_t i = 0; i < n; ++i) {
        m.getIndices()[3 * i + 1] = 1;
        m.getIndices()[3 * i + 2] = 2;
    }
    m.getNormals().assign(n, Vector3(0, 0, 1));
}

// Counts the triangles a display list draws, through GL's feedback mode.
int trianglesIn(int list, size_t capacityTriangles)
{
    // A GL_3D triangle takes 11 floats: token, corner count and 3 x 3 coordinates. The extra 16
    // keep the buffer non-empty for a capacity of 0.
    std::vector<GLfloat> buffer(capacityTriangles * 11 + 16);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_CULL_FACE);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    glCallList(static_cast<GLuint>(list));
    // Leaving feedback mode returns the number of floats written, or a negative value if the
    // buffer overflowed; the loop then never runs and the count is 0.
    const GLint used = glRenderMode(GL_RENDER);
    int triangles = 0;
    for (GLint i = 0; i < used;) {
        if (buffer[i] == GL_POLYGON_TOKEN) {
            const int corners = static_cast<int>(buffer[i + 1]);
            ++triangles;
            i += 2 + 3 * corners;
        } else {
            i += 1;
        }
    }
    return triangles;
}
} // namespace

TEST(DisplayLists, ChunksOfTenThousandTriangles)
{
    // The first list takes 10001 triangles and later ones up to 10000. Reaching a boundary opens
    // another list even if nothing follows: 20001 gives 10001, 10000 and an empty third.
    struct Case
    {
        size_t triangles;
        std::vector<int> perList;
    } cases[] = {
        {0, {0}},
        {3, {3}},
        {10001, {10001, 0}},
        {20000, {10001, 9999}},
        {20001, {10001, 10000, 0}},
    };
    for (const Case& c : cases) {
        drainErrors();
        ModelData m;
        fillTriangles(m, c.triangles);
        ASSERT_TRUE(m.formNormalDisplayLists()) << c.triangles;
        // A copy, so the names can still be checked after clear().
        const std::vector<int32_t> names = m.getNormalDisplayIndex();
        ASSERT_EQ(names.size(), c.perList.size()) << c.triangles;
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_TRUE(glIsList(static_cast<GLuint>(names[i])));
            EXPECT_EQ(trianglesIn(names[i], c.triangles), c.perList[i]) << c.triangles << " list " << i;
        }
        m.clear();
        for (int32_t name : names)
            EXPECT_FALSE(glIsList(static_cast<GLuint>(name))) << "clear deletes the lists";
    }
}

TEST(DisplayLists, RebuildReplacesAndOnDemandBuilds)
{
    drainErrors();
    ModelData m;
    fillTriangles(m, 2);
    const std::vector<int32_t> first = m.getNormalDisplayIndex();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_TRUE(m.formNormalDisplayLists());
    ASSERT_EQ(m.getNormalDisplayIndex().size(), 1u);
    EXPECT_TRUE(glIsList(static_cast<GLuint>(m.getNormalDisplayIndex()[0])));
    EXPECT_EQ(m.getNormalOutlineDisplayIndex().size(), 1u);
    // Both kinds are cleared before the check, since GL may have handed the freed first name to
    // either of the later builds.
    m.clearNormalOutlineDisplayList();
    m.clearNormalDisplayList();
    EXPECT_FALSE(glIsList(static_cast<GLuint>(first[0])));
}

TEST(DisplayLists, GLErrorDeletesThatKindAndFails)
{
    drainErrors();
    ModelData m;
    fillTriangles(m, 10);
    ASSERT_TRUE(m.formNormalOutlineDisplayLists());
    const int32_t outline = m.getNormalOutlineDisplayIndex().at(0);

    std::vector<std::string> logged;
    // A message handler is a plain function pointer, so the lambda cannot capture; it reaches the
    // local vector through this static pointer.
    static std::vector<std::string>* s_sink = nullptr;
    s_sink = &logged;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtCriticalMsg)
                s_sink->push_back(text.toStdString());
        });

    // The names the failing build will take: the next free ones.
    const GLuint probe = glGenLists(2);
    glDeleteLists(probe, 2);
    glEnable(0x7FFF);  // leaves GL_INVALID_ENUM pending, as a failing compile would
    EXPECT_FALSE(m.formNormalDisplayLists());
    qInstallMessageHandler(previous);

    EXPECT_FALSE(glIsList(probe));
    EXPECT_FALSE(glIsList(probe + 1));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "GL Error: Error Code( 1280 ), Error Message( OpenGL Error:  GL_INVALID_ENUM )");
    EXPECT_TRUE(glIsList(static_cast<GLuint>(outline))) << "the other kind is untouched";

    std::string message;
    // The failed build has already consumed the pending error, so none is left to report.
    EXPECT_EQ(ModelData::getGLError(message), 0u);
    EXPECT_TRUE(message.empty());
}

/*
 * Exercises RenderMesh against a live OpenGL context: compiling a mesh into display lists, sharing
 * and freeing them, and picking by ray or window rectangle. The list names are kept in the mesh's
 * displayLists, so all holders of one mesh draw the same lists and a failed compile shows as an
 * empty vector. Error paths are forced through a probe that replaces the GL error code, while
 * captured standard output reveals which message was printed. The tests need a current context,
 * and the one that releases it takes it back.
 */
#include "GlTest.h"
#include "GraphTestSupport.h"
#include "RenderMesh.h"
#include "base/Matrix4.h"
#include "Simple3DObject.h"

#include <GL/gl.h>
#include <QOpenGLContext>

#include <gtest/gtest.h>

#include <atomic>
#include <new>

using namespace graph;
using graph::test::makeGrid;

namespace
{

// An empty vector gives false, so a mesh that was never compiled cannot pass as compiled.
bool allLists(const std::vector<std::uint32_t>& ids)
{
    for (std::uint32_t id : ids)
        if (!glIsList(id))
            return false;
    return !ids.empty();
}

// Unlike allLists, an empty vector passes here, so callers need a filled vector for the check to
// mean anything.
bool noneLists(const std::vector<std::uint32_t>& ids)
{
    for (std::uint32_t id : ids)
        if (glIsList(id))
            return false;
    return true;
}

// Display lists alive among the low names, which are the ones handed out in these tests.
int liveLists()
{
    // Name 0 is never a display list, so the scan starts at 1.
    int count = 0;
    for (GLuint id = 1; id < 4096; ++id)
        count += glIsList(id) ? 1 : 0;
    return count;
}

// Drops the probe even when a test fails half-way.
struct ProbeGuard
{
    // The probe is static and so affects every RenderMesh until it is cleared. The code is
    // captured by value because the lambda outlives the constructor's argument.
    explicit ProbeGuard(unsigned int code) { RenderMesh::setErrorProbe([code] { return code; }); }
    ~ProbeGuard() { RenderMesh::setErrorProbe(nullptr); }
};

} // namespace

TEST(RenderMeshLists, LargeMeshSplitsIntoListsOfTenThousand)
{
    auto mesh = makeGrid(112); // 25,088 triangles
    RenderMesh r(mesh);
    // 112 x 112 cells of two triangles make 25,088, which splits into 10,000 + 10,000 + 5,088.
    EXPECT_EQ(mesh->displayLists.size(), 3u);
    EXPECT_TRUE(allLists(mesh->displayLists));
    r.render();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(RenderMeshLists, SharedMeshCompiledOnceAndFreedWithIt)
{
    auto mesh = makeGrid(4);
    std::vector<std::uint32_t> ids;
    {
        RenderMesh first(mesh);
        // A copy, because the mesh's own vector is gone by the time the names are checked after
        // the reset.
        ids = mesh->displayLists;
        RenderMesh second(mesh);
        EXPECT_EQ(mesh->displayLists, ids) << "the second holder reuses the lists";
    }
    EXPECT_TRUE(allLists(ids)) << "dropping the holders keeps the lists";
    mesh.reset();
    EXPECT_TRUE(noneLists(ids)) << "dropping the last owner of the mesh deletes them";
}

// Compiled ahead for a load: a later holder draws the lists made. A stop asked meanwhile ends
// the compile after the list under way, and no list is left behind.
TEST(RenderMeshLists, ACompileStopsBetweenListsAndLeavesNone)
{
    // Lists of other owners may be alive, so only the difference from this count matters.
    const int before = liveLists();
    auto mesh = makeGrid(112); // 25,088 triangles: three lists
    // The stop is already set when the compile begins, so it must give up before its third list
    // and delete what it made.
    std::atomic<bool> stop{true};
    EXPECT_EQ(RenderMesh::compile(mesh, &stop), RenderMesh::kStopped);
    EXPECT_TRUE(mesh->displayLists.empty());
    EXPECT_EQ(liveLists(), before);
    stop = false;
    EXPECT_EQ(RenderMesh::compile(mesh, &stop), 0);
    const std::vector<std::uint32_t> ids = mesh->displayLists;
    EXPECT_EQ(ids.size(), 3u);
    RenderMesh holder(mesh);
    EXPECT_EQ(mesh->displayLists, ids) << "the holder draws the lists compiled";
}

TEST(RenderMeshLists, EmptyMeshGetsOneEmptyList)
{
    RenderMesh r(std::make_shared<cwmesh::Mesh>());
    // Even without triangles displayLists is not empty, unlike that of a mesh whose compile
    // failed.
    EXPECT_EQ(r.mesh()->displayLists.size(), 1u);
}

TEST(RenderMeshLists, OutOfMemoryMarksUnrenderableAndThrows)
{
    auto mesh = makeGrid(80); // 12,800 triangles: fails when the second list starts
    // Taking a name and releasing it shows which one is likely to be handed out next, and so which
    // one the failing compile will probably use. The count of live lists covers the case where the
    // driver picks another.
    const GLuint next = glGenLists(1);
    glDeleteLists(next, 1);
    const int listsBefore = liveLists();
    // Built empty so that setMesh does the throwing: had the constructor thrown, there would be no
    // object left to ask isUnrenderable().
    RenderMesh r;
    {
        ProbeGuard guard(GL_OUT_OF_MEMORY);
        testing::internal::CaptureStdout();
        EXPECT_THROW(r.setMesh(mesh), std::bad_alloc);
        const std::string out = testing::internal::GetCapturedStdout();
        // 1285 is GL_OUT_OF_MEMORY (0x0505) in decimal.
        EXPECT_NE(out.find("[src/RenderMesh, 104]: OpenGL Error, ErrorCode = 1285"), std::string::npos) << out;
    }
    EXPECT_TRUE(r.isUnrenderable());
    EXPECT_TRUE(mesh->displayLists.empty());
    EXPECT_FALSE(glIsList(next)) << "the partial list was deleted";
    EXPECT_EQ(liveLists(), listsBefore) << "no list of the failed compile is left behind";
}

TEST(RenderMeshLists, OtherErrorReturnsCodeAndRenderCompilesAgain)
{
    auto mesh = makeGrid(3);
    RenderMesh r;
    {
        ProbeGuard guard(GL_INVALID_OPERATION);
        testing::internal::CaptureStdout();
        // Any error but out-of-memory must not throw; setMesh returns normally and the explicit
        // second attempt reports the code.
        r.setMesh(mesh);
        EXPECT_EQ(r.generateDisplayList(), GL_INVALID_OPERATION);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(", 125]: OpenGL Error"), std::string::npos) << out;
    }
    EXPECT_FALSE(r.isUnrenderable());
    EXPECT_TRUE(mesh->displayLists.empty()) << "the mesh keeps no lists after a failure";
    // The probe was cleared at the end of the block above, so this compile sees the real GL state
    // and succeeds.
    r.render();
    EXPECT_EQ(mesh->displayLists.size(), 1u) << "the next render compiles again";
}

TEST(RenderMeshLists, NoListWithoutContextReturnsOne)
{
    auto mesh = makeGrid(2);
    RenderMesh r;
    gltest::context()->doneCurrent();
    testing::internal::CaptureStdout();
    r.setMesh(mesh);
    const int result = r.generateDisplayList();
    const std::string out = testing::internal::GetCapturedStdout();
    // The context comes back before the expectations, so that the mesh and later tests can use GL
    // again.
    gltest::makeCurrent();
    EXPECT_EQ(result, 1);
    EXPECT_NE(out.find("[src/RenderMesh 71]: Unable To Generate Display List!"), std::string::npos) << out;
    EXPECT_TRUE(mesh->displayLists.empty());
}

TEST(RenderMeshLists, WorkerContextSharesLists)
{
    auto mesh = makeGrid(10);
    // The lambda borrows mesh by reference and the next line reads its lists without a lock, so
    // the call must have finished its work on return. The holder dies inside it; the lists stay
    // with the mesh.
    gltest::runInSharedContext([&] { RenderMesh r(mesh); });
    EXPECT_TRUE(allLists(mesh->displayLists)) << "lists made on the task thread are usable by the view";
}

TEST(RenderMeshPick, RayFromBelowPicksBottomFace)
{
    RenderMesh r(cwmesh::Simple3DObject::makeCube(2.0f));
    std::vector<RenderMesh::PickResult> hits;
    // Different x and y keep the ray off the bottom face's diagonal, where two triangles would be
    // hit at once. The top face is crossed too but faces away from the ray, hence one hit.
    ASSERT_TRUE(r.pointPick({{0.1f, 0.3f, -5.0f}, {0, 0, 1}}, hits));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_FLOAT_EQ(hits[0].distance, 5.0f);
    EXPECT_EQ(hits[0].normal, cwmesh::Vector3(0, 0, -1));
    graph::test::expectNear(hits[0].point, {0.1f, 0.3f, 0.0f});

    EXPECT_FALSE(r.pointPick({{5, 5, -5}, {0, 0, 1}}, hits)) << "misses the box";
    // A miss also clears the hits left by the previous pick.
    EXPECT_TRUE(hits.empty());
    EXPECT_FALSE(r.pointPick({{0.1f, 0.3f, 5.0f}, {0, 0, 1}}, hits)) << "hits behind the origin do not count";
}

TEST(RenderMeshPick, AllHitsNearestFirst)
{
    auto mesh = std::make_shared<cwmesh::Mesh>();
    // Far triangle first in index order.
    mesh->vertices = {{-1, -1, 1}, {1, -1, 1}, {0, 1, 1}, {-1, -1, 3}, {1, -1, 3}, {0, 1, 3}};
    mesh->indices = {0, 1, 2, 3, 4, 5};
    mesh->generateNormal();
    mesh->updateBoundingBox();
    RenderMesh r(mesh);
    std::vector<RenderMesh::PickResult> hits;
    // From z = 10 downwards the triangle at z = 3 is 7 away and the one at z = 1 is 9 away, so the
    // second in index order comes first.
    ASSERT_TRUE(r.pointPick({{0, 0, 10}, {0, 0, -1}}, hits));
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].triangle, 1u);
    EXPECT_FLOAT_EQ(hits[0].distance, 7.0f);
    EXPECT_EQ(hits[1].triangle, 0u);
}

TEST(RenderMeshPick, RectangleCases)
{
    // Window coordinates equal world x and y.
    const double projection[16] = {0.02, 0, 0, 0, 0, 0.02, 0, 0, 0, 0, -0.01, 0, -1, -1, 0, 1};
    // The matrix is column-major with the offset in its last four entries: x = 40 gives 0.02 * 40
    // - 1 = -0.2, and (-0.2 + 1) / 2 * 100 is 40 again.
    const int viewport[4] = {0, 0, 100, 100};
    auto big = std::make_shared<cwmesh::Mesh>();
    big->vertices = {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}};
    big->indices = {0, 1, 2};
    big->generateNormal();
    big->updateBoundingBox();
    // The copy keeps big's normal, which still fits because the small triangle has the same plane
    // and winding.
    auto small = std::make_shared<cwmesh::Mesh>(*big);
    small->vertices = {{40, 40, 0}, {42, 40, 0}, {40, 42, 0}};
    small->displayLists.clear();
    small->updateBoundingBox();
    RenderMesh bigMesh(big);
    RenderMesh smallMesh(small);
    const cwmesh::Matrix4 view;
    // The corners come in descending order here, so either order must work. The long edge of the
    // triangle is x + y = 100.
    EXPECT_TRUE(bigMesh.rectanglePick(view, projection, viewport, {20, 20}, {10, 10})) << "inside one triangle";
    EXPECT_TRUE(smallMesh.rectanglePick(view, projection, viewport, {30, 30}, {60, 60})) << "triangle inside";
    // No corner of either shape lies inside the other: (90, 20) is already past the long edge as
    // 110 > 100. Only the edge crossing can find this one.
    EXPECT_TRUE(bigMesh.rectanglePick(view, projection, viewport, {90, -5}, {95, 20})) << "edges cross";
    // Within the bounding box, but 80 + 80 = 160 is beyond the long edge.
    EXPECT_FALSE(bigMesh.rectanglePick(view, projection, viewport, {80, 80}, {90, 90})) << "box only";
    EXPECT_FALSE(bigMesh.rectanglePick(view, projection, viewport, {120, 120}, {130, 130})) << "outside the box";
}

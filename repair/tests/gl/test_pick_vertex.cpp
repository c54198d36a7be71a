#include "core/ModelRepairData.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <array>

using namespace cwrepair;

namespace {

// Vertices seen by a camera at the origin looking down -z: two on the axis at depths 5
// and 10, one well off to the side.
std::unique_ptr<ModelRepairData> pointsOnTheAxis()
{
    _s_mesh_data d;
    d.vertices = {0, 0, -10, 0, 0, -5, 3, 0, -5};
    return std::make_unique<ModelRepairData>(d);
}

std::array<GLdouble, 16> matrix(GLenum which)
{
    std::array<GLdouble, 16> m{};
    glGetDoublev(which, m.data());
    return m;
}

} // namespace

TEST(RepairPickVertex, NearestDrawnVertexAndMatricesBack)
{
    glViewport(0, 0, 100, 100);
    for (GLenum mode : {GLenum(GL_MODELVIEW), GLenum(GL_PROJECTION)}) {
        // Some state of the caller's own, which the pick must leave as it was.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-2, 2, -2, 2, 0.5, 50);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslated(1, 2, 3);
        glMatrixMode(mode);
        const auto projection = matrix(GL_PROJECTION_MATRIX);
        const auto modelView = matrix(GL_MODELVIEW_MATRIX);

        auto model = pointsOnTheAxis();
        Vector3 at;
        ASSERT_TRUE(model->pickFacePnt(Vector2(50, 50), at, 1.0f, 1.0f, 100.0f, Matrix4::identity));
        EXPECT_EQ(at, Vector3(0, 0, -5)) << "the nearer of the two under the point";
        ASSERT_TRUE(model->pickFacePnt(Vector2(50, 50), at, 1.0f, 1.0f, 100.0f, Matrix4::identity));
        EXPECT_EQ(model->getPickedVertices(), std::vector<uint32_t>{1}) << "picked twice, listed once";
        EXPECT_FALSE(model->pickFacePnt(Vector2(3, 97), at, 1.0f, 1.0f, 100.0f, Matrix4::identity)) << "nothing there";
        EXPECT_EQ(model->getPickedVertices().size(), 1u);

        GLint after = 0;
        glGetIntegerv(GL_MATRIX_MODE, &after);
        EXPECT_EQ(GLenum(after), mode);
        EXPECT_EQ(matrix(GL_PROJECTION_MATRIX), projection);
        EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX), modelView);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

/*
 * Checks the meshes built by the Simple3DObject factories. One test runs a table of shapes through
 * the same checks: validity, counts, bounding box, closedness, and stored normals against winding.
 * The other pins individual indices and vertices, so a change in vertex order fails there even
 * when the shape stays the same.
 */
#include "MeshTestSupport.h"

#include "Simple3DObject.h"
#include "base/Maths.h"

#include <gtest/gtest.h>

#include <functional>

using namespace cwmesh;

namespace
{
// Sign of the stored normal against the winding: +1 all agree, -1 all opposite, 0 mixed.
int windingAgreement(const Mesh& mesh)
{
    // A zero dot product, as from a degenerate triangle, counts as opposite; a mesh without
    // triangles yields 1.
    int agree = 0, disagree = 0;
    for (std::size_t i = 0; i < mesh.triangleCount(); ++i)
    {
        Vector3 a, b, c;
        mesh.getTriangle(i, a, b, c);
        const float dot = Math::calculateFaceNormal(a, b, c).dotProduct(mesh.normals[i]);
        (dot > 0 ? agree : disagree)++;
    }
    return disagree == 0 ? 1 : agree == 0 ? -1 : 0;
}
} // namespace

TEST(Simple3DObjectTest, CountsBoxesAndClosedness)
{
    struct Case
    {
        const char* name;
        // Deferred so that each mesh is built inside the loop, under its own trace name.
        std::function<std::shared_ptr<Mesh>()> make;
        std::size_t vertices, triangles;
        AABB box;
        int winding;
    };
    // Counts show the minimum subdivisions: 3 cylinder slices become 4, giving 2*4+2 = 10 vertices
    // and 4*4 = 16 triangles. The clamped sphere gets 4 slices and 4 stacks: 3 rings of 4 plus 2
    // poles = 14.
    const Case cases[] = {
        {"cube", [] { return Simple3DObject::makeCube(10); }, 8, 12, AABB({-5, -5, 0}, {5, 5, 10}), 1},
        {"cylinder", [] { return Simple3DObject::makeCylinder(1, 2, 3); }, 10, 16, AABB({-1, -1, 0}, {1, 1, 2}), 1},
        {"cylinder32", [] { return Simple3DObject::makeCylinder(2, 5, 32); }, 66, 128,
         AABB({-2, -2, 0}, {2, 2, 5}), 1},
        {"torus", [] { return Simple3DObject::makeTorus(10, 2, 2, 100); }, 400, 800,
         AABB({-12, -12, -2}, {12, 12, 2}), 1},
        // The widest ring of 5 stacks lies at 0.4 pi from the pole; 6 slices reach +-60 degrees in Y.
        {"sphere", [] { return Simple3DObject::makeSphere(5, 6, 5); }, 26, 48,
         AABB({-4.7552826f, -4.1181962f, -5}, {4.7552826f, 4.1181962f, 5}), 1},
        {"sphereClamped", [] { return Simple3DObject::makeSphere(1, 1, 1); }, 14, 24, AABB({-1, -1, -1}, {1, 1, 1}),
         1},
        {"hollow", [] { return Simple3DObject::makeHollowCuboid(20, 2); }, 16, 32, AABB({-10, -10, 0}, {10, 10, 1}),
         -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto mesh = c.make();
        // A null mesh ends the whole test here, before the dereferences below; later cases do not
        // run.
        ASSERT_TRUE(mesh);
        EXPECT_TRUE(mesh->isValid());
        EXPECT_EQ(mesh->vertices.size(), c.vertices);
        EXPECT_EQ(mesh->triangleCount(), c.triangles);
        EXPECT_EQ(mesh->normals.size(), c.triangles);
        for (float axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(mesh->aabb.min[static_cast<int>(axis)], c.box.min[static_cast<int>(axis)], 1e-4f);
            EXPECT_NEAR(mesh->aabb.max[static_cast<int>(axis)], c.box.max[static_cast<int>(axis)], 1e-4f);
        }
        EXPECT_TRUE(test::isClosed(*mesh));
        EXPECT_EQ(windingAgreement(*mesh), c.winding);
    }
}

TEST(Simple3DObjectTest, SphereCapsAndTubeOpening)
{
    const auto sphere = Simple3DObject::makeSphere(5, 6, 5);
    const auto& idx = sphere->indices;
    EXPECT_EQ(idx[0], 0u);
    // The last triangle starts at the bottom pole, vertex 25, after the top pole and 4 rings of 6.
    EXPECT_EQ(idx[idx.size() - 3], 25u);
    EXPECT_EQ(sphere->vertices[25], Vector3(0, 0, -5));

    const auto tube = Simple3DObject::makeHollowCuboid(20, 2);
    // The opening's half width is 20/2 - 2 = 8.
    EXPECT_EQ(tube->vertices[4], Vector3(-8, 8, 1));
    EXPECT_EQ(tube->vertices[6], Vector3(8, -8, 1));
    // Same corner as vertex 6, 8 indices later, on the bottom face.
    EXPECT_EQ(tube->vertices[14], Vector3(8, -8, 0));
}

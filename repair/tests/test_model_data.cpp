/*
 * Checks how a triangle model keeps its bounding box, merges another model into itself, picks the
 * face hit by a ray and words OpenGL errors. Positions, indices and one normal per triangle are
 * filled in directly, so the box is stale until updateBoundingBox runs, and picking depends on
 * that box. The pick tests therefore update it after changing positions and before casting a ray.
 */
#include "core/AABB.h"
#include "core/ModelData.h"
#include "core/ModelDataInfo.h"

#include <gtest/gtest.h>

#include <cfloat>

using namespace cwrepair;

namespace {
// Two parallel squares facing +z, at z = 0 and z = 1, plus a square facing -z at z = 2.
void fillLayers(ModelData& m)
{
    m.getPositions().clear();
    m.getIndices().clear();
    m.getNormals().clear();
    const float zs[] = {0, 1, 2};
    for (int layer = 0; layer < 3; ++layer) {
        const uint32_t base = static_cast<uint32_t>(m.getPositions().size());
        const float z = zs[layer];
        m.getPositions().insert(m.getPositions().end(), {{0, 0, z}, {1, 0, z}, {1, 1, z}, {0, 1, z}});
        const bool up = layer < 2;
        const Vector3 n(0, 0, up ? 1.0f : -1.0f);
        // The winding follows the normal: corners 0, 1, 2 run counter-clockwise seen from +z, and
        // swapping the last two turns the face towards -z.
        if (up)
            m.getIndices().insert(m.getIndices().end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        else
            m.getIndices().insert(m.getIndices().end(), {base, base + 2, base + 1, base, base + 3, base + 2});
        m.getNormals().insert(m.getNormals().end(), {n, n});
    }
    m.updateBoundingBox();
}
} // namespace

TEST(ModelDataBox, EmptyCenterAndUpdate)
{
    ModelData m;
    EXPECT_EQ(m.getAABB(), AABB::invalidAABB);
    float d = 0;
    Vector3 p, n;
    EXPECT_FALSE(m.pickFace(Ray({0.5f, 0.5f, 5}, {0, 0, -1}), d, p, n));
    m.updateBoundingBox();
    EXPECT_EQ(m.getAABB(), AABB::invalidAABB);

    m.getPositions() = {{1, 1, 1}, {3, 5, 2}};
    EXPECT_FALSE(m.pickFace(Ray({2, 2, 5}, {0, 0, -1}), d, p, n)) << "box not yet updated";
    m.updateBoundingBox();
    EXPECT_EQ(m.getAABB(), AABB({1, 1, 1}, {3, 5, 2}));
    // The box centre is (2, 3, 1.5), so (1, 1, 1) moves to (-1, -2, -0.5). The box must move along
    // without another call to updateBoundingBox.
    m.centerModel();
    EXPECT_EQ(m.getPositions()[0], Vector3(-1, -2, -0.5f));
    EXPECT_EQ(m.getAABB(), AABB({-1, -2, -0.5f}, {1, 2, 0.5f}));

    m.setInfo("kept");
    m.clear();
    EXPECT_TRUE(m.getPositions().empty());
    EXPECT_EQ(m.getInfo(), "kept");
    EXPECT_EQ(m.getAABB(), AABB({-1, -2, -0.5f}, {1, 2, 0.5f})) << "clear keeps the box";
}

TEST(ModelDataMerge, AppendsTransformedCopyWithFreshNormals)
{
    ModelData target;
    target.getPositions() = {{9, 9, 9}};
    ModelData source;
    source.getPositions() = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    source.getIndices() = {0, 1, 2};
    source.getNormals() = {{5, 5, 5}};  // stale on purpose: must not be copied

    ModelDataInfo info;
    info.data = &source;
    EXPECT_EQ(target.merge(info), 1);
    EXPECT_EQ(target.getPositions().size(), 4u);
    // The source indices are shifted by the one vertex the target already had, so 0, 1, 2 become
    // 1, 2, 3; the second merge shifts by four.
    EXPECT_EQ(target.getIndices(), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(target.getNormals().at(0), Vector3(0, 0, 1));

    info.transform = Matrix4(1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 4, 0, 0, 0, 1);  // mirror y, lift z
    EXPECT_EQ(target.merge(info), 1);
    EXPECT_EQ(target.getPositions().at(6), Vector3(0, -1, 4));
    EXPECT_EQ(target.getIndices(), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    // The mirror keeps the index order but reverses the winding in space: (1, 0, 0) x (0, -1, 0)
    // gives (0, 0, -1). Normals must therefore come from the transformed corners.
    EXPECT_EQ(target.getNormals().at(1), Vector3(0, 0, -1));

    ModelData self;
    self.getPositions() = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    self.getIndices() = {0, 1, 2};
    ModelDataInfo own;
    own.data = &self;
    // Source and target are the same vectors here. The merge must append just the original
    // vertices and face, although the data it reads from is growing meanwhile.
    EXPECT_EQ(self.merge(own), 1);
    EXPECT_EQ(self.getIndices(), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));

    info.data = nullptr;
    EXPECT_DEATH(target.merge(info), "dataInfo.data");
}

TEST(ModelDataPick, NearestFrontFacingHitInFrontOfOrigin)
{
    ModelData m;
    fillLayers(m);
    float d = 0;
    Vector3 p, n;

    // From above, the square at z = 2 faces away (skipped); the nearest upward face is z = 1.
    ASSERT_TRUE(m.pickFace(Ray({0.3f, 0.6f, 5}, {0, 0, -1}), d, p, n));
    // The hit is at 5 - 1 = 4. With x = 0.3 and y = 0.6 the ray avoids the diagonal x = y shared
    // by the two triangles of a square.
    EXPECT_FLOAT_EQ(d, 4.0f);
    EXPECT_EQ(n, Vector3(0, 0, 1));
    EXPECT_FLOAT_EQ(p.z, 1.0f);

    // From below, only the -z square faces the ray.
    ASSERT_TRUE(m.pickFace(Ray({0.3f, 0.6f, -3}, {0, 0, 1}), d, p, n));
    EXPECT_FLOAT_EQ(d, 5.0f);
    EXPECT_EQ(n, Vector3(0, 0, -1));

    // Origin between the layers looking down: z = 0 is ahead; z = 1 lies behind the
    // origin and must not win with its negative distance.
    ASSERT_TRUE(m.pickFace(Ray({0.3f, 0.6f, 0.5f}, {0, 0, -1}), d, p, n));
    EXPECT_FLOAT_EQ(d, 0.5f);
    EXPECT_FLOAT_EQ(p.z, 0.0f);

    // Below every layer looking further down: the upward faces are behind the origin.
    m.getPositions().push_back({0, 0, -5});
    m.updateBoundingBox();
    EXPECT_FALSE(m.pickFace(Ray({0.3f, 0.6f, -1}, {0, 0, -1}), d, p, n));
    EXPECT_EQ(d, FLT_MAX);

    // Missing the box entirely leaves point and normal untouched.
    Vector3 untouched(7, 7, 7);
    Vector3 normal(8, 8, 8);
    EXPECT_FALSE(m.pickFace(Ray({5, 5, 5}, {0, 0, -1}), d, untouched, normal));
    EXPECT_EQ(untouched, Vector3(7, 7, 7));
    EXPECT_EQ(normal, Vector3(8, 8, 8));
}

TEST(ModelDataPick, EqualDistanceKeepsFirstHit)
{
    ModelData m;
    m.getPositions() = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m.getIndices() = {0, 1, 2, 0, 1, 2};
    // Both faces use the same corners; the slightly different second normal only serves to tell
    // which of them was returned.
    m.getNormals() = {{0, 0, 1}, {0, 0.0f, 0.999f}};
    m.updateBoundingBox();
    float d = 0;
    Vector3 p, n;
    ASSERT_TRUE(m.pickFace(Ray({0.2f, 0.2f, 3}, {0, 0, -1}), d, p, n));
    EXPECT_EQ(n, Vector3(0, 0, 1));
}

TEST(ModelDataGLText, ErrorTable)
{
    struct Case
    {
        unsigned int code;
        bool known;
        const char* text;
    } cases[] = {
        {1280, true, "OpenGL Error:  GL_INVALID_ENUM"},
        {1281, true, "OpenGL Error:  GL_INVALID_VALUE"},
        {1282, false, ""},
        {1283, true, "OpenGL Error:  GL_STACK_OVERFLOW"},
        {1284, true, "OpenGL Error:  GL_STACK_UNDERFLOW"},
        {1285, true,
         "OpenGL Error:  GL_OUT_OF_MEMORY\nModel is too large to render on your graphics card.\nAttemping To Draw "
         "Sparse Triangles."},
        {1286, true, "OpenGL Error:  GL_INVALID_FRAMEBUFFER_OPERATION"},
        {0, false, ""},
    };
    for (const Case& c : cases) {
        // A fresh string per case, so that an unknown code, which must leave it empty, cannot pass
        // or fail on text from the previous one.
        std::string message;
        EXPECT_EQ(ModelData::glErrorText(c.code, message), c.known);
        EXPECT_EQ(message, c.text);
    }
}

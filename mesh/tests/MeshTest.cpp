/*
 * Checks the geometry a mesh derives from its corner lists, how its copies and its destroy
 * callback behave, and the free helpers for text, file names, boxes, rays and planes. Most mesh
 * tests start from makeMesh, which computes the normals and then the box, so each step after it
 * works on a mesh that is already complete. Moving the mesh relies on the stored box, so the order
 * of the calls matters there. The callback tests report through counters shared by the whole file
 * and reset the call count before they use it.
 */
#include "MeshTestSupport.h"

#include "base/Mesh.h"
#include "base/MeshUtils.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

using namespace cwmesh;
using cwmesh::test::makeMesh;

TEST(MeshTest, GenerateNormalIgnoresTrailingIndicesAndDegenerateTriangles)
{
    // Seven indices make two triangles and one left over. The second, 0 0 3, repeats a corner, so
    // its cross product is zero; it still gets a zero normal, which keeps one normal per triangle
    // and the mesh valid.
    auto mesh = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 1, 2, 0, 0, 3, 1});
    ASSERT_EQ(mesh->normals.size(), 2u);
    EXPECT_EQ(mesh->normals[0], Vector3::unitZ);
    EXPECT_EQ(mesh->normals[1], Vector3::zero);
    EXPECT_TRUE(mesh->isValid());

    Mesh tooFew;
    tooFew.indices = {0, 1};
    tooFew.generateNormal();
    EXPECT_TRUE(tooFew.normals.empty());
}

TEST(MeshTest, BoundingBoxCentreAndPlatform)
{
    // With no vertices the box stays at the start value that merging begins from.
    Mesh empty;
    empty.updateBoundingBox();
    EXPECT_EQ(empty.aabb.min, AABB::invalid.min);
    EXPECT_EQ(empty.aabb.max, AABB::invalid.max);

    // The box is taken per axis, so its upper corner (5, 6, 10) mixes coordinates of two vertices
    // and is no vertex itself.
    auto mesh = makeMesh({{1, 2, 3}, {5, 2, 10}, {1, 6, 3}}, {0, 1, 2});
    EXPECT_EQ(mesh->aabb.min, Vector3(1, 2, 3));
    EXPECT_EQ(mesh->aabb.max, Vector3(5, 6, 10));
    // Subtracts the box's lowest z, 3, from vertices and box alike: 10 becomes 7.
    mesh->platformMesh();
    EXPECT_EQ(mesh->aabb.min.z, 0.0f);
    EXPECT_EQ(mesh->aabb.max.z, 7.0f);
    EXPECT_EQ(mesh->vertices[1].z, 7.0f);
    // The centre is now (3, 4, 3.5); taking it from the lower corner (1, 2, 0) gives (-2, -2,
    // -3.5).
    mesh->centerMesh();
    EXPECT_EQ(mesh->aabb.min, Vector3(-2, -2, -3.5f));
    EXPECT_EQ(mesh->vertices[0], Vector3(-2, -2, -3.5f));

    // A stale box shifts by the stale value: the stored box is trusted.
    mesh->aabb.min.z = 1.0f;
    // Shifts by -1, so -3.5 becomes -4.5; a box computed afresh would have brought this vertex to
    // 0. Whoever edits vertices must update the box before moving the mesh.
    mesh->platformMesh();
    EXPECT_EQ(mesh->vertices[0].z, -4.5f);
}

TEST(MeshTest, AccessorsValidityAndPlane)
{
    auto mesh = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    const Triangle t = mesh->getTriangle(0);
    EXPECT_EQ(t.normal, Vector3::unitZ);
    EXPECT_EQ(t.v[1], Vector3(1, 0, 0));
    Vector3 a, b, c;
    mesh->getTriangle(0, a, b, c);
    EXPECT_EQ(c, Vector3(0, 1, 0));

    mesh->setMaxPlane(Plane(Vector3::negativeUnitZ, 2.0f));
    EXPECT_EQ(mesh->maxPlane.normal, Vector3::negativeUnitZ);
    EXPECT_EQ(mesh->maxPlane.d, 2.0f);

    // One triangle without a normal is enough to make the mesh invalid.
    mesh->normals.clear();
    EXPECT_FALSE(mesh->isValid());
    // The capacity is compared, not the size, as clearing must give the memory back; the plane set
    // earlier survives it.
    mesh->clear();
    EXPECT_EQ(mesh->vertices.capacity(), 0u);
    EXPECT_EQ(mesh->indices.capacity(), 0u);
    EXPECT_EQ(mesh->maxPlane.d, 2.0f);
}

namespace
{
// The callback receives only the mesh, so what it saw has to leave through variables at file
// level.
int s_destroyCalls = 0;
std::size_t s_verticesAtDestroy = 0;
void countDestroy(Mesh* mesh)
{
    ++s_destroyCalls;
    // A size of zero here would mean that the geometry was released before the callback ran.
    s_verticesAtDestroy = mesh->vertices.size();
}
} // namespace

TEST(MeshTest, DestroyCallbackRunsOnceWithGeometryIntact)
{
    s_destroyCalls = 0;
    {
        auto mesh = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
        mesh->setDestoryCB(countDestroy);
        // Adds an owner, not a mesh: the callback may run only once the last of the two pointers
        // is gone.
        auto second = mesh;
    }
    EXPECT_EQ(s_destroyCalls, 1);
    EXPECT_EQ(s_verticesAtDestroy, 3u);
    {
        Mesh plain("plain");
    }
    EXPECT_EQ(s_destroyCalls, 1);
}

TEST(MeshTest, CopiesTakeGeometryButNeverTheDisplayLists)
{
    s_destroyCalls = 0;
    {
        auto source = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
        source->displayLists = {7, 8};
        source->setDestoryCB(countDestroy);

        // The copy, the target below and the source all die at the end of this block. The count of
        // one afterwards shows that neither copying nor assigning hands the callback on.
        Mesh copy(*source);
        EXPECT_EQ(copy.vertices, source->vertices);
        EXPECT_EQ(copy.indices, source->indices);
        EXPECT_TRUE(copy.displayLists.empty());

        Mesh target;
        target.displayLists = {3};
        target = *source;
        EXPECT_EQ(target.vertices, source->vertices);
        EXPECT_EQ(target.displayLists, std::vector<std::uint32_t>{3}) << "the target keeps the lists it owns";
    }
    // Only the mesh that owns lists 7 and 8 releases them.
    EXPECT_EQ(s_destroyCalls, 1);
}

TEST(MeshUtilsTest, TextHelpers)
{
    // A writable array, because the trims work in place: leftTrim moves the text to the front and
    // returns the pointer it was given, and rightTrim cuts the end off.
    char line[] = "   v 1 2 3 \t\n";
    EXPECT_EQ(MeshUtils::leftTrim(line), line);
    EXPECT_STREQ(line, "v 1 2 3 \t\n");
    EXPECT_STREQ(MeshUtils::rightTrim(line), "v 1 2 3");
    char blank[] = " \t ";
    EXPECT_STREQ(MeshUtils::trim(blank), "");
    EXPECT_EQ(MeshUtils::leftTrim(nullptr), nullptr);
    EXPECT_EQ(MeshUtils::rightTrim(nullptr), nullptr);

    std::string s = "  solid x \r\n";
    EXPECT_EQ(MeshUtils::trim(s), "solid x");
    // Leading, trailing and repeated blanks or tabs give no empty parts.
    EXPECT_EQ(MeshUtils::split("  f  1 2\t3  "), (std::vector<std::string>{"f", "1", "2", "3"}));
    EXPECT_EQ(MeshUtils::toUpper("Facet9"), "FACET9");
    EXPECT_EQ(MeshUtils::toLower("SoLiD"), "solid");
}

TEST(MeshUtilsTest, FileNames)
{
    struct Case
    {
        const char* path;
        const char* ext;
        // The lower-cased text before the last slash, or the whole lower-cased name where there is
        // no slash.
        const char* folder;
    };
    const Case cases[] = {
        {"model.Part.STL", "stl", "model.part.stl"},
        {"/Users/A/m.stl", "stl", "/users/a"},
        {"README", "", "readme"},
        // A dot in a folder's name is no extension of a file that has none.
        {"/tmp/tmp.Ab3x/README", "", "/tmp/tmp.ab3x"},
        {"/a.obj/part", "", "/a.obj"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(MeshUtils::getFileExt(c.path), c.ext);
        EXPECT_EQ(MeshUtils::getFilePath(c.path), c.folder);
    }
    // The text changes with the clock, so only its length can be checked.
    EXPECT_EQ(MeshUtils::getTimeString().size(), 17u);
}

// A placement's box is every transformed point merged, to the bit, whether or not the
// matrix is affine; an empty list keeps the start box.
TEST(MeshUtilsTest, BoxOfTransformedPointsIsTheirMergeToTheBit)
{
    std::vector<Vector3> points;
    for (int i = 0; i < 200; ++i)
        points.emplace_back(std::sin(i * 1.3f) * 37.1f, std::cos(i * 0.7f) * 11.9f, i * 0.173f - 9.0f);
    Matrix3 turn;
    turn.fromAngleAxis(Vector3(0.3f, -0.5f, 0.8f).normalisedCopy(), 0.9f);
    Matrix4 affine;
    affine.makeTransform(Vector3(3.7f, -120.25f, 0.3f), Vector3(1.7f, -0.4f, 2.9f), turn);
    Matrix4 projective = affine;
    // Makes the matrix non-affine, so that a shortcut that holds for affine matrices alone would
    // show.
    projective[3][2] = 0.01f;
    for (const Matrix4& m : {affine, projective})
    {
        AABB merged = AABB::invalid;
        for (const Vector3& p : points)
            merged.merge(m * p);
        const AABB box = MeshUtils::calcAABB(points, m);
        // Comparing bytes also tells 0 from -0, which == on floats does not.
        EXPECT_EQ(std::memcmp(&box, &merged, sizeof box), 0);
    }
    const AABB empty = MeshUtils::calcAABB({}, affine);
    EXPECT_EQ(std::memcmp(&empty, &AABB::invalid, sizeof empty), 0);
}

TEST(MeshUtilsTest, PlacementTransforms)
{
    Matrix4 m;
    m.makeTransform(Vector3(10, 0, 0), Vector3(2, 2, 2), Matrix3::identity);
    const AABB box = MeshUtils::calcAABB({{0, 0, 0}, {1, 1, 1}}, m);
    EXPECT_EQ(box.min, Vector3(10, 0, 0));
    EXPECT_EQ(box.max, Vector3(12, 2, 2));

    // The origin is moved by the matrix, but the direction keeps length 1 despite the scale of 2.
    const Ray ray = MeshUtils::transformRay(Ray(Vector3(0, 0, 0), Vector3::unitY), m);
    EXPECT_EQ(ray.origin, Vector3(10, 0, 0));
    EXPECT_EQ(ray.direction, Vector3::unitY);

    // Planes go the other way, from the world into the mesh's frame: z = 4 in the world is z = 2
    // before the scale of 2, hence d = -2.
    const Plane local = MeshUtils::transformPlane(Plane(Vector3::unitZ, -4.0f), m);
    EXPECT_EQ(local.normal, Vector3::unitZ);
    EXPECT_FLOAT_EQ(local.d, -2.0f);

    Matrix3 normalMatrix = MeshUtils::getNormalMatrix(m);
    EXPECT_EQ(normalMatrix * Vector3::unitX, Vector3::unitX);
}

TEST(MeshUtilsTest, PlaneIntoPlacedFrameKeepsItsPoints)
{
    // Points of the world plane, taken into the frame of the placed mesh, lie on the plane
    // given for that frame, and the side of a point is kept: under uneven scale too.
    Matrix3 turn;
    turn.fromAngleAxis(Vector3(1, 2, 3).normalisedCopy(), 0.7f);
    struct Case
    {
        const char* name;
        Vector3 scale;
        Matrix3 orientation;
    };
    const Case cases[] = {
        {"rigid", {1, 1, 1}, turn},
        {"scaled (2, 1, 1) and turned", {2, 1, 1}, turn},
        {"uneven scale with a mirror", {0.5f, 3, -1}, Matrix3::identity},
    };
    const Plane world(Vector3(1, 0, 1).normalisedCopy(), -3.0f);
    // With d = -3 the plane holds the points where x + z = 3 * sqrt(2), which each of these three
    // meets.
    const Vector3 onWorld[3] = {{3 * std::sqrt(2.0f), 0, 0}, {0, 5, 3 * std::sqrt(2.0f)}, {-4, -2, 4 + 3 * std::sqrt(2.0f)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Matrix4 m;
        m.makeTransform(Vector3(10, -3, 2), c.scale, c.orientation);
        const Matrix4 back = m.inverse();
        const Plane local = MeshUtils::transformPlane(world, m);
        // Without unit length, getDistance would return scaled distances.
        EXPECT_NEAR(local.normal.length(), 1.0f, 1e-5f);
        for (const Vector3& p : onWorld)
        {
            ASSERT_NEAR(world.getDistance(p), 0.0f, 1e-5f);
            EXPECT_NEAR(local.getDistance(back * p), 0.0f, 1e-4f);
        }
        // Two units in front of the plane; the mirrored case would fail here if the normal came
        // out flipped.
        const Vector3 front = onWorld[0] + world.normal * 2.0f;
        EXPECT_GT(local.getDistance(back * front), 0.0f);
    }
}

TEST(MeshUtilsTest, OpenFileStream)
{
    std::fstream stream;
    EXPECT_FALSE(MeshUtils::openFileStream(stream, "/nonexistent-folder/x/y.stl", true, true));
    EXPECT_FALSE(stream.is_open());
    const std::string path = ::testing::TempDir() + "open_stream.bin";
    ASSERT_TRUE(MeshUtils::openFileStream(stream, path, true, true));
    stream << "abc";
    // The stream is still open for writing here. The call has to close it first, which also puts
    // "abc" on disk before the file is read.
    ASSERT_TRUE(MeshUtils::openFileStream(stream, path, true, false));
    std::string text;
    stream >> text;
    EXPECT_EQ(text, "abc");
}

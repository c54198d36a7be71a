/*
 * Checks the mesh file reader and writer against bytes assembled by hand, then against each other.
 * One helper builds the expected layout, which serves both as the reference for saved files and as
 * the source of damaged ones for loading. The remaining tests cover progress reports, file names
 * and the return codes, where 0 means success and -1 failure. Files go to temporary paths, and a
 * test that loads its own output has to save it first.
 */
#include "MeshTestSupport.h"

#include "CWMParser.h"
#include "Simple3DObject.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace cwmesh;
using namespace cwmesh::test;

namespace
{
// Assembles a file: a 16-byte magic field, the vertex count, the index count, then the raw
// vertices and indices. The counts v and i are passed apart from the data so that a test can make
// them disagree with it.
std::string cwmBytes(std::uint32_t v, std::uint32_t i, const std::vector<Vector3>& vertices,
                     const std::vector<std::uint32_t>& indices, const char* magic = "#Valdemarix100")
{
    // The zero fill pads the magic, which may therefore be at most 16 characters long.
    std::string bytes(16, '\0');
    std::memcpy(&bytes[0], magic, std::strlen(magic));
    appendRaw(bytes, v);
    appendRaw(bytes, i);
    for (const Vector3& p : vertices)
        appendRaw(bytes, p);
    for (std::uint32_t k : indices)
        appendRaw(bytes, k);
    return bytes;
}
} // namespace

TEST(CWMParserTest, WritesTheExactLayout)
{
    const auto cube = Simple3DObject::makeCube(10);
    const std::string path = tempPath("cube.cwm");
    ASSERT_EQ(CWMParser().save(path, {{cube, Matrix4::identity}}, nullptr, nullptr), 0);
    EXPECT_EQ(readFile(path), cwmBytes(8, 36, cube->vertices, cube->indices));

    Matrix4 mirror;
    mirror.makeTransform(Vector3::zero, Vector3(-1, 1, 1), Matrix3::identity);
    ASSERT_EQ(CWMParser().save(path, {{cube, Matrix4::identity}, {cube, mirror}}, nullptr, nullptr), 0);
    std::vector<Vector3> vertices = cube->vertices;
    std::vector<std::uint32_t> indices = cube->indices;
    for (const Vector3& p : cube->vertices)
        vertices.push_back(mirror * p);
    // The second cube's indices start after the first cube's 8 vertices. Mirroring one axis
    // reverses the turning direction of each triangle, so the last two corners are swapped to keep
    // the faces pointing outwards: (0, 1, 2) would become (8, 10, 9).
    for (std::size_t t = 0; t < cube->indices.size(); t += 3)
        indices.insert(indices.end(), {cube->indices[t] + 8, cube->indices[t + 2] + 8, cube->indices[t + 1] + 8});
    EXPECT_EQ(readFile(path), cwmBytes(16, 72, vertices, indices));
}

TEST(CWMParserTest, RoundTripIsBitExact)
{
    const auto torus = Simple3DObject::makeTorus(10.3f, 2.1f, 30, 40);
    Matrix4 placed;
    placed.makeTransform(Vector3(1.1f, -2.2f, 3.3f), Vector3(1.5f, 1.5f, 0.7f), Matrix3::identity);
    const std::string path = tempPath("torus.cwm");
    ASSERT_EQ(CWMParser().save(path, {{torus, placed}}, nullptr, nullptr), 0);
    Mesh back;
    ASSERT_EQ(CWMParser().load(back, path, nullptr, nullptr), 0);
    ASSERT_EQ(back.vertices.size(), torus->vertices.size());
    // The saved positions are the transformed ones, and they must come back equal to the last bit,
    // hence no tolerance.
    for (std::size_t i = 0; i < back.vertices.size(); ++i)
        ASSERT_EQ(back.vertices[i], placed * torus->vertices[i]);
    EXPECT_EQ(back.indices, torus->indices);
    // The layout holds no normals, so load itself has to supply one for each triangle.
    EXPECT_EQ(back.normals.size(), torus->triangleCount());
}

TEST(CWMParserTest, ProgressPerBlock)
{
    auto mesh = std::make_shared<Mesh>();
    // One vertex more than two full blocks of 500, which forces a third block holding a single
    // vertex.
    for (int i = 0; i < 1001; ++i)
        mesh->vertices.emplace_back(static_cast<float>(i), 0.0f, 0.0f);
    mesh->indices = {0, 1, 2};
    const std::string path = tempPath("blocks.cwm");
    ProgressLog log;
    ASSERT_EQ(CWMParser().save(path, {{mesh, Matrix4::identity}}, ProgressLog::record, &log), 0);
    // Header, three vertex blocks (500, 500, 1), one index block, then 100.
    ASSERT_EQ(log.values.size(), 6u);
    EXPECT_EQ(log.values.back(), 100);
    EXPECT_EQ(log.values[0], 0);

    log.values.clear();
    Mesh back;
    ASSERT_EQ(CWMParser().load(back, path, ProgressLog::record, &log), 0);
    EXPECT_EQ(log.values.size(), 6u);
}

// A different magic text is accepted, whereas counts that don't match the data, an index equal to
// the vertex count, an incomplete triangle or a NaN coordinate give -1. The short header stops
// after 18 bytes, inside the vertex count; its explicit length is needed because the literal
// contains zero bytes.
TEST(CWMParserTest, BadFilesFailBeforeAllocating)
{
    const std::vector<Vector3> tri = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    struct Case
    {
        const char* name;
        std::string bytes;
        int result;
    };
    const Case cases[] = {
        {"otherMagic", cwmBytes(3, 3, tri, {0, 1, 2}, "something else"), 0},
        {"hugeVertexCount", cwmBytes(0xFFFFFFF0u, 3, tri, {0, 1, 2}), -1},
        {"hugeIndexCount", cwmBytes(3, 0x7FFFFFFFu, tri, {0, 1, 2}), -1},
        {"indexBeyond", cwmBytes(3, 3, tri, {0, 1, 3}), -1},
        {"noIndices", cwmBytes(3, 0, tri, {}), -1},
        {"noVertices", cwmBytes(0, 3, {}, {0, 1, 2}), -1},
        {"partialTriangle", cwmBytes(3, 4, tri, {0, 1, 2, 0}), -1},
        {"shortHeader", std::string("#Valdemarix100\0\0\3\0", 18), -1},
        {"nan", cwmBytes(3, 3, {{0, 0, 0}, {1, 0, 0}, {0, NAN, 0}}, {0, 1, 2}), -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = tempPath("bad.cwm");
        writeFile(path, c.bytes);
        Mesh mesh;
        EXPECT_EQ(CWMParser().load(mesh, path, nullptr, nullptr), c.result);
        // A failed load must not leave a mesh behind that passes as valid.
        EXPECT_EQ(mesh.isValid(), c.result == 0);
    }
}

TEST(CWMParserTest, NamesAndWriteFailures)
{
    EXPECT_TRUE(CWMParser::isValidFile("a.cwm"));
    EXPECT_TRUE(CWMParser::isValidFile("a.CWM"));
    EXPECT_TRUE(CWMParser::isValidFile("a.Cwm"));
    EXPECT_FALSE(CWMParser::isValidFile("a.stl"));
    // 1001 items need blocks of 500, 500 and 1.
    EXPECT_EQ(CWMParser::readWriteTimes(1001), 3u);
    EXPECT_EQ(CWMParser::calcPercent(1, 3), 33);

    const auto cube = Simple3DObject::makeCube(1);
    Mesh mesh;
    EXPECT_EQ(CWMParser().load(mesh, tempPath("missing.cwm"), nullptr, nullptr), -1);
    // The extension is checked on saving too, so another one fails even though the mesh is sound.
    EXPECT_EQ(CWMParser().save(tempPath("x.stl"), {{cube, Matrix4::identity}}, nullptr, nullptr), -1);
    EXPECT_EQ(CWMParser().save(tempPath("none/x.cwm"), {{cube, Matrix4::identity}}, nullptr, nullptr), -1);
}

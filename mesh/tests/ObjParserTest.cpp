#include "MeshTestSupport.h"

#include "ObjParser.h"
#include "Simple3DObject.h"

#include <gtest/gtest.h>

using namespace cwmesh;
using namespace cwmesh::test;

namespace
{
const std::string kTriangleVertices = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\n";

int load(const std::string& text, Mesh& mesh, ProgressLog* log = nullptr)
{
    const std::string path = tempPath("obj_case.obj");
    writeFile(path, text);
    return ObjParser(log).loadMesh(path, mesh, log ? ProgressLog::record : nullptr);
}
} // namespace

TEST(ObjParserTest, FaceTokens)
{
    struct Case
    {
        const char* face;
        std::vector<std::uint32_t> indices;
    };
    const Case cases[] = {
        {"f 1 2 3", {0, 1, 2}},
        {"f 1 2 3 4", {0, 1, 2, 0, 2, 3}},
        {"f 1 2 3 4 5", {0, 1, 2, 0, 2, 3}},
        {"f 1/1/1 2/2/2 3/3/3", {0, 1, 2}},
        {"f 1//1\t2//2   3//3", {0, 1, 2}},
        {"F 1 2 3", {0, 1, 2}},
        {"f 1 2 3 0", {0, 1, 2}},
        {"f 1 2", {}},
        {"f 1 2 9", {}},           // beyond the vertices: dropped
        {"f -1 -2 -3", {4, 3, 2}}, // counted back from the last vertex read
        {"f -5/1/1 -4/2/2 -3//3 -2//4", {0, 1, 2, 0, 2, 3}},
        {"f 1 -6 2", {}}, // before the first vertex: dropped
        {"f 0 1 2", {}},  // 0 names no vertex
        {"f 1 2 3 -4", {0, 1, 2, 0, 2, 1}},
        {"f 1 2 3 -9", {0, 1, 2}}, // only the second triangle is dropped
        {"f 1 2 3 99", {0, 1, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.face);
        Mesh mesh;
        const int result = load(kTriangleVertices + c.face + "\nf 2 3 4\n", mesh);
        ASSERT_EQ(result, 0);
        std::vector<std::uint32_t> expected = c.indices;
        expected.insert(expected.end(), {1, 2, 3});
        EXPECT_EQ(mesh.indices, expected);
        EXPECT_EQ(mesh.normals.size(), expected.size() / 3);
    }
}

// Writers that emit each object's vertices right before its faces number them relatively.
TEST(ObjParserTest, RelativeNumbersCountFromTheVerticesReadSoFar)
{
    Mesh mesh;
    ASSERT_EQ(load("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                   "f -4 -3 -2 -1\n"
                   "v 5 0 0\nv 6 0 0\nv 6 1 0\n"
                   "f -3/-3/-3 -2/-2/-2 -1/-1/-1\n"
                   "f 1 -3 -7\n", // mixed: 1, 5, 1
                   mesh),
              0);
    EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 0, 4, 0}));
}

TEST(ObjParserTest, VertexLinesAndIgnoredStatements)
{
    struct Case
    {
        const char* name;
        std::string text;
        int result;
        std::size_t vertices;
    };
    const Case cases[] = {
        {"extraNumber", "v 1.5 2 3 1\nv 0 1 0\nv 1 0 0\nf 1 2 3\n", 0, 3},
        {"twoNumbersOnly", "v 1 2\nv 0 0 0\nv 0 1 0\nv 1 0 0\nf 1 2 3\n", 0, 3},
        {"upperCase", "V 0 0 0\nV 0 1 0\nV 1 0 0\nF 1 2 3\n", 0, 3},
        {"ignored", "# c\nvn 0 0 1\nvt 0 0\ng part\nusemtl red\n  v 9 9 9\nv 0 0 0\nv 0 1 0\nv 1 0 0\nf 1 2 3\n", 0,
         3},
        {"longLine", "v 0 0 0\nv 0 1 0\nv 1 0 0\nv " + std::string(1100, '1') + " 0 0\nf 1 2 3\n", 0, 3},
        {"noFaces", "v 0 0 0\nv 0 1 0\nv 1 0 0\n", -1, 3},
        {"onlyBadFaces", "v 0 0 0\nv 0 1 0\nv 1 0 0\nf 4 5 6\n", -1, 3},
        {"noVertices", "f 1 2 3\n", -1, 0},
        {"nan", "v nan 0 0\nv 0 1 0\nv 1 0 0\nf 1 2 3\n", -1, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh mesh;
        EXPECT_EQ(load(c.text, mesh), c.result);
        EXPECT_EQ(mesh.vertices.size(), c.vertices);
    }
    Mesh mesh;
    ASSERT_EQ(load("v 1.5 2 3 1\nv 0 1 0\nv 1 0 0\nf 1 2 3\n", mesh), 0);
    EXPECT_EQ(mesh.vertices[0], Vector3(1.5f, 2, 3));
}

TEST(ObjParserTest, FileTypeAndProgress)
{
    const ObjParser parser;
    EXPECT_TRUE(parser.checkFileType("a/model.Obj"));
    EXPECT_FALSE(parser.checkFileType("model.stl"));
    EXPECT_FALSE(parser.checkFileType("model"));
    Mesh mesh;
    EXPECT_EQ(ObjParser().loadMesh(tempPath("missing.obj"), mesh, nullptr), -1);

    ProgressLog log;
    ASSERT_EQ(load("v 0 0 0\nv 0 1 0\nv 1 0 0\nf 1 2 3\n", mesh, &log), 0);
    EXPECT_EQ(log.values, (std::vector<int>{25, 50, 75, 100, 100}));
}

TEST(ObjParserTest, WriterRoundTripsInstances)
{
    const auto cube = Simple3DObject::makeCube(10);
    Matrix4 moved;
    moved.makeTransform(Vector3(20, 0, 0), Vector3(-1, 1, 1), Matrix3::identity);
    const std::string path = tempPath("two.obj");
    ASSERT_EQ(ObjParser().saveMesh(path, {{cube, Matrix4::identity}, {cube, moved}}, nullptr), 0);
    const std::string text = readFile(path);
    EXPECT_EQ(text.substr(0, 46), "# solid Calderwynd export OBJ\n\n# begin vertex\n");
    EXPECT_NE(text.find("f 1// 2// 3// \n"), std::string::npos);
    EXPECT_NE(text.find("f 9// 11// 10// \n"), std::string::npos); // second instance, mirrored
    EXPECT_EQ(text.substr(text.size() - 12), "# end facet\n");

    Mesh back;
    ASSERT_EQ(ObjParser().loadMesh(path, back, nullptr), 0);
    ASSERT_EQ(back.vertices.size(), 16u);
    ASSERT_EQ(back.indices.size(), 72u);
    EXPECT_EQ(back.vertices[8], moved * cube->vertices[0]);
    for (std::size_t t = 0; t < 12; ++t)
    {
        EXPECT_EQ(back.normals[t], cube->normals[t]);
        const Vector3 n = cube->normals[t];
        EXPECT_EQ(back.normals[12 + t], Vector3(-n.x, n.y, n.z));
    }
    EXPECT_EQ(ObjParser().saveMesh(tempPath("x.txt"), {{cube, Matrix4::identity}}, nullptr), -1);
    EXPECT_EQ(ObjParser().saveMesh(tempPath("none/x.obj"), {{cube, Matrix4::identity}}, nullptr), -1);
}

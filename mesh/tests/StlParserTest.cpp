/*
 * Checks STL reading and writing through files built on the spot. binaryStl packs triangles into
 * records behind a count the caller may falsify, and Simple3DObject supplies cubes and tori that
 * serve as the reference. Between them the tests cover telling text from binary, limiting the
 * triangle count, welding equal corners, computing normals from the corners, and writing meshes
 * out again. Loading gives 0 or -1, and progress, where wanted, is collected in a ProgressLog.
 */
#include "MeshTestSupport.h"

#include "Simple3DObject.h"
#include "StlParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace cwmesh;
using namespace cwmesh::test;

namespace
{
using Tri = std::array<Vector3, 3>;

// The count goes in as given, whatever the number of triangles, so tests can make the two
// disagree. A record is 12 bytes of normal, 36 of corners and 2 zero bytes, 50 in all, behind 84
// bytes of header and count. The header text must fit in 80 characters, or the count moves from
// its place.
std::string binaryStl(const std::vector<Tri>& tris, std::uint32_t count, const std::string& header = "")
{
    std::string bytes(80, '\0');
    bytes.replace(0, header.size(), header);
    appendRaw(bytes, count);
    for (const Tri& t : tris)
    {
        appendRaw(bytes, Vector3(0, 0, 1));
        for (const Vector3& v : t)
            appendRaw(bytes, v);
        bytes.append(2, '\0');
    }
    return bytes;
}

std::vector<Tri> cubeTriangles()
{
    const auto cube = Simple3DObject::makeCube(10);
    std::vector<Tri> tris;
    for (std::size_t i = 0; i < cube->triangleCount(); ++i)
    {
        Tri t;
        cube->getTriangle(i, t[0], t[1], t[2]);
        tris.push_back(t);
    }
    return tris;
}

// Without a log the parser gets no callback; with one, the log goes in through the constructor and
// ProgressLog::record fills it.
int load(const std::string& path, Mesh& mesh, ProgressLog* log = nullptr)
{
    return STLParser(log).loadMesh(mesh, path, log ? ProgressLog::record : nullptr);
}

MeshInstances single(const std::shared_ptr<Mesh>& mesh, const Matrix4& m = Matrix4::identity)
{
    return {{mesh, m}};
}
} // namespace

TEST(StlParserTest, Sniffing)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        bool binary;
    };
    const std::string facet = "solid x\nfacet normal 0 0 1\n";
    // The answers turn on a first line with solid and a later one with facet, in any letter case
    // and after leading blanks. A line of spaces between them is passed over, yet a wholly empty
    // one makes the file count as binary. A binary header that begins with solid is still
    // recognised, unless it goes on to a facet line as well.
    const Case cases[] = {
        {"ascii", facet, false},
        {"mixedCase", "  SoLiD x\r\n\t FaCeT normal 0 0 1\n", false},
        {"blankLineBetween", "solid x\n   \nfacet normal 0 0 1\n", false},
        {"emptySecondLine", "solid x\n\nfacet normal 0 0 1\n", true},
        {"binarySolidHeader", binaryStl(cubeTriangles(), 12, "solid header"), true},
        {"binarySolidHeaderThenFacet", binaryStl({}, 0, "solid x\nfacet"), false},
        {"empty", "", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = tempPath(std::string("sniff_") + c.name + ".stl");
        writeFile(path, c.bytes);
        EXPECT_EQ(STLParser().isBinary(path), c.binary);
    }
    // A file that cannot be opened is reported as binary, the same answer as for an empty one.
    EXPECT_TRUE(STLParser().isBinary(tempPath("missing/none.stl")));
}

TEST(StlParserTest, BinaryCubeWeldsAndRecomputesNormals)
{
    const std::string path = tempPath("cube.stl");
    writeFile(path, binaryStl(cubeTriangles(), 12));
    Mesh mesh;
    ASSERT_EQ(load(path, mesh), 0);
    // Twelve triangles bring 36 corners, which weld to the 8 of the cube; normals are kept per
    // triangle, not per vertex.
    EXPECT_EQ(mesh.vertices.size(), 8u);
    EXPECT_EQ(mesh.indices.size(), 36u);
    ASSERT_EQ(mesh.normals.size(), 12u);
    // The file claims (0, 0, 1) for every facet; the corners decide.
    EXPECT_EQ(mesh.normals[0], Vector3::negativeUnitY);
    EXPECT_EQ(mesh.normals[11], Vector3::negativeUnitZ);
}

TEST(StlParserTest, NormalsLeftOutOnRequestOnly)
{
    const std::string path = tempPath("cube_nonormals.stl");
    writeFile(path, binaryStl(cubeTriangles(), 12));
    Mesh withNormals;
    ASSERT_EQ(load(path, withNormals), 0);
    Mesh without;
    STLParser parser;
    parser.setMakeNormals(false);
    ASSERT_EQ(parser.loadMesh(without, path, nullptr), 0);
    EXPECT_TRUE(without.normals.empty());
    // Leaving normals out must not disturb the welding, hence the comparison with a full load.
    EXPECT_EQ(without.vertices, withNormals.vertices);
    EXPECT_EQ(without.indices, withNormals.indices);
}

TEST(StlParserTest, CountClampAndProgress)
{
    struct Case
    {
        const char* name;
        std::uint32_t headerCount;
        std::size_t records;
        int result;
        std::size_t triangles;
        bool cutShort;
    };
    // The header count acts as an upper limit. Zero means take what the file holds, a count above
    // the whole records present is cut to them and sets cutShort, and a smaller one wins without
    // setting it. Twelve records and the 30 stray bytes make 630 bytes after the first 84, which
    // is 12 whole records of 50. Counts from 2^31 up would turn negative in a signed 32-bit
    // integer and must still be treated as too large.
    const Case cases[] = {
        {"zeroCount", 0, 12, 0, 12, false},
        {"tooLarge", 1000, 12, 0, 12, true},
        {"exact", 12, 12, 0, 12, false},
        {"fewerKept", 5, 12, 0, 5, false},
        {"noRecords", 0, 0, -1, 0, false},
        {"huge", INT32_MAX, 3, 0, 3, true},
        {"2^31", 0x80000000u, 3, 0, 3, true},
        {"4e9", 4000000000u, 2, 0, 2, true},
        {"largest", UINT32_MAX, 12, 0, 12, true},
    };
    const auto tris = cubeTriangles();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = tempPath(std::string("count_") + c.name + ".stl");
        std::string bytes = binaryStl({tris.begin(), tris.begin() + c.records}, c.headerCount);
        bytes.append(30, '\x7f'); // a torn last record is not read
        writeFile(path, bytes);
        Mesh mesh;
        STLParser parser;
        EXPECT_EQ(parser.loadMesh(mesh, path, nullptr), c.result);
        EXPECT_EQ(mesh.normals.size(), c.triangles);
        EXPECT_EQ(parser.cutShort(), c.cutShort);
    }
    const std::string shortPath = tempPath("short.stl");
    // Fifty bytes cannot even hold the 84 of header and count.
    writeFile(shortPath, std::string(50, 'x'));
    Mesh mesh;
    EXPECT_EQ(load(shortPath, mesh), -1);
    EXPECT_FALSE(mesh.isValid());

    const std::string four = tempPath("four.stl");
    writeFile(four, binaryStl({tris.begin(), tris.begin() + 4}, 4));
    ProgressLog log;
    ASSERT_EQ(load(four, mesh, &log), 0);
    // Each of the four records moves progress by 25, and the end of the load reports 100 once
    // more.
    EXPECT_EQ(log.values, (std::vector<int>{25, 50, 75, 100, 100}));
}

TEST(StlParserTest, Welding)
{
    struct Case
    {
        const char* name;
        Vector3 a, b;
        bool weld;
    };
    const float nextAfterOne = std::nextafter(1.0f, 2.0f);
    // Corners weld only when equal as floats, with no tolerance: one representable step keeps them
    // apart, while 0.0 and -0.0 compare equal and so must be found as the same key.
    const Case cases[] = {
        {"identical", {1.25f, -3.5f, 7}, {1.25f, -3.5f, 7}, true},
        {"signedZero", {0.0f, 0.0f, 0.0f}, {-0.0f, -0.0f, -0.0f}, true},
        {"apart1e-5", {1, 1, 1}, {1.00001f, 1, 1}, false},
        {"apartInZ", {5, 5, 5}, {5, 5, 5.0001f}, false},
        {"oneUlp", {1, 1, 1}, {nextAfterOne, 1, 1}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Vector3> vertices;
        std::vector<std::uint32_t> indices;
        STLParser::WeldMap map;
        ASSERT_TRUE(STLParser::insertVertex(vertices, indices, map, c.a));
        // Each call adds an index whether or not it adds a vertex, so indices[1] tells where b
        // ended up; 0 means it was welded to a.
        ASSERT_TRUE(STLParser::insertVertex(vertices, indices, map, c.b));
        EXPECT_EQ(vertices.size(), c.weld ? 1u : 2u);
        EXPECT_EQ(vertices[0], c.a);
        EXPECT_EQ(indices[1], c.weld ? 0u : 1u);
    }
    // Many vertices force the map to grow and still find every earlier one.
    std::vector<Vector3> vertices;
    std::vector<std::uint32_t> indices;
    STLParser::WeldMap map;
    // i / 50.0f differs for each i, so the first round adds 5000 vertices and the second must find
    // them all. Index 7000 belongs to i = 2000 of the second round and therefore has to be 2000.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 5000; ++i)
            STLParser::insertVertex(vertices, indices, map,
                                    Vector3(static_cast<float>(i % 50), i / 50.0f, 0));
    EXPECT_EQ(vertices.size(), 5000u);
    EXPECT_EQ(indices[7000], 2000u);
}

// Large files are welded in blocks: corners that meet again many blocks later, more vertices than
// the map was sized for, and signed zeros must give the same mesh as welding one corner at a time.
TEST(StlParserTest, LargeBinaryWeldsAcrossBlocks)
{
    const std::size_t records = 20000;
    const std::uint32_t distinct = 30000; // every point is used twice, 10000 records apart
    std::vector<Tri> tris(records);
    std::vector<Vector3> expectedVertices;
    std::vector<std::uint32_t> expectedIndices;
    std::vector<std::uint32_t> firstIndex(distinct, UINT32_MAX);
    for (std::uint32_t corner = 0; corner < 3 * records; ++corner)
    {
        // 7919 shares no factor with 30000, so a run of 30000 corners visits each id once in
        // scattered order and the next run repeats it. The product stays below 2^32, at about 475
        // million for the last corner.
        const std::uint32_t id = corner * 7919u % distinct;
        const float zero = corner % 2 ? -0.0f : 0.0f;
        const auto coordinate = [&](std::uint32_t c) { return c ? static_cast<float>(c) : zero; };
        // Splitting the id by 40, 40 and the rest gives each one its own point: corner 1 has id
        // 7919, which becomes (39, 37, 4).
        const Vector3 v(coordinate(id % 40), coordinate(id / 40 % 40), coordinate(id / 1600));
        tris[corner / 3][corner % 3] = v;
        // Vertices are numbered in the order they are first met, and the parser has to arrive at
        // the same order.
        if (firstIndex[id] == UINT32_MAX)
        {
            firstIndex[id] = static_cast<std::uint32_t>(expectedVertices.size());
            expectedVertices.push_back(v);
        }
        expectedIndices.push_back(firstIndex[id]);
    }
    const std::string path = tempPath("large.stl");
    writeFile(path, binaryStl(tris, static_cast<std::int32_t>(records)));
    Mesh mesh;
    ProgressLog log;
    ASSERT_EQ(load(path, mesh, &log), 0);
    ASSERT_EQ(mesh.vertices.size(), expectedVertices.size());
    // Comparing bytes also catches a changed sign on a zero, which == on floats would let pass.
    for (std::size_t i = 0; i < expectedVertices.size(); ++i)
        ASSERT_EQ(std::memcmp(&mesh.vertices[i], &expectedVertices[i], sizeof(Vector3)), 0) << i;
    EXPECT_EQ(mesh.indices, expectedIndices);
    EXPECT_EQ(mesh.normals.size(), records);
    // 20000 steps of 0.005 add up to just under 100: the last whole percent is 99, then the end.
    std::vector<int> progress;
    for (int p = 1; p <= 99; ++p)
        progress.push_back(p);
    progress.push_back(100);
    EXPECT_EQ(log.values, progress);
}

TEST(StlParserTest, UnusableCoordinatesRejectTheFile)
{
    // 3e12 is finite, so a limit on size is tested along with NaN and infinity.
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            3e12f};
    for (float bad : values)
    {
        auto tris = cubeTriangles();
        // The bad value sits in the fourth triangle, after usable ones, so the empty vertex list
        // shows that nothing of a rejected file stays in the mesh.
        tris[3][1].y = bad;
        const std::string path = tempPath("bad_coordinate.stl");
        writeFile(path, binaryStl(tris, 12));
        Mesh mesh;
        EXPECT_EQ(load(path, mesh), -1) << bad;
        EXPECT_TRUE(mesh.vertices.empty());
    }
}

TEST(StlParserTest, AsciiReading)
{
    const std::string facet =
        "facet normal 0 0 1\n outer loop\n  vertex 0 0 0\n  vertex 0 1 0\n  vertex 1 0 0\n"
        " endloop\nendfacet\n";
    struct Case
    {
        const char* name;
        std::string text;
        int result;
        std::size_t vertices, triangles;
    };
    // A plain "endsolid a" lets reading go on to the next solid, while endsolid with four tokens
    // ends it: the facet after it would add a second triangle, though no new vertex. In
    // danglingVertex the lone corner stays as a fourth vertex but leaves no index behind. Words in
    // place of numbers still give a vertex, whereas nan rejects the file. Keywords may be in upper
    // case, and the loop lines may be absent.
    const Case cases[] = {
        {"one", "solid a\n" + facet + "endsolid a\n", 0, 3, 1},
        {"twoSolids",
         "solid a\n" + facet + "endsolid a\nsolid b\n" +
             "facet normal 0 0 1\nouter loop\nvertex 5 5 5\nvertex 6 5 5\nvertex 5 6 5\nendloop\n"
             "endfacet\nendsolid b\n",
         0, 6, 2},
        // Read whole: a corner cut at some length would leave its facet short of one.
        {"longLineRead",
         "solid a\n" + facet + "facet normal 0 0 1\nouter loop\nvertex 9 9 9" + std::string(1100, ' ') +
             "\nvertex 10 9 9\nvertex 9 10 9\nendloop\nendfacet\nendsolid\n",
         0, 6, 2},
        {"notNumbers", "solid a\nfacet\nvertex x y z\nvertex 1 0 0\nVERTEX 0 1 0\nendfacet\n", 0, 3, 1},
        {"endsolidWithFourTokensStops", "solid a\n" + facet + "endsolid a b c\n" + facet, 0, 3, 1},
        {"noFacets", "solid a\nvertex 1 2 3\nendsolid a\n", -1, 0, 0},
        {"facetsWithoutVertices", "solid a\nfacet normal 0 0 1\nendfacet\nendsolid a\n", -1, 0, 0},
        {"danglingVertex", "solid a\n" + facet + "facet\nvertex 7 7 7\nendsolid a\n", 0, 4, 1},
        {"nan", "solid a\nfacet\nvertex nan 0 0\nvertex 1 0 0\nvertex 0 1 0\nendfacet\n", -1, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The extension has to be accepted in upper case too.
        const std::string path = tempPath(std::string("ascii_") + c.name + ".STL");
        writeFile(path, c.text);
        Mesh mesh;
        EXPECT_EQ(load(path, mesh), c.result);
        EXPECT_EQ(mesh.vertices.size(), c.vertices);
        EXPECT_EQ(mesh.normals.size(), c.triangles);
        EXPECT_EQ(mesh.indices.size(), 3 * c.triangles);
    }
    // The stored normal says +z; the clockwise corners say -z.
    const std::string path = tempPath("ascii_cw.stl");
    writeFile(path, "solid a\n" + facet + "endsolid a\n");
    Mesh mesh;
    ASSERT_EQ(load(path, mesh), 0);
    // The edges from the first corner are (0, 1, 0) and (1, 0, 0), and their cross product is (0,
    // 0, -1).
    EXPECT_EQ(mesh.normals[0], Vector3::negativeUnitZ);
}

TEST(StlParserTest, DegenerateTriangleGetsZeroNormal)
{
    const std::string path = tempPath("degenerate.stl");
    writeFile(path, binaryStl({{Vector3(1, 1, 1), Vector3(1, 1, 1), Vector3(1, 1, 1)}}, 1));
    Mesh mesh;
    ASSERT_EQ(load(path, mesh), 0);
    // The equal corners weld to one vertex, yet the triangle is kept. It has no area and so no
    // direction, and a zero vector must stand in rather than the NaN that dividing by a zero
    // length would give.
    EXPECT_EQ(mesh.vertices.size(), 1u);
    EXPECT_EQ(mesh.normals[0], Vector3::zero);
}

TEST(StlParserTest, RoundTrips)
{
    const auto torus = Simple3DObject::makeTorus(10.0f, 2.5f, 8, 16);
    Matrix4 mirror;
    // Scaling x by -1 turns the winding of the triangles around, and the writer has to make up for
    // it so that normals computed from the corners still point outward.
    mirror.makeTransform(Vector3(1.5f, 2, 3), Vector3(-1, 1, 1), Matrix3::identity);
    struct Case
    {
        const char* name;
        bool binary;
        Matrix4 m;
        float tolerance;
    };
    // Binary files hold the floats themselves, so their tolerance is zero. Text passes through
    // decimal digits and is allowed a relative plus an absolute error of 1e-5.
    const Case cases[] = {
        {"binary", true, Matrix4::identity, 0.0f},
        {"binaryMirror", true, mirror, 0.0f},
        {"ascii", false, Matrix4::identity, 1e-5f},
        {"asciiMirror", false, mirror, 1e-5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = tempPath(std::string("round_") + c.name + ".stl");
        ASSERT_EQ(STLParser().saveMesh(path, single(torus, c.m), c.binary, nullptr), 0);
        Mesh back;
        ASSERT_EQ(load(path, back), 0);
        // The file stores the corners of each triangle separately, so equal counts show that
        // shared corners came back alike and welded again.
        ASSERT_EQ(back.vertices.size(), torus->vertices.size());
        ASSERT_EQ(back.indices.size(), torus->indices.size());
        for (std::size_t t = 0; t < torus->triangleCount(); ++t)
        {
            Vector3 a, b, cc;
            back.getTriangle(t, a, b, cc);
            // The first corner is the one compared, and it has to keep its place in mirrored
            // triangles as well.
            const Vector3 expected = c.m * torus->vertices[torus->indices[3 * t]];
            EXPECT_NEAR(a.x, expected.x, c.tolerance * std::fabs(expected.x) + c.tolerance);
            // Mirrored copies stay outward: their normals mirror the original ones.
            const Vector3 n = torus->normals[t];
            const Vector3 mirroredNormal = c.m.m[0][0] < 0 ? Vector3(-n.x, n.y, n.z) : n;
            EXPECT_GT(back.normals[t].dotProduct(mirroredNormal), 0.99f);
        }
    }
    // The binary header begins with a word other than solid, the one that text files open with.
    const std::string header = readFile(tempPath("round_binary.stl")).substr(0, 23);
    EXPECT_EQ(header, "calderwynd stl export: ");
    const std::string text = readFile(tempPath("round_ascii.stl"));
    EXPECT_EQ(text.substr(0, 28), "solid Calderwynd_EXPORT_STL\n");
    EXPECT_EQ(text.substr(text.size() - 31), "endsolid Calderwynd_EXPORT_STL\n");
}

TEST(StlParserTest, MissingFileFailsWithTheCountReport)
{
    const std::string path = tempPath("missing.stl");
    // A file left by an earlier run could make the load succeed.
    std::remove(path.c_str());
    Mesh mesh;
    // The counts are printed even when loading fails, so stdout is captured and compared in full.
    testing::internal::CaptureStdout();
    const int result = load(path, mesh);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(printed, "Begin LoadMesh\nVertex Count: 0\nTriangle Count: 0\n");
    EXPECT_FALSE(mesh.isValid());
}

TEST(StlParserTest, WritingRefusalsAndFailures)
{
    const auto cube = Simple3DObject::makeCube(1);
    const std::string nothing = tempPath("nothing.stl");
    std::remove(nothing.c_str());
    // Saving no instances counts as success and leaves nothing to read; removing the file first
    // keeps old content from spoiling the check.
    EXPECT_EQ(STLParser().saveMesh(nothing, {}, true, nullptr), 0);
    EXPECT_TRUE(readFile(nothing).empty());
    EXPECT_EQ(STLParser().saveMesh(tempPath("wrong.txt"), single(cube), true, nullptr), -1);
    EXPECT_EQ(STLParser().saveMesh(tempPath("missing/dir.stl"), single(cube), true, nullptr), -1);
    Mesh mesh;
    EXPECT_EQ(load(tempPath("notstl.obj"), mesh), -1);
}

TEST(StlParserTest, WriterOnAFullDeviceFails)
{
    const auto big = Simple3DObject::makeTorus(10.0f, 2.0f, 100, 200);
    EXPECT_EQ(STLParser().writeBinaryMesh(single(big), nullptr), -1); // not open
    // /dev/full takes the open but refuses every write; its name does not end in .stl,
    // so go through the stream directly.
    STLParser parser;
    ASSERT_TRUE(parser.openStream("/dev/full", true, true));
    // Output may sit in a buffer, so the error can show as late as the close. Either step may
    // report it, but one of them must.
    const int written = parser.writeBinaryMesh(single(big), nullptr);
    // Closed whatever the write returned, because the same parser is opened again below.
    const bool closed = parser.closeStream();
    EXPECT_TRUE(written == -1 || !closed);
    ASSERT_TRUE(parser.openStream("/dev/full", false, true));
    const int writtenAscii = parser.writeAsciiMesh(single(big), nullptr);
    EXPECT_TRUE(writtenAscii == -1 || !parser.closeStream());
}

// The binary writer hands its records over in batches: files of a whole number of
// batches and of a batch and a bit keep every record, the last ones included.
TEST(StlParserTest, LargeBinaryFilesKeepEveryRecord)
{
    for (int segments : {100, 101})
    {
        SCOPED_TRACE(segments);
        const auto torus = Simple3DObject::makeTorus(10.0f, 2.0f, 200, segments);
        const std::string path = tempPath("large_round.stl");
        ASSERT_EQ(STLParser().saveMesh(path, single(torus), true, nullptr), 0);
        // A batch lost at the end would shorten the file: 84 bytes come first, then 50 for each
        // triangle.
        EXPECT_EQ(readFile(path).size(), 84 + 50 * torus->triangleCount());
        Mesh back;
        ASSERT_EQ(load(path, back), 0);
        ASSERT_EQ(back.triangleCount(), torus->triangleCount());
        for (std::size_t t : {std::size_t(0), torus->triangleCount() - 1})
        {
            Vector3 a, b, c;
            back.getTriangle(t, a, b, c);
            EXPECT_EQ(a, torus->vertices[torus->indices[3 * t]]);
            EXPECT_EQ(c, torus->vertices[torus->indices[3 * t + 2]]);
        }
    }
}

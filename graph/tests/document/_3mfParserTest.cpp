/*
 * Writes 3MF containers into a temporary folder, runs the parser on them and checks its result
 * code, the meshes it gives and the reason it prints. Text builders make the model XML, package
 * adds the two fixed parts, and writeZip or writeRawZip turns entries into a file, which the
 * fixture loads while standard output is captured. Round trips use the parser's own saving
 * instead. On loading, 0 means success, 2 a file that cannot be read or is refused, and 3 a file
 * that places no mesh.
 */
#include "GraphTestSupport.h"
#include "_3mfParser.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using namespace graph;
using cwmesh::Matrix4;
using cwmesh::Mesh;
using cwmesh::Vector3;

namespace
{

std::shared_ptr<Mesh> makeCube(float size = 10.0f)
{
    auto mesh = std::make_shared<Mesh>();
    // The bits of i choose the corner: bit 0 is x, bit 1 is y and bit 2 is z, so corner 5 is
    // (size, 0, size). The indices below, and tests that move a corner or drop a side, rely on
    // this numbering.
    for (int i = 0; i < 8; ++i)
        mesh->vertices.emplace_back(i & 1 ? size : 0.0f, i & 2 ? size : 0.0f, i & 4 ? size : 0.0f);
    // Counter-clockwise seen from outside.
    mesh->indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                     2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    mesh->generateNormal();
    mesh->updateBoundingBox();
    return mesh;
}

Matrix4 translation(float x, float y, float z)
{
    Matrix4 m;
    m.setTrans(Vector3(x, y, z));
    return m;
}

// A 3MF model document with the given resources and build, in the given unit.
std::string modelXml(const std::string& resources, const std::string& build,
                     const std::string& unit = "millimeter")
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<model unit=\"" +
           unit + "\" xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\">\n<resources>\n" +
           resources + "</resources>\n<build>\n" + build + "</build>\n</model>\n";
}

// A tetrahedron with its corner 0 at (x, 0, 0).
std::string tetraObject(int id, float x = 0.0f)
{
    // Corners 1, 2 and 3 lie one unit out on the x, y and z axes, and the triangles are wound to
    // face outward. The unit test follows vertex 1, at (1, 0, 0), through the placement.
    return "<object id=\"" + std::to_string(id) +
           "\" type=\"model\"><mesh><vertices>"
           "<vertex x=\"" +
           std::to_string(x) +
           "\" y=\"0\" z=\"0\"/><vertex x=\"1\" y=\"0\" z=\"0\"/>"
           "<vertex x=\"0\" y=\"1\" z=\"0\"/><vertex x=\"0\" y=\"0\" z=\"1\"/></vertices><triangles>"
           "<triangle v1=\"0\" v2=\"2\" v3=\"1\"/><triangle v1=\"0\" v2=\"1\" v3=\"3\"/>"
           "<triangle v1=\"1\" v2=\"2\" v3=\"3\"/><triangle v1=\"0\" v2=\"3\" v3=\"2\"/>"
           "</triangles></mesh></object>\n";
}

// A transform is twelve numbers, nine for rotation and scale and then the translation, so "1 0 0 0
// 1 0 0 0 1 10 0 0" moves by 10 in x. An empty string leaves the attribute out. Ids are not
// checked here, so a test can also name an object that holds this one.
std::string componentsObject(int id, const std::vector<std::pair<int, std::string>>& parts)
{
    std::string xml = "<object id=\"" + std::to_string(id) + "\" type=\"model\"><components>";
    for (const auto& [object, transform] : parts)
        xml += "<component objectid=\"" + std::to_string(object) + "\"" +
               (transform.empty() ? "" : " transform=\"" + transform + "\"") + "/>";
    return xml + "</components></object>\n";
}

std::string item(int object, const std::string& transform = "")
{
    return "<item objectid=\"" + std::to_string(object) + "\"" +
           (transform.empty() ? "" : " transform=\"" + transform + "\"") + "/>\n";
}

const char* const contentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"model\" ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/>"
    "</Types>";
const char* const rootRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Target=\"/3D/3dmodel.model\" Id=\"rel0\" "
    "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/></Relationships>";

using Entries = std::vector<std::pair<std::string, std::string>>;

// A container made with libzip, entries deflated.
void writeZip(const QString& path, const Entries& entries)
{
    int error = 0;
    zip_t* zip = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr) << error;
    for (const auto& [name, data] : entries)
    {
        // The last argument 0 leaves the buffer with the caller, and libzip reads it only when
        // zip_close writes the file. The entries must stay alive and unchanged until then.
        zip_source_t* source = zip_source_buffer(zip, data.data(), data.size(), 0);
        ASSERT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0) << name;
    }
    ASSERT_EQ(zip_close(zip), 0);
}

// The order matters to callers: thumblessPackage replaces the relations at index 1, and a test
// drops the model part as the last entry.
Entries package(const std::string& model)
{
    return {{"[Content_Types].xml", contentTypes}, {"_rels/.rels", rootRels}, {"3D/3dmodel.model", model}};
}

// Puts the low byte first, as zip headers need it: 0x04034b50 in 4 bytes comes out as 50 4b 03 04.
void putLe(std::string& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xff);
}

// A container written byte by byte, so that the central directory can claim sizes the
// data does not have: each entry is stored with the given data and declared sizes.
struct RawEntry
{
    std::string name;
    std::string data;
    std::uint32_t declaredSize;
    std::uint32_t declaredCompressed;
};

// Two strings grow side by side: file takes an entry's local header, name and data, while
// directory takes the matching central record. The directory is appended last, because its records
// hold offsets into the part before it.
void writeRawZip(const QString& path, const std::vector<RawEntry>& entries)
{
    std::string file;
    std::string directory;
    for (const RawEntry& e : entries)
    {
        const std::uint64_t offset = file.size();
        // From the needed version to the extra length, both kinds of header hold the same fields
        // in the same order, so they are built once and used twice.
        std::string common;
        putLe(common, 20, 2); // version needed
        putLe(common, 0, 2);  // flags
        putLe(common, 8, 2);  // deflated
        putLe(common, 0, 4);  // time and date
        putLe(common, 0, 4);  // crc
        putLe(common, e.declaredCompressed, 4);
        putLe(common, e.declaredSize, 4);
        putLe(common, e.name.size(), 2);
        putLe(common, 0, 2); // extra length
        putLe(file, 0x04034b50, 4);
        file += common + e.name + e.data;
        putLe(directory, 0x02014b50, 4);
        putLe(directory, 20, 2); // made by
        directory += common;
        putLe(directory, 0, 2 + 2 + 2 + 4); // comment, disk, internal and external attributes
        putLe(directory, offset, 4);
        directory += e.name;
    }
    // Taken before the directory is appended, since the end record has to say where it starts.
    const std::uint64_t directoryOffset = file.size();
    file += directory;
    putLe(file, 0x06054b50, 4);
    putLe(file, 0, 4);
    putLe(file, entries.size(), 2);
    putLe(file, entries.size(), 2);
    putLe(file, directory.size(), 4);
    putLe(file, directoryOffset, 4);
    putLe(file, 0, 2);
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(file.data(), qint64(file.size()));
}

// Gives an empty string when the container does not open or has no such entry. The size from
// zip_stat is the expanded one, so the buffer fits the whole content.
std::string readEntry(const QString& path, const char* name)
{
    int error = 0;
    zip_t* zip = zip_open(path.toUtf8().constData(), ZIP_RDONLY, &error);
    if (!zip)
        return {};
    zip_stat_t st;
    std::string data;
    if (zip_stat(zip, name, 0, &st) == 0)
    {
        data.resize(st.size);
        zip_file_t* file = zip_fopen(zip, name, 0);
        zip_fread(file, data.data(), st.size);
        zip_fclose(file);
    }
    zip_discard(zip);
    return data;
}

// The search goes on one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// GoogleTest builds a new fixture for every test, so files and results do not pass from one test
// to the next. Within a test, each load or save replaces output, so a message has to be checked
// before the next call.
class ThreeMfTest : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Clearing first lets a test check that a failed load leaves the list empty. Only one capture
    // of standard output can be active at a time, so it must be ended before another starts.
    int load(const QString& file)
    {
        meshes.clear();
        testing::internal::CaptureStdout();
        const int result = _3mfParser().loadMeshes(meshes, file);
        output = testing::internal::GetCapturedStdout();
        return result;
    }

    // Overwrites in.3mf on each call. An assertion that fails in writeZip ends only that helper,
    // so the load still runs.
    int loadXml(const std::string& xml)
    {
        writeZip(path("in.3mf"), package(xml));
        return load(path("in.3mf"));
    }

    int save(const _3mfParser::MeshInstances& instances, const QString& file)
    {
        testing::internal::CaptureStdout();
        const int result = _3mfParser().saveModels(instances, file);
        output = testing::internal::GetCapturedStdout();
        return result;
    }

    QTemporaryDir m_dir;
    std::vector<_3mfParser::PlacedMesh> meshes;
    std::string output;
};

TEST_F(ThreeMfTest, LibraryInterfaceIsAccepted)
{
    EXPECT_TRUE(_3mfParser().checkInterface());
}

TEST_F(ThreeMfTest, SavedCopiesOfOneMeshAreOneObjectAndComeBackShared)
{
    const auto cube = makeCube();
    Matrix4 mirrored = translation(30, 0, 0);
    // Sends x to 30 - x, so this cube covers 20 to 30. The mirroring has to stay in the matrix;
    // put into the vertices, it would keep the two copies from sharing one object.
    mirrored[0][0] = -1.0f;
    ASSERT_EQ(save({{cube, translation(5, 6, 7)}, {cube, mirrored}}, path("two.3mf")), 0) << output;

    const std::string xml = readEntry(path("two.3mf"), "3D/3dmodel.model");
    EXPECT_EQ(count(xml, "<object "), 1u);
    EXPECT_EQ(count(xml, "<item "), 2u);

    ASSERT_EQ(load(path("two.3mf")), 0) << output;
    ASSERT_EQ(meshes.size(), 2u);
    EXPECT_EQ(meshes[0].mesh, meshes[1].mesh);
    EXPECT_EQ(meshes[0].mesh->vertices.size(), 8u);
    EXPECT_EQ(meshes[0].mesh->triangleCount(), 12u);
    EXPECT_EQ(meshes[0].mesh->normals.size(), 12u);
    test::expectNear(meshes[0].matrix, translation(5, 6, 7));
    test::expectNear(meshes[1].matrix, mirrored);
    EXPECT_EQ(meshes[0].errorFlag, EF_SOUND);
    test::expectNear(meshes[0].mesh->aabb.max, Vector3(10, 10, 10));
}

TEST_F(ThreeMfTest, ComponentsSharingAnObjectShareOneMesh)
{
    // The item's move is added to each component's: (10, 0, 0) and (0, 0, 5) give (10, 0, 5).
    const std::string xml = modelXml(tetraObject(1) + componentsObject(2, {{1, "1 0 0 0 1 0 0 0 1 10 0 0"},
                                                                           {1, "1 0 0 0 1 0 0 0 1 0 20 0"}}),
                                     item(2, "1 0 0 0 1 0 0 0 1 0 0 5"));
    ASSERT_EQ(loadXml(xml), 0) << output;
    ASSERT_EQ(meshes.size(), 2u);
    EXPECT_EQ(meshes[0].mesh, meshes[1].mesh);
    test::expectNear(meshes[0].matrix, translation(10, 0, 5));
    test::expectNear(meshes[1].matrix, translation(0, 20, 5));
}

TEST_F(ThreeMfTest, UnitsScaleVerticesAndPlacementAlike)
{
    // The build item moves the tetrahedron by one inch; its corner (1, 0, 0) lands at 2 inches.
    struct Case
    {
        const char* unit;
        float factor;
    };
    for (const Case& c : {Case{"micron", 0.001f}, Case{"millimeter", 1.0f}, Case{"centimeter", 10.0f},
                          Case{"inch", 25.4f}, Case{"foot", 304.8f}, Case{"meter", 1000.0f}})
    {
        SCOPED_TRACE(c.unit);
        ASSERT_EQ(loadXml(modelXml(tetraObject(1), item(1, "1 0 0 0 1 0 0 0 1 1 0 0"), c.unit)), 0) << output;
        ASSERT_EQ(meshes.size(), 1u);
        // With inches the corner is at 1, the item adds 1, and the scaled result is 2 * 25.4 =
        // 50.8. The tolerance grows with the factor, as the rounding error of a float does.
        const Vector3 corner = meshes[0].matrix * meshes[0].mesh->vertices[1];
        test::expectNear(corner, Vector3(2.0f * c.factor, 0, 0), 1e-3f * c.factor);
        // The vertices stay in the file's unit; the matrix alone carries the scale.
        test::expectNear(meshes[0].mesh->vertices[1], Vector3(1, 0, 0));
    }
}

TEST_F(ThreeMfTest, UnitsScaleComponentPlacementOnce)
{
    // The component moves by one inch in y and the item by one in x. Scaling at both levels would
    // turn the component's inch into 25.4 * 25.4 = 645.16.
    ASSERT_EQ(loadXml(modelXml(tetraObject(1) + componentsObject(2, {{1, "1 0 0 0 1 0 0 0 1 0 1 0"}}),
                               item(2, "1 0 0 0 1 0 0 0 1 1 0 0"), "inch")),
              0)
        << output;
    ASSERT_EQ(meshes.size(), 1u);
    test::expectNear(meshes[0].matrix * Vector3(0, 0, 0), Vector3(25.4f, 25.4f, 0), 1e-3f);
}

TEST_F(ThreeMfTest, ObjectsPlacedOutOfRangeAreLeftOut)
{
    // The library takes any number as a matrix field; the scene cannot place such a model.
    const std::string moved = "1 0 0 0 1 0 0 0 1 5 0 0";
    // The values cover not-a-number with either sign, huge scales and a translation of 2e9. As 9e8
    // is accepted at the end, the limit for a translation lies between those two.
    for (const char* transform : {"1 0 0 0 1 0 0 0 1 nan 0 0", "1 0 0 0 1 0 0 0 1 0 -nan 0",
                                  "1e38 0 0 0 1 0 0 0 1 0 0 0", "1 0 0 0 1 0 0 0 1 0 0 2e9",
                                  "1 0 0 0 1 0 0 0 -1e30 0 0 0"})
    {
        SCOPED_TRACE(transform);
        EXPECT_EQ(loadXml(modelXml(tetraObject(1), item(1, transform))), 3);
        EXPECT_NE(output.find("placed out of range"), std::string::npos) << output;
        ASSERT_EQ(loadXml(modelXml(tetraObject(1), item(1, transform) + item(1, moved))), 0) << output;
        ASSERT_EQ(meshes.size(), 1u) << "the other item stays";
        test::expectNear(meshes[0].matrix, translation(5, 0, 0));
        // The same transform on a component, under an item without one, must be caught as well.
        EXPECT_EQ(loadXml(modelXml(tetraObject(1) + componentsObject(2, {{1, transform}}), item(2))), 3);
    }
    // A far but reachable placement is kept.
    ASSERT_EQ(loadXml(modelXml(tetraObject(1), item(1, "1 0 0 0 1 0 0 0 1 9e8 0 0"))), 0) << output;
}

// A package of one tetrahedron whose relations announce a thumbnail it does not hold.
Entries thumblessPackage()
{
    std::string rels = rootRels;
    rels.insert(rels.find("</Relationships>"),
                "<Relationship Target=\"/Metadata/thumbnail.png\" Id=\"rel1\" "
                "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail\"/>");
    Entries entries = package(modelXml(tetraObject(1), item(1)));
    entries[1].second = rels;
    return entries;
}

// Programs announce a thumbnail they did not write; the meshes still open, and only what the
// package lacks is left out.
TEST_F(ThreeMfTest, RelationsToPartsThePackageLacksAreLeftOut)
{
    Entries entries = thumblessPackage();
    writeZip(path("thumbless.3mf"), entries);
    ASSERT_EQ(load(path("thumbless.3mf")), 0) << output;
    EXPECT_EQ(meshes.size(), 1u);

    // Without its model part nothing is left to read.
    entries.pop_back();
    writeZip(path("modelless.3mf"), entries);
    EXPECT_NE(load(path("modelless.3mf")), 0);
    EXPECT_TRUE(meshes.empty());
}

// The package is read again without the missing part; a part whose data is damaged makes
// that copy fail, and the file is refused like any unreadable one.
TEST_F(ThreeMfTest, ADamagedPartInAPackageWithMissingPartsIsRefused)
{
    Entries entries = thumblessPackage();
    const std::string notes = "Metadata/notes.txt";
    entries.emplace_back(notes, std::string(300, 'n'));
    writeZip(path("damaged.3mf"), entries);
    QFile file(path("damaged.3mf"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // The part's compressed size, in its local header and in the central directory, made to
    // reach past the end of the file.
    const int local = bytes.indexOf(notes.c_str());
    // The name stands twice in the file: first after the part's local header, then in its central
    // directory record.
    const int central = bytes.indexOf(notes.c_str(), local + 1);
    ASSERT_GT(local, 30);
    ASSERT_GT(central, local);
    // The name starts 30 bytes into a local header, whose compressed size is at byte 18, and 46
    // bytes into a central record, where that size is at byte 20: hence 12 and 26 bytes back.
    // Setting the third of its four little-endian bytes to 0x10 makes the size at least 0x100000,
    // about a million bytes.
    for (const int at : {local - 12, central - 26})
        bytes[at + 2] = char(0x10);
    // readAll left the position at the end, so without the seek the bytes would be appended.
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    EXPECT_NE(load(path("damaged.3mf")), 0);
    EXPECT_TRUE(meshes.empty());
}

TEST_F(ThreeMfTest, FilesWithoutPlacedMeshesGiveThree)
{
    EXPECT_EQ(loadXml(modelXml(tetraObject(1), "")), 3);
    EXPECT_TRUE(meshes.empty());
    ASSERT_EQ(save({}, path("empty.3mf")), 0) << output;
    EXPECT_EQ(count(readEntry(path("empty.3mf"), "3D/3dmodel.model"), "<object "), 0u);
    EXPECT_EQ(load(path("empty.3mf")), 3);
}

TEST_F(ThreeMfTest, FarVerticesAreWrittenAtTheOriginWithoutTheirTriangles)
{
    auto cube = makeCube();
    cube->vertices[7] = Vector3(2e9f, 10, 10);
    const Mesh before = *cube;
    ASSERT_EQ(save({{cube, Matrix4()}}, path("far.3mf")), 0) << output;
    EXPECT_EQ(cube->vertices, before.vertices) << "the saved mesh itself is unchanged";
    EXPECT_EQ(cube->indices, before.indices);

    ASSERT_EQ(load(path("far.3mf")), 0) << output;
    ASSERT_EQ(meshes.size(), 1u);
    const Mesh& read = *meshes[0].mesh;
    ASSERT_EQ(read.vertices.size(), 8u);
    // The vertex keeps its slot, so the indices of the other triangles need no renumbering.
    test::expectNear(read.vertices[7], Vector3(0, 0, 0));
    EXPECT_EQ(read.triangleCount(), 12u - 3u) << "three triangles of this cube use corner 7";
    for (std::uint32_t index : read.indices)
        EXPECT_NE(index, 7u);
    EXPECT_EQ(meshes[0].errorFlag, EF_FAULTY) << "the cube is open now";
}

TEST_F(ThreeMfTest, BrokenTrianglesAreNotWritten)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint32_t> extra;
    };
    for (const Case& c : {Case{"repeated index", {0, 0, 1}}, Case{"index 99", {0, 1, 99}}})
    {
        SCOPED_TRACE(c.name);
        auto cube = makeCube();
        // The bad triangle is added to a complete cube, so dropping just that one must give 12
        // triangles and a closed mesh again.
        cube->indices.insert(cube->indices.end(), c.extra.begin(), c.extra.end());
        ASSERT_EQ(save({{cube, Matrix4()}}, path("broken.3mf")), 0) << output;
        ASSERT_EQ(load(path("broken.3mf")), 0) << output;
        EXPECT_EQ(meshes[0].mesh->triangleCount(), 12u);
        EXPECT_EQ(meshes[0].errorFlag, EF_SOUND);
    }
}

TEST_F(ThreeMfTest, UnwritablePathsGiveThreeAndNullMeshesTwo)
{
    QFile plain(path("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // A plain file stands where the path needs a folder, so nothing can be created there. The next
    // path, /dev/full, can be opened but fails on writing for lack of space, which covers errors
    // after opening.
    EXPECT_EQ(save({{makeCube(), Matrix4()}}, path("plain/x.3mf")), 3);
    EXPECT_EQ(save({{makeCube(), Matrix4()}}, "/dev/full"), 3);
    EXPECT_EQ(save({{nullptr, Matrix4()}}, path("null.3mf")), 2);
}

TEST_F(ThreeMfTest, UnreadableFilesGiveTwo)
{
    ASSERT_EQ(save({{makeCube(), Matrix4()}}, path("good.3mf")), 0);
    QFile good(path("good.3mf"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    // The cuts give an empty file, a piece of the first header, half the file, and one whose end
    // record, at least 22 bytes long, is broken off.
    for (int size : {0, 10, bytes.size() / 2, bytes.size() - 10})
    {
        SCOPED_TRACE(size);
        QFile cut(path("cut.3mf"));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cut.write(bytes.left(size));
        cut.close();
        EXPECT_EQ(load(path("cut.3mf")), 2);
    }
    EXPECT_EQ(load(path("missing.3mf")), 2);
    EXPECT_EQ(loadXml("<model>not closed"), 2);
    EXPECT_EQ(
        loadXml(modelXml("<object id=\"1\" type=\"model\"><mesh><vertices><vertex x=\"0\" y=\"0\" z=\"0\"/>"
                         "</vertices><triangles><triangle v1=\"0\" v2=\"1\" v3=\"2\"/></triangles></mesh>"
                         "</object>",
                         item(1))),
        2)
        << "a triangle naming missing vertices";
}

TEST_F(ThreeMfTest, ContainersBeyondTheBoundsAreRefused)
{
    const std::string model = modelXml(tetraObject(1), item(1));
    struct Case
    {
        const char* name;
        Entries extra;
        const char* reason;
    };
    Entries many;
    for (int i = 0; i < 10000; ++i)
        many.emplace_back("pad/" + std::to_string(i), "x");
    // The extra entries join an otherwise loadable package, so the refusal must come from them.
    // The padding and the package's three parts make 10003 entries, and a mebibyte of zero bytes
    // deflates to about a thousandth, well past 200-fold.
    const std::vector<Case> cases = {
        {"absolute name", {{"/etc/cron.d/x", "x"}}, "unsafe entry name"},
        {"parent folder", {{"3D/../../x", "x"}}, "unsafe entry name"},
        {"backslash parent", {{"3D\\..\\x", "x"}}, "unsafe entry name"},
        {"over 10000 entries", many, "too many entries"},
        {"expands over 200-fold", {{"3D/zeros.bin", std::string(1 << 20, '\0')}}, "entry expands too far"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Entries entries = package(model);
        entries.insert(entries.end(), c.extra.begin(), c.extra.end());
        writeZip(path("bound.3mf"), entries);
        EXPECT_EQ(load(path("bound.3mf")), 2);
        EXPECT_NE(output.find(c.reason), std::string::npos) << output;
        EXPECT_TRUE(meshes.empty());
    }
    // The same package within the bounds loads.
    EXPECT_EQ(loadXml(model), 0) << output;
}

TEST_F(ThreeMfTest, DeclaredSizesOverTwoGibibytesAreRefused)
{
    // Each entry claims 1.5 GiB at a plausible ratio; together they pass the limit.
    const std::uint32_t size = 3u << 29;
    // A ratio of 100 stays under the 200-fold limit, so the total of 2 * 1.5 GiB = 3 GiB is what
    // triggers the refusal. One byte of real data is enough because the declared sizes are judged.
    const std::uint32_t compressed = size / 100;
    writeRawZip(path("huge.3mf"), {{"a.bin", "x", size, compressed}, {"b.bin", "x", size, compressed}});
    EXPECT_EQ(load(path("huge.3mf")), 2);
    EXPECT_NE(output.find("too much data"), std::string::npos) << output;
}

// A comment that puts the first occurrence of what at offset in the model part, which is read
// in pieces of 64 KiB.
std::string padded(std::string xml, const std::string& what, std::size_t offset)
{
    // The comment's marks take 7 characters. With what at 300 and offset 65535, the filler is
    // 65535 - 300 - 7 = 65228 long, and 300 + 65228 + 7 = 65535. This needs what to come after the
    // resources tag and offset to be at least 7 beyond its old place.
    const std::size_t at = xml.find("<resources>");
    const std::size_t target = xml.find(what);
    return xml.insert(at, "<!--" + std::string(offset - target - 7, 'x') + "-->");
}

// Object 1 is the mesh and each later object holds the one before it, so depth counts the
// components objects above the mesh: chain(32) uses ids 2 to 33 for them and places 33.
std::string chain(int depth)
{
    std::string resources = tetraObject(1);
    for (int id = 2; id <= depth + 1; ++id)
        resources += componentsObject(id, {{id - 1, ""}});
    return modelXml(resources, item(depth + 1));
}

TEST_F(ThreeMfTest, ComponentNestingIsBounded)
{
    EXPECT_EQ(loadXml(chain(32)), 0) << output;
    EXPECT_EQ(meshes.size(), 1u);
    // Moves the first closing object tag so that the border between two pieces falls inside its 9
    // characters or, for 12, just behind it. With split 3 the first piece ends after the tag's
    // third character. The deepest accepted nesting must load wherever the cut falls.
    for (std::size_t split : {1, 2, 3, 4, 8, 12})
    {
        SCOPED_TRACE(split);
        EXPECT_EQ(loadXml(padded(chain(32), "</object>", 65536 - split)), 0) << output;
    }
    EXPECT_EQ(loadXml(chain(33)), 2);
    EXPECT_NE(output.find("nested too deep"), std::string::npos) << output;
    EXPECT_TRUE(meshes.empty());
}

TEST_F(ThreeMfTest, ComponentsReachingThemselvesAreRefused)
{
    // Object 2 holds object 3, which holds object 2 again.
    const std::string xml = modelXml(
        tetraObject(1) + componentsObject(2, {{1, ""}, {3, ""}}) + componentsObject(3, {{2, ""}}), item(2));
    // A walk that followed the components without noticing the cycle would not end.
    EXPECT_EQ(loadXml(xml), 2);
    EXPECT_NE(output.find("contains itself"), std::string::npos) << output;
    EXPECT_TRUE(meshes.empty());
}

TEST_F(ThreeMfTest, PlacedMeshesAreBounded)
{
    // Every level doubles the copies: 2^17 = 131072 placements from a small file.
    std::string resources = tetraObject(1);
    for (int id = 2; id <= 18; ++id)
        resources += componentsObject(id, {{id - 1, ""}, {id - 1, ""}});
    EXPECT_EQ(loadXml(modelXml(resources, item(18))), 2);
    EXPECT_NE(output.find("placed meshes"), std::string::npos) << output;
    EXPECT_TRUE(meshes.empty());
}

TEST_F(ThreeMfTest, ComponentWalksWithoutMeshesAreBounded)
{
    // 2^30 paths through components objects that end in an empty one, 32 deep with the
    // item's own: no mesh is placed on them, yet the library would follow every one.
    std::string resources = "<object id=\"1\" type=\"model\"><components></components></object>\n";
    for (int id = 2; id <= 31; ++id)
        resources += componentsObject(id, {{id - 1, ""}, {id - 1, ""}});
    // Object 34 places one real mesh, so the file is not turned down merely for placing none. Its
    // nesting runs from 34 through 31 down to 1, which makes 32 and is within the depth limit; the
    // number of paths is what has to be caught.
    resources += tetraObject(32) + componentsObject(34, {{32, ""}, {31, ""}});
    EXPECT_EQ(loadXml(modelXml(resources, item(34))), 2);
    EXPECT_NE(output.find("component placements"), std::string::npos) << output;
    EXPECT_TRUE(meshes.empty());
}

TEST_F(ThreeMfTest, BoundsSeeThroughMarkupTricks)
{
    // The doubling structure of the test above, each level's object opened with a comment that
    // pretends to close it; the comment also straddles the split points of the reading.
    std::string resources = tetraObject(1);
    // The second reference has single quotes and a blank before the number, and must still count
    // as the same object. If either reference were missed, the levels would not double and the
    // count would stay small.
    for (int id = 2; id <= 18; ++id)
        resources += "<object id=\"" + std::to_string(id) +
                     "\" type=\"model\"><!-- </object> --><components>"
                     "<component objectid=\"" +
                     std::to_string(id - 1) + "\"/><component objectid=' " + std::to_string(id - 1) +
                     "'/></components></object>\n";
    const std::string tricky = modelXml(resources, item(18));
    for (std::size_t split : {0, 1, 2, 3, 4, 8, 12})
    {
        SCOPED_TRACE(split);
        EXPECT_EQ(loadXml(split ? padded(tricky, "<!-- </object>", 65536 - split) : tricky), 2);
        EXPECT_NE(output.find("too many placed meshes"), std::string::npos) << output;
    }

    // The character reference spells the digit 1. It is refused rather than resolved.
    EXPECT_EQ(loadXml(modelXml(tetraObject(1), "<item objectid=\"&#49;\"/>")), 2);
    EXPECT_NE(output.find("unexpected object id"), std::string::npos) << output;
    const std::string plain = modelXml(tetraObject(1), item(1));
    // The XML declaration is cut off because it may only stand at the very start, before a
    // document type. The document type is refused although its entity is not used.
    EXPECT_EQ(loadXml("<!DOCTYPE model [<!ENTITY one \"1\">]>\n" + plain.substr(plain.find("<model"))), 2);
    EXPECT_NE(output.find("document type"), std::string::npos) << output;
}

// Whether the library takes the mesh for closed and consistently oriented.
TEST_F(ThreeMfTest, ManifoldCheckTable)
{
    const auto withIndices = [](std::vector<std::uint32_t> indices)
    {
        auto mesh = makeCube();
        mesh->indices = std::move(indices);
        return mesh;
    };
    const auto cube = makeCube();
    auto twoCubes = makeCube();
    for (const Vector3& v : cube->vertices)
        twoCubes->vertices.push_back(v + Vector3(20, 0, 0));
    for (std::uint32_t i : cube->indices)
        twoCubes->indices.push_back(i + 8);
    auto unusedVertex = makeCube();
    unusedVertex->vertices.emplace_back(50, 50, 50);
    // Without the last two triangles the side at x = 10 is missing.
    std::vector<std::uint32_t> open(cube->indices.begin(), cube->indices.end() - 6);
    std::vector<std::uint32_t> flipped = cube->indices;
    // The first triangle 0, 2, 1 becomes 0, 1, 2 and faces inward, so its edges run the same way
    // as its neighbours'.
    std::swap(flipped[1], flipped[2]);
    std::vector<std::uint32_t> duplicated = cube->indices;
    // The first triangle once more, so each of its edges now belongs to three triangles.
    duplicated.insert(duplicated.end(), {0, 2, 1});
    std::vector<std::uint32_t> repeated = cube->indices;
    repeated[2] = repeated[1];
    std::vector<std::uint32_t> outOfRange = cube->indices;
    outOfRange[0] = 99;

    struct Case
    {
        const char* name;
        std::shared_ptr<Mesh> mesh;
        // 0 means the check was made, whatever it found; 3 means the mesh could not be checked,
        // and sound must then be false as well.
        int result;
        bool sound;
    };
    const std::vector<Case> cases = {
        {"closed cube", cube, 0, true},
        {"two cubes", twoCubes, 0, true},
        {"unused vertex", unusedVertex, 0, true},
        {"open box", withIndices(open), 0, false},
        {"flipped triangle", withIndices(flipped), 0, false},
        {"duplicated triangle", withIndices(duplicated), 0, false},
        {"repeated index", withIndices(repeated), 3, false},
        {"index 99", withIndices(outOfRange), 3, false},
        {"empty mesh", std::make_shared<Mesh>(), 3, false},
        {"no mesh", nullptr, 3, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of the expected value, so a call that leaves it untouched fails
        // the test.
        bool sound = !c.sound;
        testing::internal::CaptureStdout();
        const int result = _3mfParser().isManifoldAndOriented(c.mesh, sound);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(sound, c.sound);
    }
}

TEST_F(ThreeMfTest, FaultyMeshesAreMarkedOnLoad)
{
    auto box = makeCube();
    box->indices.resize(box->indices.size() - 6);
    // An open box and a whole cube share the file, so one flag set for the file as a whole would
    // fail one of the two checks.
    ASSERT_EQ(save({{box, Matrix4()}, {makeCube(), translation(20, 0, 0)}}, path("mixed.3mf")), 0) << output;
    ASSERT_EQ(load(path("mixed.3mf")), 0) << output;
    ASSERT_EQ(meshes.size(), 2u);
    EXPECT_EQ(meshes[0].errorFlag, EF_FAULTY);
    EXPECT_EQ(meshes[1].errorFlag, EF_SOUND);
}

} // namespace

/*
 * Runs the mesh and contour loaders and savers on real files: a test writes a file with saveMesh
 * or as raw bytes with writeFile, loads it by path and checks what comes back. Saving returns 0 on
 * success and a non-zero value on failure, while loading returns an empty pointer when it fails.
 * Two optional outputs of loadMesh tell more: whether the file ended early, and why a read failed.
 * Cases may reuse a file name, so they depend on being run one after another. The locale test
 * changes state of the whole process and has to put it back.
 */
#include "MeshTestSupport.h"

#include "CWMParser.h"
#include "MeshLoader.h"
#include "ObjParser.h"
#include "StlParser.h"
#include "base/MeshUtils.h"
#include "Simple3DObject.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <string>

using namespace cwmesh;
using namespace cwmesh::test;

TEST(MeshLoaderTest, LoadsByLowerCasedExtension)
{
    // The cube of side 4 spans -2 to 2 in x and y and 0 to 4 in z. Lifted by 3 it must come back
    // at 3 to 7, which shows that the instance's matrix is applied to the saved vertices.
    const auto cube = Simple3DObject::makeCube(4);
    Matrix4 lifted;
    lifted.makeTransform(Vector3(0, 0, 3), Vector3::unitScale, Matrix3::identity);
    struct Case
    {
        const char* file;
        bool loads;
    };
    const Case cases[] = {
        {"m.stl", true}, {"m.STL", true}, {"m.obj", true}, {"m.cwm", true}, {"m.Cwm", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string path = tempPath(c.file);
        ASSERT_EQ(MeshLoader::saveMesh(path, {{cube, lifted}}, true, nullptr, nullptr), 0);
        const auto mesh = MeshLoader::loadMesh(path, nullptr, nullptr);
        // Has to be an ASSERT: the lines below dereference the mesh, which is empty after a failed
        // load.
        ASSERT_EQ(static_cast<bool>(mesh), c.loads);
        EXPECT_EQ(mesh->name, path);
        EXPECT_EQ(mesh->aabb.min, Vector3(-2, -2, 3));
        EXPECT_EQ(mesh->aabb.max, Vector3(2, 2, 7));
    }
    // The content is a valid STL file, so the refusal can only come from the name: the last
    // extension decides.
    writeFile(tempPath("m.stl.bak"), readFile(tempPath("m.stl")));
    EXPECT_FALSE(MeshLoader::loadMesh(tempPath("m.stl.bak"), nullptr, nullptr));
    EXPECT_FALSE(MeshLoader::loadMesh(tempPath("noext"), nullptr, nullptr));
    // The facet has no corners, so there is no triangle to return.
    writeFile(tempPath("broken.stl"), "solid x\nfacet\nendsolid\n");
    EXPECT_FALSE(MeshLoader::loadMesh(tempPath("broken.stl"), nullptr, nullptr));
}

TEST(MeshLoaderTest, SavingRefusals)
{
    const auto cube = Simple3DObject::makeCube(4);
    // An empty path counts as nothing to do and gives 0, although it has no extension either; so
    // it is dealt with before the extension is looked at. An empty list of instances gives 0 too.
    EXPECT_EQ(MeshLoader::saveMesh("", {{cube, Matrix4::identity}}, true, nullptr, nullptr), 0);
    EXPECT_EQ(MeshLoader::saveMesh(tempPath("empty.stl"), {}, true, nullptr, nullptr), 0);
    EXPECT_EQ(MeshLoader::saveMesh(tempPath("noext"), {{cube, Matrix4::identity}}, true, nullptr, nullptr), -1);
    EXPECT_EQ(MeshLoader::saveMesh(tempPath("m.ply"), {{cube, Matrix4::identity}}, true, nullptr, nullptr), -1);
}

// The saver hands each writer the file it replaces the target with; a writer that cannot write
// it must say so.
TEST(MeshLoaderTest, WritersOnAFullDeviceReportFailure)
{
    // /dev/full opens normally but fails each write for lack of space. With buffered output the
    // error may appear only at the flush or close, so a writer must check those results as well.
    const auto torus = Simple3DObject::makeTorus(10, 2, 100, 200);
    const MeshInstances instances{{torus, Matrix4::identity}};
    for (bool binary : {true, false})
    {
        SCOPED_TRACE(binary);
        EXPECT_NE(STLParser(nullptr).saveMesh("/dev/full", instances, binary, nullptr), 0);
        EXPECT_NE(ObjParser(nullptr).saveMesh("/dev/full", instances, nullptr), 0);
        EXPECT_NE(CWMParser().save("/dev/full", instances, nullptr, nullptr), 0);
    }
}

// A link at the target that leads to a device is replaced, never written through; a folder
// there is left alone.
TEST(MeshLoaderTest, SavingReplacesALinkAtTheTargetAndRefusesADevice)
{
    const auto cube = Simple3DObject::makeCube(4);
    for (const char* name : {"linked.stl", "linked.obj", "linked.cwm"})
    {
        SCOPED_TRACE(name);
        const std::string link = tempPath(name);
        // Removes the link itself, not the device it leads to. A link left by an earlier run would
        // make symlink fail.
        std::remove(link.c_str());
        ASSERT_EQ(symlink("/dev/full", link.c_str()), 0);
        EXPECT_EQ(MeshLoader::saveMesh(link, {{cube, Matrix4::identity}}, true, nullptr, nullptr), 0);
        // Writing through the link would have failed on the full device and left the name leading
        // to it, so a regular file here proves the replacement.
        EXPECT_TRUE(MeshUtils::isRegularFile(link));
        EXPECT_TRUE(MeshLoader::loadMesh(link, nullptr, nullptr));
        std::remove(link.c_str());
    }
    const std::string folder = tempPath("folder.stl");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    EXPECT_EQ(MeshLoader::saveMesh(folder, {{cube, Matrix4::identity}}, true, nullptr, nullptr), -1);
    // rmdir succeeds only on an empty folder, so this also shows that the refused save left
    // nothing inside, and it clears the folder for the next run.
    EXPECT_TRUE(!MeshUtils::isRegularFile(folder) && rmdir(folder.c_str()) == 0);
}

TEST(MeshLoaderTest, ContourModels)
{
    auto model = std::make_shared<slc_data_t>();
    model->minZ = 0.3f;
    model->layerThickness = 0.3f;
    // One layer with one contour of three points. The coordinates 0 and 1 are exact in floating
    // point, so the layers can be compared for equality after the round trip.
    model->layers = {{{{0, 0}, {1, 0}, {1, 1}}}};
    const std::string path = tempPath("c.SLC");
    ASSERT_EQ(MeshLoader::saveSlcModel(model, path, Matrix4::identity, nullptr, nullptr), 0);
    const auto back = MeshLoader::loadSlcModel(path, nullptr, nullptr);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->layers, model->layers);
    EXPECT_FALSE(MeshLoader::loadSlcModel(tempPath("c.cli"), nullptr, nullptr));
    EXPECT_EQ(MeshLoader::saveSlcModel(model, tempPath("c.cli"), Matrix4::identity, nullptr, nullptr), -1);
    // A header with its end marks but no data after it is not a model.
    writeFile(tempPath("bad.slc"), "-SLCVER 3.0 -UNIT MM\r\n\x1a");
    EXPECT_FALSE(MeshLoader::loadSlcModel(tempPath("bad.slc"), nullptr, nullptr));
}

// The application runs under the user's locale, where the decimal point may be a comma; mesh
// files always write a point.
TEST(MeshLoaderTest, TextNumbersIgnoreTheLocale)
{
    // Copied into a string because later setlocale calls may overwrite the text the returned
    // pointer refers to.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    bool comma = false;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"})
    {
        // setlocale returns null and changes nothing when the name is not installed. When it
        // succeeds the locale is already in force, so its decimal point can be read at once.
        if (std::setlocale(LC_ALL, name) && std::localeconv()->decimal_point[0] == ',')
        {
            comma = true;
            break;
        }
    }
    if (!comma)
        std::setlocale(LC_ALL, saved.c_str());
    // The test scripts generate de_DE.UTF-8; without a comma locale this test checks nothing.
    ASSERT_TRUE(comma) << "no locale with a decimal comma is installed";
    const std::string stl = tempPath("comma.stl");
    writeFile(stl, "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0.5 0 0\nvertex 1.5 0 0\n"
                   "vertex 0 2.25 0\nendloop\nendfacet\nendsolid t\n");
    const std::string obj = tempPath("comma.obj");
    writeFile(obj, "v 0.5 0 0\nv 1.5 0 0\nv 0 2.25 0\nf 1 2 3\n");
    const auto fromStl = MeshLoader::loadMesh(stl, nullptr, nullptr);
    const auto fromObj = MeshLoader::loadMesh(obj, nullptr, nullptr);
    // Restored before the checks: a failing ASSERT leaves the test at once, and later tests would
    // then run with the comma.
    std::setlocale(LC_ALL, saved.c_str());
    for (const auto& mesh : {fromStl, fromObj})
    {
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->aabb.min, Vector3(0, 0, 0));
        // A reader that followed the locale would stop at the point and read 1.5 as 1 and 2.25 as
        // 2.
        EXPECT_EQ(mesh->aabb.max, Vector3(1.5f, 2.25f, 0));
    }
}

// A file that ends before all its faces still gives the faces read whole, and says it ended.
TEST(MeshLoaderTest, FilesThatEndEarlyAreToldApart)
{
    const auto cube = Simple3DObject::makeCube(4);
    const std::string binaryPath = tempPath("whole_b.stl"), asciiPath = tempPath("whole_a.stl");
    ASSERT_EQ(MeshLoader::saveMesh(binaryPath, {{cube, Matrix4()}}, true, nullptr, nullptr), 0);
    ASSERT_EQ(MeshLoader::saveMesh(asciiPath, {{cube, Matrix4()}}, false, nullptr, nullptr), 0);
    const std::string binary = readFile(binaryPath), ascii = readFile(asciiPath);
    // A binary STL has an 80-byte header, a 4-byte count and 50 bytes per triangle, so the cube
    // takes 84 + 12 * 50 = 684 bytes. Only the count is replaced here; the records stay.
    const auto counting = [&binary](std::uint32_t count) {
        std::string bytes = binary;
        bytes.replace(80, 4, reinterpret_cast<const char*>(&count), 4);
        return bytes;
    };
    // Three of a tetrahedron's four faces; the cases add the fourth, whole or cut off.
    const std::string tetra = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 2 3 4\n";
    struct Case
    {
        const char* name;
        const char* file;
        std::string bytes;
        bool cutShort;
        std::size_t triangles;
    };
    // Taking 25 bytes off the binary file halves its last record and leaves 11. A count of 2^31
    // times 50 bytes is a multiple of 2^32, so a size worked out in 32 bits would wrap to 0. A
    // count of zero still gives the 12 records present and is not reported as cut short. In the
    // text formats the last face counts only with three corners, but needs no line break after it.
    const Case cases[] = {
        {"binary whole", "b.stl", binary, false, 12},
        {"binary, the last record half there", "b.stl", binary.substr(0, binary.size() - 25), true, 11},
        {"binary, counting more records than it holds", "b.stl", counting(20), true, 12},
        {"binary, counting 2^31 records", "b.stl", counting(0x80000000u), true, 12},
        {"binary, counting 4e9 records", "b.stl", counting(4000000000u), true, 12},
        {"binary, counting no records", "b.stl", counting(0), false, 12},
        {"ascii whole", "a.stl", ascii, false, 12},
        {"ascii, ending after two corners", "a.stl", ascii.substr(0, ascii.rfind("vertex")), true, 11},
        {"ascii, ending at a face's first line", "a.stl", ascii.substr(0, ascii.rfind("outer")), true, 11},
        {"obj whole", "t.obj", tetra + "f 1 4 3\n", false, 4},
        {"obj without a last line break", "t.obj", tetra + "f 1 4 3", false, 4},
        {"obj, ending inside a face", "t.obj", tetra + "f 1 4", true, 3},
        {"obj, ending at a face's letter", "t.obj", tetra + "f", true, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = tempPath(c.file);
        writeFile(path, c.bytes);
        // Starts as the opposite of the expected value, so a loader that leaves it unset fails the
        // test.
        bool cutShort = !c.cutShort;
        const auto mesh = MeshLoader::loadMesh(path, nullptr, nullptr, &cutShort);
        ASSERT_TRUE(mesh);
        EXPECT_EQ(cutShort, c.cutShort);
        EXPECT_EQ(mesh->triangleCount(), c.triangles);
        std::remove(path.c_str());
    }
    std::remove(binaryPath.c_str());
    std::remove(asciiPath.c_str());
}

// A failed read says why: a coordinate that is not a number or lies beyond 1e9 mm, no face
// read, or faces that cover no area; one reason does not claim another's failure.
TEST(MeshLoaderTest, AFailureOnACoordinateIsToldApart)
{
    // The %s is a plain marker that the lambda below replaces with text; it stands for the third
    // corner's x.
    const std::string facet = "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex %s 1 0\n"
                              "endloop\nendfacet\nendsolid x\n";
    auto stl = [&](const char* third) {
        std::string text = facet;
        text.replace(text.find("%s"), 2, third);
        return text;
    };
    struct Case
    {
        const char* name;
        const char* file;
        std::string bytes;
        ReadFailure failure;
    };
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    // Text-to-number functions such as strtof accept "nan" as a number, so parsing alone does not
    // catch it. Among the OBJ cases, a face naming vertex 4 of 3 is not counted as read and gives
    // noFaces, while faces with valid indices but corners on one line or point give noArea.
    const Case cases[] = {
        {"stl, not a number", "n.stl", stl("nan"), ReadFailure::badCoordinate},
        {"stl, beyond 1e9 mm", "n.stl", stl("2e9"), ReadFailure::badCoordinate},
        {"obj, not a number", "n.obj", "v 0 0 0\nv 1 0 0\nv nan 1 0\nf 1 2 3\n", ReadFailure::badCoordinate},
        {"stl without faces", "n.stl", "solid x\nendsolid x\n", ReadFailure::noFaces},
        {"empty stl", "n.stl", "", ReadFailure::noFaces},
        {"obj without faces", "n.obj", "v 0 0 0\n", ReadFailure::noFaces},
        {"obj whose faces name no vertex", "n.obj", triangle + "f 1 2 4\n", ReadFailure::noFaces},
        {"obj whose only face has its corners on one line", "n.obj", "v 0 0 0\nv 1 1 1\nv 2 2 2\nv 3 3 3\nf 1 2 3 4\n",
         ReadFailure::noArea},
        {"obj whose faces lie on a point", "n.obj", triangle + "f 1 1 1 1\nf 2 2 2 2 2\n", ReadFailure::noArea},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = tempPath(c.file);
        writeFile(path, c.bytes);
        // Starts as none, which no case expects, so the loader has to set the reason itself.
        ReadFailure failure = ReadFailure::none;
        EXPECT_FALSE(MeshLoader::loadMesh(path, nullptr, nullptr, nullptr, &failure));
        EXPECT_EQ(failure, c.failure);
        std::remove(path.c_str());
    }
}

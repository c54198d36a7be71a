/*
 * Tests the model manager without a GL fixture: file types and result codes, the mesh check,
 * conversion and merging of meshes, scene queries, print previews and the writers. Inputs are
 * mostly small files or index lists made on the spot, often with one thing wrong, and the checks
 * look at what a failed call leaves behind as well as at its code. Tables of cases run through the
 * same call where only the input differs. The scene singleton is reset around each test, since
 * several tests put models or a borrowed preview pointer into it.
 */
#include "GcodeModel.h"
#include "PrintFileFixtures.h"
#include "GraphTestSupport.h"
#include "ModelManagerImpl.h"
#include "ModelManagerTestSupport.h"
#include "OutOfMemoryRelief.h"
#include "Scene.h"
#include "Singleton.h"
#include "Support.h"
#include "MeshLoader.h"
#include "_3mfParser.h"

#include "Simple3DObject.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace graph;
using cwmesh::Matrix4;
using cwmesh::Mesh;
using cwmesh::Vector3;

namespace
{

class ModelManagerTest : public ::testing::Test, protected test::ManagerFiles
{
protected:
    // Preview pointers are cleared along with the levels, so queries made before a test loads
    // anything see an empty scene.
    void SetUp() override
    {
        Scene* s = Singleton<Scene>::instance();
        s->m_scaffolds.assign(1, ScaffoldInfo());
        s->m_gcodeModel = nullptr;
        s->m_svgModel = nullptr;
    }
    // The scene holds a plain pointer, while the preview model belongs to a unique_ptr inside the
    // test body and is already gone by now. Without this reset the pointer would outlast its
    // object.
    void TearDown() override { Singleton<Scene>::instance()->m_gcodeModel = nullptr; }

    QString write(const QString& name, const std::string& bytes) const
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the bytes are on disk before the path is returned. Binary mode keeps line ends and zero
        // bytes as given.
        std::ofstream(path(name).toStdString(), std::ios::binary) << bytes;
        return path(name);
    }
};

std::shared_ptr<Mesh> cube(float size = 10.0f)
{
    return cwmesh::Simple3DObject::makeCube(size);
}

// In a child process whose address space is held to a little more than it uses: a relief
// whose sample grid does not fit then ends in the out-of-memory result.
TEST_F(ModelManagerTest, AReliefThatRunsOutOfMemoryGivesTwo)
{
    const test::OutOfMemoryRelief relief;
    ModelManagerImpl manager;
    const auto child = [&]
    {
        // The limit is set inside the child only, so the test process keeps its full address space
        // for the tests that follow.
        test::OutOfMemoryRelief::limitAddressSpace();
        ModelPtr out;
        bool hasError = false;
        const int code = manager.loadAnaglyphImage(out, hasError, relief.picture, "big.png", relief.plate, nullptr,
                                                   nullptr);
        std::fflush(stdout);
        // Leaves without running destructors or flushing streams, hence the flush above. If a
        // model was made after all the child exits with 100, which cannot be mistaken for the
        // expected 2.
        std::_Exit(out ? 100 : code);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(2), "");
}

TEST_F(ModelManagerTest, ExtensionListsAreTheFixedTable)
{
    EXPECT_EQ(manager.getSupprotedMeshExt(), QStringList({"stl", "obj", "3mf"}));
    EXPECT_EQ(manager.getSupprotedGcodeExt(), QStringList({"g", "gcode"}));
    EXPECT_EQ(manager.getSupprotedGcodeExtEx(), QStringList({"gx"}));
    EXPECT_EQ(manager.getSupprotedDlpExt(), QStringList({"svgx"}));
    EXPECT_EQ(manager.getSupportedSlcExt(), QStringList({"slc"}));
    EXPECT_EQ(manager.getSupprotedX3GExt(), QStringList({"x3g"}));
}

// Files that give no model: the code, nothing appended, the last model file kept.
TEST_F(ModelManagerTest, LoadsThatFailLeaveEverythingAsItWas)
{
    // Stands in the list before each load, so the test can tell a list left untouched from one
    // that was emptied or added to.
    const auto earlier = std::make_shared<test::BoxModel>();
    struct Case
    {
        QString name;
        int result;
        const char* message;
    };
    // The type is what follows the last dot of the file name itself: "part.stl.bak" is a bak file,
    // and the dot in the folder "a.b" does not count. "missing.OBJ" gets as far as the reader, so
    // case does not matter for the extension.
    const std::vector<Case> cases = {
        {"model", 4, "Unsupport File Type()!"},
        {"part.stl.bak", 4, "Unsupport File Type(bak)!"},
        {"a.b/model", 4, "Unsupport File Type()!"},
        {"missing.stl", 1, "Fail To Load Model From File("},
        {"missing.OBJ", 1, "Fail To Load Model From File("},
        {"missing.3mf", 1, "Fail To Load Models From File("},
        {"missing.slc", 1, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name.toStdString());
        ModelPtrs out{earlier};
        // Starts as true, so even a load that fails has to clear it.
        bool hasError = true;
        EXPECT_EQ(quiet([&] { return manager.loadModel(out, hasError, path(c.name), nullptr, nullptr); }), c.result);
        EXPECT_EQ(out, ModelPtrs{earlier});
        EXPECT_FALSE(hasError);
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
        EXPECT_TRUE(manager.getLastModelFile().isEmpty());
    }
    ModelPtrs out;
    bool hasError = false;
    EXPECT_EQ(quiet([&] { return manager.loadModel(out, hasError, path("missing.slc"), nullptr, nullptr); }), 1);
    EXPECT_EQ(output.find("Fail To Load"), std::string::npos) << "the manager adds no message of its own";
    EXPECT_EQ(manager.loadModel(out, hasError, write("cut.slc", std::string(40, '\x01')), nullptr, nullptr), 1)
        << "a truncated contour file is unreadable";
    EXPECT_EQ(quiet([&] { return manager.loadModel(out, hasError, write("junk.3mf", "not a zip"), nullptr, nullptr); }),
              1);
    // A complete ASCII STL facet in which only one coordinate is not a number. The load must
    // answer with the reader's own code for this, not with the general 1.
    const std::string nan = "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex nan 1 0\n"
                            "endloop\nendfacet\nendsolid x\n";
    EXPECT_EQ(quiet([&] { return manager.loadModel(out, hasError, write("nan.stl", nan), nullptr, nullptr); }),
              ModelManager::kBadCoordinate)
        << "the reader's reason is told apart";
    EXPECT_TRUE(out.empty());
    // Faces that all collapse to points or lines hold no model.
    const std::string line = "v 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 3\nf 3 2 1\n";
    for (const QString& empty : {write("zeros.stl", std::string(100000, '\0')), write("line.obj", line)})
    {
        SCOPED_TRACE(empty.toStdString());
        EXPECT_EQ(quiet([&] { return manager.loadModel(out, hasError, empty, nullptr, nullptr); }),
                  ModelManager::kNoArea);
        EXPECT_TRUE(out.empty());
        EXPECT_TRUE(manager.getLastModelFile().isEmpty());
    }
    // One face with an area among them is a model, if a faulty one.
    EXPECT_EQ(quiet([&] { return manager.loadModel(out, hasError, write("one.obj", line + "v 0 1 0\nf 1 2 4\n"),
                                                   nullptr, nullptr); }),
              0);
    // The added fourth vertex at (0, 1, 0) makes face 1 2 4 a right triangle with an area of 0.5.
    // That one face is enough for a model, although the two flat ones are still in the file.
    EXPECT_EQ(out.size(), 1u);
}

// The own edge check and the 3MF library's check agree on every case.
TEST_F(ModelManagerTest, MeshCheckTable)
{
    // Keeps the cube's vertices and swaps only the index list, so each case differs from a sound
    // cube in its triangles alone.
    const auto withIndices = [](std::vector<std::uint32_t> indices)
    {
        auto mesh = cube();
        mesh->indices = std::move(indices);
        return mesh;
    };
    const auto closed = cube();
    auto twoCubes = cube();
    for (const Vector3& v : closed->vertices)
        twoCubes->vertices.push_back(v + Vector3(20, 0, 0));
    // The second cube's indices move up by the number of vertices already there. With 8 vertices
    // to a cube, its index 0 becomes 8.
    const std::size_t offset = closed->vertices.size();
    for (std::uint32_t i : closed->indices)
        twoCubes->indices.push_back(std::uint32_t(i + offset));
    // A vertex that no triangle uses breaks no edge, so this mesh must still count as sound.
    auto unused = cube();
    unused->vertices.emplace_back(50, 50, 50);
    const std::vector<std::uint32_t> open(closed->indices.begin(), closed->indices.end() - 6);
    std::vector<std::uint32_t> flipped = closed->indices;
    // Swapping two corners turns the first triangle over. Its edges then run the same way as those
    // of its neighbours, where a sound mesh has them run opposite.
    std::swap(flipped[1], flipped[2]);
    std::vector<std::uint32_t> duplicated = closed->indices;
    // Adds the first triangle a second time, so each of its edges belongs to three triangles
    // instead of two.
    duplicated.insert(duplicated.end(), closed->indices.begin(), closed->indices.begin() + 3);
    std::vector<std::uint32_t> repeated = closed->indices;
    repeated[2] = repeated[1];
    std::vector<std::uint32_t> outOfRange = closed->indices;
    outOfRange[0] = 99;
    struct Case
    {
        const char* name;
        std::shared_ptr<Mesh> mesh;
        bool faulty;
    };
    const std::vector<Case> cases = {
        {"closed cube", closed, false},
        {"two cubes", twoCubes, false},
        {"unused vertex", unused, false},
        {"open box", withIndices(open), true},
        {"flipped triangle", withIndices(flipped), true},
        {"duplicated triangle", withIndices(duplicated), true},
        {"repeated index", withIndices(repeated), true},
        {"index 99", withIndices(outOfRange), true},
        {"empty mesh", std::make_shared<Mesh>(), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(manager.isMeshError(c.mesh), c.faulty);
        // Starts as false, so a check that gives up without an answer, as it may for an index out
        // of range, counts as faulty.
        bool sound = false;
        quiet([&] { return _3mfParser().isManifoldAndOriented(c.mesh, sound); });
        EXPECT_EQ(!sound, c.faulty) << "the 3MF library's answer";
    }
    EXPECT_TRUE(manager.isMeshError(std::shared_ptr<Mesh>())) << "no mesh is no sound mesh";
}

TEST_F(ModelManagerTest, RepairOutputIsKeptOrCompacted)
{
    // Four points and two triangles that share the edge between 1 and 2. Every vertex is used, so
    // the lists are expected back with the same numbering.
    cwrepair::_s_mesh_data allUsed;
    allUsed.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    allUsed.indices = {0, 1, 2, 1, 3, 2};
    allUsed.normals = {0, 0, 1, 0, 0, 1};
    Mesh kept;
    ModelManagerImpl::convertRepairMesh(kept, allUsed);
    EXPECT_EQ(kept.indices, allUsed.indices);
    ASSERT_EQ(kept.vertices.size(), 4u);
    EXPECT_EQ(kept.vertices[3], Vector3(1, 1, 0));
    ASSERT_EQ(kept.normals.size(), 2u);

    // The first and the last vertex unused; 2 and 3 shared by both triangles.
    cwrepair::_s_mesh_data gaps;
    // Only vertices 1 to 4 are used. Numbered by first use, 1 becomes 0, 2 becomes 1, 3 becomes 2
    // and 4 becomes 3, which turns 1 2 3 2 4 3 into 0 1 2 1 3 2. Both triangles still share their
    // two common vertices.
    gaps.vertices = {9, 9, 9, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 8, 8, 8};
    gaps.indices = {1, 2, 3, 2, 4, 3};
    gaps.normals = {0, 0, 1, 0, 0, 1};
    Mesh compact;
    ModelManagerImpl::convertRepairMesh(compact, gaps);
    EXPECT_EQ(compact.indices, (std::vector<std::uint32_t>{0, 1, 2, 1, 3, 2})) << "first use, still shared";
    EXPECT_EQ(compact.vertices,
              (std::vector<Vector3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}))
        << "the triangles keep their shape";

    // There are four vertices, so index 7 points past the end. The target must then stay empty and
    // not receive part of the mesh.
    cwrepair::_s_mesh_data beyond = allUsed;
    beyond.indices.back() = 7;
    Mesh refused;
    quiet([&] { ModelManagerImpl::convertRepairMesh(refused, beyond); return 0; });
    EXPECT_TRUE(refused.vertices.empty() && refused.indices.empty()) << "an index past the vertices";
}

TEST_F(ModelManagerTest, MergedMeshesArePlacedAndFaceOutwardWhenMirrored)
{
    EXPECT_EQ(ModelManagerImpl::mergeMeshes({}), nullptr);
    Matrix4 moved;
    moved.setTrans(Vector3(100, 0, 0));
    Matrix4 mirrored;
    // Turns the X axis round, which gives the matrix a negative determinant. The other cube is
    // moved by 100, so the two do not meet.
    mirrored[0][0] = -1.0f;
    const auto merged = ModelManagerImpl::mergeMeshes({{cube(), moved}, {cube(), mirrored}});
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->vertices.size(), 2 * cube()->vertices.size());
    EXPECT_EQ(merged->triangleCount(), 24u);
    // Index 36 is the first corner of triangle 12, where the second cube begins. It is shifted by
    // the first cube's 8 vertices and is still the same corner, although the winding of the
    // mirrored cube was reversed.
    EXPECT_EQ(merged->indices[36], cube()->indices[0] + cube()->vertices.size());
    EXPECT_GT(test::signedVolume(*merged), 0.0) << "both halves face outward";
    EXPECT_FALSE(ModelManagerImpl().isMeshError(merged));
    EXPECT_EQ(ModelManagerImpl::mergeMeshes({{nullptr, moved}, {cube(), moved}})->triangleCount(), 12u)
        << "an empty mesh pointer adds nothing";
    ASSERT_EQ(merged->normals.size(), 24u);
    Vector3 mirroredCentre;
    // Vertices 8 to 15 belong to the mirrored cube, and their average is its centre.
    for (std::size_t v = 8; v < 16; ++v)
        mirroredCentre = mirroredCentre + merged->vertices[v] * (1.0f / 8);
    for (std::size_t t = 12; t < 24; ++t)
    {
        Vector3 a, b, c;
        merged->getTriangle(t, a, b, c);
        // From the cube's centre to the middle of the triangle. In a convex body a normal that
        // points outward has a positive product with this direction, so this tests the stored
        // normals apart from the winding.
        const Vector3 out = (a + b + c) * (1.0f / 3) - mirroredCentre;
        EXPECT_GT(merged->normals[t].dotProduct(out), 0.0f) << t;
    }
}

// A model that draws nothing: the case of display lists that could not be compiled.
class Unrenderable : public test::BoxModel
{
public:
    bool isUnrenderable() const override { return true; }
};

TEST_F(ModelManagerTest, QueriesAndRemovalAcrossLevels)
{
    Scene* scene = Singleton<Scene>::instance();
    // With two levels and an undrawable model on each, a removal that looked at only one level
    // would leave one of them behind.
    scene->m_scaffolds.resize(2);
    auto lowBroken = std::make_shared<Unrenderable>();
    auto low = std::make_shared<test::BoxModel>();
    auto top = std::make_shared<test::BoxModel>();
    auto topBroken = std::make_shared<Unrenderable>();
    scene->addModel(scene->m_scaffolds[0], lowBroken);
    scene->addModel(scene->m_scaffolds[0], low);
    scene->addModel(top);
    scene->addModel(topBroken);
    top->setExtruder(ET_LEFT);

    // No model here was given the right head. The answer comes from those whose head was never
    // set, which print with it.
    EXPECT_TRUE(manager.isExtruderUsed(ET_RIGHT)) << "head 0 prints with the right head";
    EXPECT_TRUE(manager.isExtruderUsed(ET_LEFT));
    EXPECT_EQ(manager.getExtruderTypeMesh(ET_RIGHT, false), ModelPtrs{}) << "head 0 is not counted as 2 here";
    EXPECT_EQ(manager.getExtruderTypeMesh(ET_LEFT, false), ModelPtrs{top});
    // ET_NONE does not filter by head: it returns the left-head model as well as one with no head
    // set. With true only the models added without naming a level are found, not those put on
    // level 0.
    EXPECT_EQ(manager.getExtruderTypeMesh(ET_NONE, true), (ModelPtrs{top, topBroken}));
    EXPECT_EQ(manager.getMeshExtruder(top), ET_LEFT);
    EXPECT_EQ(manager.getMeshExtruder(nullptr), ET_NONE);
    EXPECT_EQ(manager.getSlcModel(false), ModelPtrs{});
    EXPECT_EQ(manager.getModelType(top), 0);
    EXPECT_EQ(manager.getSupportCount(nullptr), 0);
    top->addSupport(test::makeSupport());
    EXPECT_EQ(manager.getSupportCount(top), 1);

    manager.removeUnrenderableModel();
    EXPECT_EQ(scene->getModel(false), (ModelPtrs{low, top})) << "each removed from its own level";
    // Null is accepted and gives the same 0 as a real removal, so the code does not tell whether
    // anything was taken out.
    EXPECT_EQ(manager.removeMesh(nullptr), 0);
    EXPECT_EQ(manager.removeMesh(top), 0);
    EXPECT_EQ(scene->getModel(false), ModelPtrs{low});
}

TEST_F(ModelManagerTest, PreviewQueries)
{
    // With no preview in the scene the queries give fixed values: -1 for the layer, which cannot
    // be mistaken for the first layer 0, and zero for the count and the time.
    EXPECT_EQ(manager.getGcodeCurrentLayer(), -1);
    EXPECT_EQ(manager.getGcodeLayerCount(), 0);
    EXPECT_EQ(manager.getGcodePrintTime(20), 0.0f);

    // The head changes to T1, to T0 and back to T1, which makes the three switches checked below.
    // The loop then adds eleven heights from 0.4 to 2.4, each with a move whose E value rises, so
    // that every one of them lays filament.
    std::string gcode = "G1 X0 Y0 Z0.2 F600\nM108 T1\nG1 X1 E1\nM108 T0\nG1 X2 E2\nM108 T1\nG1 X3 E3\n";
    for (int layer = 1; layer < 12; ++layer)
        gcode += "G1 Z" + std::to_string(0.2 * (layer + 1)) + "\nG1 X" + std::to_string(layer % 2) + " E" +
                 std::to_string(4 + layer) + "\n";
    GcodeId id;
    ASSERT_EQ(quiet([&] { return manager.loadGcode(id, write("part.gcode", gcode), nullptr, nullptr); }), 0);
    // The caller owns the loaded model, which comes as a plain pointer in the id. The scene is
    // lent the pointer further down and does not free it.
    std::unique_ptr<GcodeModel> model(static_cast<GcodeModel*>(id.model));
    const int layers = int(model->layerCount());
    ASSERT_GT(layers, 1);
    EXPECT_EQ(model->extruderSwitchTimes(), 3);
    Singleton<Scene>::instance()->m_gcodeModel = model.get();
    // The setter takes a number of layers and the getter gives an index from zero, so setting the
    // full count reads back as count - 1.
    manager.setGcodeCurrentLayer(unsigned(layers));
    EXPECT_EQ(manager.getGcodeLayerCount(), layers);
    EXPECT_EQ(manager.getGcodeCurrentLayer(), layers - 1) << "every layer shown";
    // Times are in minutes and the switch time is in seconds: 3 * 20 s = 60 s adds 1 to the
    // model's own time.
    EXPECT_FLOAT_EQ(manager.getGcodePrintTime(20), model->getTimeConsume() + 1.0f) << "3 switches of 20 s";

    float time = 0, right = 0, left = 0;
    // This query reads the file itself and needs no preview in the scene, yet it must arrive at
    // the same total.
    ASSERT_EQ(manager.getPrintTimeAndMaterial(path("part.gcode"), 20, time, right, left), 0);
    EXPECT_FLOAT_EQ(time, model->getTimeConsume() + 1.0f);

    const QString gx = write("part.gx", test::gxBytes(gcode, 600, 1000, 2000));
    GcodeId gxId;
    ASSERT_EQ(quiet([&] { return manager.loadGcode(gxId, gx, nullptr, nullptr); }), 0);
    std::unique_ptr<GcodeModel> gxModel(static_cast<GcodeModel*>(gxId.model));
    Singleton<Scene>::instance()->m_gcodeModel = gxModel.get();
    // The 600 given to the header reads back as 10, that is, seconds turned into minutes. The text
    // has the same three switches, but no minute is added for them, since the result would then be
    // 11.
    EXPECT_FLOAT_EQ(manager.getGcodePrintTime(20), 10.0f) << "the header's time unchanged";
    EXPECT_FLOAT_EQ(manager.getGcodePrintMaterial(ET_RIGHT), 1.0f);
}

TEST_F(ModelManagerTest, PrintFilesThatFail)
{
    GcodeId id;
    // Set to a value of its own beforehand, so that a failed load which resets the id would be
    // noticed.
    id.frameMode = FM_MIRROR;
    const QString svgx = path("broken.svgx");
    EXPECT_EQ(quiet([&] { return manager.loadGcode(id, svgx, nullptr, nullptr); }), 1);
    EXPECT_NE(output.find("Fail To Load Svg Model(" + svgx.toStdString() + ")!"), std::string::npos) << output;
    EXPECT_EQ(id.frameMode, FM_MIRROR);
    EXPECT_EQ(id.model, nullptr);
    EXPECT_EQ(quiet([&] { return manager.loadGcode(id, path("a.stl"), nullptr, nullptr); }), 4);
    EXPECT_EQ(output, "Unknown File Type(stl)\n");
    EXPECT_EQ(quiet([&] { return manager.loadGcode(id, path("none.x3g"), nullptr, nullptr); }), 1);
    float time = -1, right = -1, left = -1;
    // The time query does not handle this type and says so with 4, while the missing G-code file
    // below gives 1. The time keeps its -1 through both failures.
    EXPECT_EQ(quiet([&] { return manager.getPrintTimeAndMaterial(path("a.svgx"), 0, time, right, left); }), 4);
    EXPECT_EQ(quiet([&] { return manager.getPrintTimeAndMaterial(path("none.g"), 0, time, right, left); }), 1);
    EXPECT_EQ(time, -1.0f);
}

// A file that holds no move is refused with its own result; the check before sending knows
// a print of every kind the preview reads.
TEST_F(ModelManagerTest, OnlyFilesThatMoveTheHeadArePrints)
{
    GcodeId id;
    EXPECT_EQ(quiet([&] { return manager.loadGcode(id, write("notes.gcode", ";a note\nM104 S200\n"), nullptr, nullptr); }),
              ModelManager::kNoPrint);
    EXPECT_EQ(id.model, nullptr);

    std::string x3g;
    // Three points 10 mm apart at 0.2 mm, laying filament (the A axis counts down).
    for (std::int32_t x : {0, 941, 1882})
    {
        // Each record starts with the command byte, followed by six 32-bit values, low byte first.
        // For example 941 is written as AD 03 00 00, and -941 goes through the unsigned cast to
        // become 53 FC FF FF.
        x3g += char(155);
        for (std::int32_t v : {x, x, 80, -x, 0, 1000})
            for (int i = 0; i < 4; ++i)
                x3g += char((std::uint32_t(v) >> (8 * i)) & 0xFF);
        // Zero bytes are added by count or as single characters, because a string literal holding
        // only a zero would append nothing. The record comes to 1 + 24 + 7 = 32 bytes.
        x3g += std::string(1, '\0') + std::string(4, '\0') + char(64) + '\0';
    }
    std::string svgx(28, '\0');
    svgx.replace(0, 11, "DLP-II 1.0\n");
    // The header is 28 bytes long and this byte holds that length, which is also where the SVG
    // text appended next begins. The title replaces exactly 11 bytes, so the header keeps its
    // size.
    svgx[24] = 28;
    svgx += "<svg><printparams layerheight=\"0.05\" layercount=\"1\"><projectiontime basetime=\"8\" "
            "attachlayer=\"3\" attachtime=\"20\"/></printparams>"
            "<g><g area=\"96\"><path d=\"M 0 0 L 10 0 L 10 10 Z\"/></g></g></svg>\n";
    const std::string gcode = "G1 X0 Y0 Z0.2 F600\nG1 X1 E1\n";
    struct Case
    {
        const char* name;
        std::string bytes;
        bool print;
    };
    // Homing alone, as in "part.G", counts as a move. The last entry has printable G-code under an
    // stl name and is refused, so the extension decides which reader is asked.
    const Case cases[] = {
        {"part.gcode", gcode, true},
        {"part.G", "G28\n", true},
        {"part.gx", test::gxBytes(gcode, 60, 1, 0), true},
        {"part.x3g", x3g, true},
        {"slice.svgx", svgx, true},
        {"notes.gcode", ";a note\nM104 S200\n", false},
        {"notes.gx", test::gxBytes(";a note\n", 60, 1, 0), false},
        {"noise.x3g", std::string(64, char(0xEE)), false},
        {"noise.svgx", std::string(64, 'x'), false},
        {"part.stl", gcode, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString file = write(c.name, c.bytes);
        EXPECT_EQ(quiet([&] { return manager.isPrintFile(file); }), c.print);
    }
    EXPECT_FALSE(quiet([&] { return manager.isPrintFile(path("missing.gx")); }));
}

TEST_F(ModelManagerTest, WritersAndTheirCodes)
{
    QFile(path("file")).open(QIODevice::WriteOnly);
    auto lifted = std::make_shared<test::BoxModel>();
    // Lifts the model by 5, which should show up in the supports when they are written at the end.
    lifted->setBaseHeight(5.0f);
    auto support = std::make_shared<Support>();
    auto part = cube(1.0f);
    part->displayLists = {0}; // never drawn here
    support->addRenderMesh(part, Matrix4());
    lifted->addSupport(support);
    // The null entry is there on purpose: the writers have to pass over it and still handle the
    // model behind it.
    const ModelPtrs models{nullptr, lifted};

    // A return of 0 does not prove that a file exists. For a model without contours the call
    // succeeds and writes nothing.
    EXPECT_EQ(manager.saveSlc(path("x.slc"), lifted, nullptr, nullptr), 0);
    EXPECT_FALSE(QFile::exists(path("x.slc"))) << "only contour models are written";
    EXPECT_EQ(quiet([&] { return manager.saveMesh(path("x.ply"), models, true, true, nullptr, nullptr); }), 4);
    EXPECT_EQ(output, "Unsupport File Type(ply)!\n");
    EXPECT_EQ(quiet([&] { return manager.saveMesh(path("file/x.stl"), models, true, true, nullptr, nullptr); }), -1)
        << "a folder that is a file";
    // The same impossible folder gives 3 here and -1 for STL above, so a caller should test for
    // nonzero and not for one particular code.
    EXPECT_EQ(quiet([&] { return manager.saveMesh(path("file/x.3mf"), models, true, true, nullptr, nullptr); }), 3);

    ASSERT_EQ(manager.saveSupport(path("support.stl"), models, false, nullptr, nullptr), 0);
    const auto written = cwmesh::MeshLoader::loadMesh(path("support.stl").toStdString(), nullptr, nullptr);
    ASSERT_NE(written, nullptr);
    // The support cube rests on z = 0 in its own coordinates, so a lowest point of 5 can only come
    // from the model's base height.
    EXPECT_FLOAT_EQ(written->aabb.min.z, 5.0f) << "supports in world placement, level height included";
}

} // namespace

/*
 * Runs the model manager on real files in a temporary folder, with a GL context for the drawing
 * lists that loading compiles. Models are built from simple shapes, written to disk, loaded back
 * and examined for name, error state, resting plane and geometry. Repair takes two calls:
 * repairMesh computes and holds the results, and updateMesh then puts them into the models'
 * meshes. The scene and the support settings are singletons, so tests that change them set them up
 * or put them back. The last part repeats the repair with the library alone and compares both
 * results on a large broken sample.
 */
#include "GlTest.h"
#include "GraphTestSupport.h"
#include "MeshModel.h"
#include "ModelManagerImpl.h"
#include "ModelManagerTestSupport.h"
#include "Scene.h"
#include "Singleton.h"
#include "ScaffoldPlane.h"
#include "ScaffoldSupport.h"
#include "SlcModel.h"
#include "Support.h"
#include "SupportCache.h"
#include "TopViewGl.h"

#include "MeshLoader.h"
#include "StlParser.h"
#include "core/RepairModel.h"
#include "../../../repair/tests/ShellCheck.h"
#include "core/_s_mesh_data.h"
#include "Simple3DObject.h"
#include "base/Maths.h"
#include "base/Matrix3.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <new>
#include <stdexcept>
#include <string>

using namespace graph;
using cwmesh::Matrix4;
using cwmesh::Mesh;
using cwmesh::Vector3;

namespace
{

class ModelManagerGlTest : public test::TopViewGlTest, protected test::ManagerFiles
{
protected:
    // The scene outlives the tests, so its level list is replaced by one blank level before each
    // of them.
    void SetUp() override { Singleton<Scene>::instance()->m_scaffolds.assign(1, ScaffoldInfo()); }

    // Writes placed meshes as a binary STL file.
    QString writeStl(const QString& name, const std::shared_ptr<Mesh>& mesh, const Matrix4& m = Matrix4())
    {
        // An EXPECT is used because gtest's ASSERT macros return without a value and so cannot
        // stand in a function that returns one.
        EXPECT_EQ(cwmesh::MeshLoader::saveMesh(path(name).toStdString(), {{mesh, m}}, true, nullptr, nullptr), 0);
        return path(name);
    }
    int load(ModelPtrs& out, bool& hasError, const QString& file)
    {
        // Models are appended to out, not put in place of what it holds. What the load prints can
        // be read from output afterwards, until the next quiet call.
        return quiet([&] { return manager.loadModel(out, hasError, file, nullptr, nullptr); });
    }
    // Gives null for a model that is not a mesh, such as a contour model, so a test can check the
    // kind and get at the mesh in one step.
    static std::shared_ptr<MeshModel> meshModel(const ModelPtr& m) { return std::dynamic_pointer_cast<MeshModel>(m); }
};

std::shared_ptr<Mesh> holeySphere()
{
    auto sphere = cwmesh::Simple3DObject::makeSphere(10.0f, 24, 12);
    // Indices 60 to 65 are triangles 20 and 21, so two faces go and the sphere is open. The
    // normals are made again afterwards, because they have to match the shortened triangle list.
    sphere->indices.erase(sphere->indices.begin() + 60, sphere->indices.begin() + 66);
    sphere->generateNormal();
    return sphere;
}

TEST_F(ModelManagerGlTest, MeshFilesLoadNamedLevelledAndChecked)
{
    ModelPtrs out;
    // Starts as true so that the load of a sound file has to clear it, not merely leave it alone.
    bool hasError = true;
    ASSERT_EQ(load(out, hasError, writeStl("part.final.STL", cwmesh::Simple3DObject::makeCube(10))), 0) << output;
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FALSE(hasError);
    auto cube = meshModel(out[0]);
    ASSERT_NE(cube, nullptr);
    // The name ends at the first dot, not the last, so "part.final.STL" gives "part". The
    // upper-case extension is still taken as STL.
    EXPECT_EQ(cube->name(), "part");
    EXPECT_EQ(cube->errorFlag(), EF_SOUND);
    EXPECT_EQ(cube->mesh()->maxPlane.normal, Vector3()) << "already resting on its best face";
    EXPECT_NE(output.find("End check error"), std::string::npos);
    EXPECT_EQ(manager.getLastModelFile(), path("part.final.STL"));

    // A turn of 0.5 radians about X, close to 29 degrees, leaves the cube without a level bottom
    // face. The load then has a resting plane to find, where the upright cube above stored a zero
    // normal.
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    const Matrix4 tilted(1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1);
    ASSERT_EQ(load(out, hasError, writeStl("tilted.stl", cwmesh::Simple3DObject::makeCube(10), tilted)), 0);
    ASSERT_EQ(out.size(), 2u) << "appended";
    EXPECT_GT(meshModel(out[1])->mesh()->maxPlane.normal.length(), 0.9f) << "a resting plane is stored";
    EXPECT_FALSE(hasError);

    auto open = cwmesh::Simple3DObject::makeCube(10);
    // A cube has 12 triangles in 36 indices. Dropping the last six leaves 10 triangles and an open
    // side, which has to show in the load's flag, the model's state and the manager's answer
    // alike.
    open->indices.resize(open->indices.size() - 6);
    ASSERT_EQ(load(out, hasError, writeStl("open.stl", open)), 0);
    EXPECT_TRUE(hasError);
    EXPECT_EQ(meshModel(out[2])->errorFlag(), EF_FAULTY);
    EXPECT_TRUE(manager.isMeshError(out[2]));
}

// Each manager has its own last model file.
// A load whose owner is ending stops where it is: before the read, as the read ends (the check
// and the drawing lists follow it). It hands nothing out; unasked, the same file loads.
TEST_F(ModelManagerGlTest, AStoppedLoadHandsNothingOut)
{
    const QString file = writeStl("ring.stl", cwmesh::Simple3DObject::makeTorus(20.0f, 5.0f, 200, 100));
    struct StopAt
    {
        std::atomic<bool> flag{false};
        int percent = 0;
    };
    // The callback captures nothing and gets its state through the user pointer. It raises the
    // flag during the load itself, so the stop comes at a known point without a second thread.
    const auto onProgress = [](int percent, void* user) {
        auto* stop = static_cast<StopAt*>(user);
        if (percent == stop->percent)
            stop->flag = true;
    };
    const struct
    {
        const char* name;
        bool before;
        // In the first case the flag is already up when the load starts, so -1 serves as a
        // percentage that no report should match. In the second the flag goes up on the report of
        // 100, and the work that follows the read has to notice it.
        int percent;
    } cases[] = {{"before the read", true, -1}, {"as the read ends", false, 100}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        StopAt stop;
        stop.flag = c.before;
        stop.percent = c.percent;
        ModelPtrs out;
        bool hasError = false;
        EXPECT_EQ(quiet([&] { return manager.loadModel(out, hasError, file, onProgress, &stop, &stop.flag); }),
                  ModelManager::kStopped);
        EXPECT_TRUE(out.empty());
    }
    // The same file without a stop flag is the counter-check: it shows that the empty results
    // above came from the stop and not from an unreadable file.
    ModelPtrs out;
    bool hasError = true;
    ASSERT_EQ(load(out, hasError, file), 0) << output;
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FALSE(meshModel(out[0])->mesh()->displayLists.empty()) << "the model comes with its drawing lists";
}

TEST_F(ModelManagerGlTest, ManagersAreIndependent)
{
    // This manager is built directly and loads nothing, so its last file must stay empty while the
    // fixture's manager records one.
    ModelManagerImpl other;
    ModelPtrs out;
    bool hasError = false;
    ASSERT_EQ(load(out, hasError, writeStl("a.stl", cwmesh::Simple3DObject::makeCube(10))), 0);
    EXPECT_EQ(manager.getLastModelFile(), path("a.stl"));
    EXPECT_TRUE(other.getLastModelFile().isEmpty());
}

// A mirrored model with its supports goes to 3MF as one closed mesh object facing outward;
// line supports are left out.
TEST_F(ModelManagerGlTest, ModelsWithSupportsRoundTripThrough3mf)
{
    ModelPtrs loaded;
    bool hasError = false;
    ASSERT_EQ(load(loaded, hasError, writeStl("cube.stl", cwmesh::Simple3DObject::makeCube(10))), 0);
    auto model = meshModel(loaded[0]);
    model->mirror(AT_X, Vector3(0, 0, 0));
    // A negative determinant means that the placement turns the triangles inside out. The test
    // needs this state, since otherwise the outward check after the export would prove nothing.
    ASSERT_LT(model->fullTransformedMatrix(true).determinant(), 0.0f);
    auto support = std::make_shared<Support>();
    auto post = cwmesh::Simple3DObject::makeCube(2);
    post->displayLists = {0}; // never drawn here
    Matrix4 beside;
    // The shift of 20 keeps the 2 mm post clear of the 10 mm cube, so the two remain separate
    // closed shells inside one object.
    beside.setTrans(Vector3(20, 0, 0));
    support->addRenderMesh(post, beside);
    model->addSupport(support);

    ASSERT_EQ(quiet([&] { return manager.saveMesh(path("out.3mf"), loaded, true, true, nullptr, nullptr); }), 0)
        << output;
    ModelPtrs back;
    ASSERT_EQ(load(back, hasError, path("out.3mf")), 0) << output;
    ASSERT_EQ(back.size(), 1u) << "the model and its supports in one object";
    EXPECT_FALSE(hasError);
    const auto merged = meshModel(back[0]);
    // 12 triangles of the cube and 12 of the post. The positive signed volume checked below shows
    // that the mirrored winding was reversed on export.
    EXPECT_EQ(merged->mesh()->triangleCount(), 24u);
    EXPECT_EQ(merged->name(), "out");
    EXPECT_GT(test::signedVolume(*merged->mesh(), merged->initMatrix()), 0.0) << "not inside out";

    support::SupportParam line;
    line.type = support::Line;
    SupportCache* cache = Singleton<SupportCache>::instance();
    // The support type is read from a singleton at save time, not from the model. The old settings
    // are kept here and put back after the save, so that later tests do not run with line
    // supports.
    const support::SupportParam saved = cache->supportParam();
    cache->setSupportParam(line);
    ASSERT_EQ(quiet([&] { return manager.saveMesh(path("line.3mf"), loaded, true, true, nullptr, nullptr); }), 0);
    cache->setSupportParam(saved);
    // Loading appends, so without this the first export's model would still be at index 0 and be
    // checked again.
    back.clear();
    ASSERT_EQ(load(back, hasError, path("line.3mf")), 0) << output;
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(meshModel(back[0])->mesh()->triangleCount(), 12u) << "line supports are never merged";
    // With no supports to merge, the mirroring is not worked into the vertices but is kept as a
    // matrix with a negative determinant.
    EXPECT_LT(back[0]->initMatrix().determinant(), 0.0f) << "the mirroring stays in the placement";
}

TEST_F(ModelManagerGlTest, RepairPutsClosedMeshesIntoTheSharedMesh)
{
    auto model = std::make_shared<MeshModel>(holeySphere());
    // A second pointer to the same mesh. Whoever else holds the mesh must see the repair, so
    // updateMesh has to write into this object instead of giving the model a new one.
    const std::shared_ptr<Mesh> otherHolder = model->mesh();
    ASSERT_TRUE(manager.isMeshError(model));
    // A contour model has no mesh to repair. It stands first in the list to show that repair and
    // update pass over it and still reach the mesh model.
    const ModelPtrs models{std::make_shared<SlcModel>(), model};

    int lastProgress = -1;
    const auto progress = [](int percent, void* user) { *static_cast<int*>(user) = percent; };
    ASSERT_EQ(quiet([&] { return manager.repairMesh(models, progress, &lastProgress); }), 0) << output;
    EXPECT_EQ(lastProgress, 100);
    EXPECT_NE(output.find("End repair Mesh"), std::string::npos);
    EXPECT_TRUE(quiet([&] { return manager.updateMesh(models); }));
    EXPECT_EQ(model->mesh(), otherHolder) << "the same mesh object";
    EXPECT_TRUE(ModelManagerImpl::isClosedAndOriented(*otherHolder)) << "closed, vertices shared";
    EXPECT_EQ(otherHolder->normals.size(), otherHolder->triangleCount());
    EXPECT_EQ(model->errorFlag(), EF_SOUND);

    // The stored state answers: no second check.
    otherHolder->indices.resize(otherHolder->indices.size() - 3);
    // The mesh has just lost a triangle and is open again, yet the answer is still "no error",
    // because it comes from the state stored with the model. Code that edits a mesh directly
    // cannot rely on this call to notice.
    EXPECT_FALSE(manager.isMeshError(model));
    EXPECT_TRUE(manager.updateMesh(models)) << "no entry left";
}

// The repaired mesh is what a save stores next, however recently the model was last moved.
TEST_F(ModelManagerGlTest, PuttingARepairInLeavesTheDocumentUnsaved)
{
    Scene* scene = Singleton<Scene>::instance();
    // Asking for the box after the move brings it up to date, while in the second round it stays
    // outdated. The scene must become dirty in both, so the mark may not depend on the box having
    // to be worked out anew.
    for (const bool boxAsked : {true, false})
    {
        SCOPED_TRACE(boxAsked ? "box asked since the last move" : "box still outdated");
        auto model = std::make_shared<MeshModel>(holeySphere());
        scene->addModel(model);
        model->translate(Vector3(1, 2, 0), true);
        if (boxAsked)
            model->aabb();
        // The move is cleared from the dirty mark here, so that only the repair and its update can
        // set it again.
        scene->setDirty(false);
        ASSERT_EQ(quiet([&] { return manager.repairMesh({model}, nullptr, nullptr); }), 0) << output;
        ASSERT_TRUE(quiet([&] { return manager.updateMesh({model}); }));
        EXPECT_EQ(model->errorFlag(), EF_SOUND);
        EXPECT_TRUE(scene->isDirty());
        scene->removeModel(model);
    }
    scene->setDirty(false);
}

// Laying a repaired model flat must use a face of the repaired mesh, not the plane found
// for the broken one.
TEST_F(ModelManagerGlTest, RepairRenewsTheRestingPlane)
{
    // A cube turned about X so that it stands on an edge, with one face missing.
    auto cube = cwmesh::Simple3DObject::makeCube(10);
    cwmesh::Matrix3 turn;
    turn.fromEulerAnglesXYZ(30.0f * cwmesh::Math::deg2Rad, 0.0f, 0.0f);
    // The vertices themselves are turned, not the model's placement, so the plane has to be found
    // in the mesh's own coordinates.
    for (cwmesh::Vector3& v : cube->vertices)
        v = turn * v;
    cube->indices.resize(cube->indices.size() - 6);
    cube->generateNormal();
    // This normal has length 1 but belongs to no face of the turned cube. Against the turned axes
    // it gives 0.6, about 0.69 and about 0.4, so a plane left over from before the repair fails
    // the check for 1 below.
    cube->setMaxPlane(cwmesh::Vector3(0.6f, 0.8f, 0.0f), 3.0f); // what the broken mesh gave
    auto model = std::make_shared<MeshModel>(cube);
    ASSERT_TRUE(manager.isMeshError(model));

    ASSERT_EQ(quiet([&] { return manager.repairMesh({model}, nullptr, nullptr); }), 0) << output;
    EXPECT_TRUE(quiet([&] { return manager.updateMesh({model}); }));
    const cwmesh::Vector3 n = model->mesh()->maxPlane.normal;
    // The largest cosine between the stored normal and one of the cube's three turned axes, sign
    // ignored. It reaches 1 only when the normal is square to a face.
    float best = 0.0f;
    for (const cwmesh::Vector3& axis : {cwmesh::Vector3::unitX, cwmesh::Vector3::unitY, cwmesh::Vector3::unitZ})
        best = std::max(best, std::fabs(n.dotProduct(turn * axis)));
    EXPECT_NEAR(best, 1.0f, 1e-3f) << "a face of the cube: " << n.x << ' ' << n.y << ' ' << n.z;
    // The turned bottom face points down with z = -cos 30, about -0.87, and passes. The faces
    // across X have z = 0 and do not.
    EXPECT_LT(n.z, -0.5f) << "one of the lower faces";
}

TEST_F(ModelManagerGlTest, AFailedRepairLeavesNoEntry)
{
    auto holey = std::make_shared<MeshModel>(holeySphere());
    auto broken = cwmesh::Simple3DObject::makeCube(10);
    // The index points far past the cube's vertices, so this mesh cannot be repaired at all. The
    // sphere beside it could be, but one failure makes the whole call return 1 and drops the
    // results for both.
    broken->indices[0] = 999;
    auto unusable = std::make_shared<MeshModel>(broken);
    const std::size_t triangles = holey->mesh()->triangleCount();
    const ModelPtrs models{holey, unusable};
    EXPECT_EQ(quiet([&] { return manager.repairMesh(models, nullptr, nullptr); }), 1);
    EXPECT_NE(output.find("Repair Model Fail"), std::string::npos) << output;
    // The return value does not matter here. The call is made to show that no result is waiting to
    // be put into the sphere.
    manager.updateMesh(models);
    EXPECT_EQ(holey->mesh()->triangleCount(), triangles) << "nothing half-applied";
    EXPECT_EQ(unusable->mesh()->indices[0], 999u);
}

TEST_F(ModelManagerGlTest, ReliefPicturesBecomeSoundModels)
{
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(Qt::gray);
    AnaglyphParam plate;
    plate.width = plate.depth = 20;
    plate.reliefHeight = 2;
    plate.baseThickness = 1;
    ModelPtr out;
    bool hasError = true;
    ASSERT_EQ(quiet([&] { return manager.loadAnaglyphImage(out, hasError, pixel, "pic.png", plate, nullptr, nullptr); }),
              0);
    EXPECT_FALSE(hasError);
    auto relief = meshModel(out);
    ASSERT_NE(relief, nullptr);
    EXPECT_EQ(relief->errorFlag(), EF_SOUND);
    EXPECT_FALSE(manager.isMeshError(relief->mesh())) << "closed as promised";
    // The 1 x 1 picture gives two samples along each side and so a single cell: 2 + 3 * 4 = 14
    // triangles in all.
    EXPECT_EQ(relief->mesh()->triangleCount(), 2u * 1 * 1 + 3u * (2 + 2)) << "a 2 x 2 grid";
    EXPECT_EQ(manager.getLastModelFile(), "pic.png");

    for (int shape : {1, 2, 3, 4, 5})
    {
        // The sizes for all five shapes are filled in at once, so one block serves each type. The
        // checks are those the shapes have in common: one normal per triangle and a lowest point
        // at z = 0.
        AnaglyphParam p = plate;
        p.type = shape;
        p.height = 10;
        p.patternThickness = 1;
        p.topDiameter = p.bottomDiameter = 20;
        p.bottomThickness = p.topThickness = 2;
        p.radius = 10;
        p.pixelSize = 1;
        ModelPtr shaped;
        ASSERT_EQ(quiet([&] { return manager.loadAnaglyphImage(shaped, hasError, pixel, "pic.png", p, nullptr, nullptr); }),
                  0)
            << shape;
        const auto& mesh = *meshModel(shaped)->mesh();
        EXPECT_EQ(mesh.normals.size(), mesh.triangleCount()) << shape;
        EXPECT_NEAR(mesh.aabb.min.z, 0.0f, 1e-4f) << shape;
    }

    ModelPtr none;
    EXPECT_EQ(quiet([&] { return manager.loadAnaglyphImage(none, hasError, QImage(), "x.png", plate, nullptr, nullptr); }),
              1);
    // The comparison is exact, so the refusal must print this one line and nothing else.
    EXPECT_EQ(output, "Fail To Make Relief From Image!\n");
    EXPECT_EQ(none, nullptr);
    AnaglyphParam flat = plate;
    flat.width = 0;
    EXPECT_EQ(quiet([&] { return manager.loadAnaglyphImage(none, hasError, pixel, "x.png", flat, nullptr, nullptr); }), 1);
    // The empty picture and the zero width both failed under the name "x.png", so a failed call
    // must leave the last good name in place.
    EXPECT_EQ(manager.getLastModelFile(), "pic.png");
}

// The task thread loads with its own context; the view draws the lists it compiled.
TEST_F(ModelManagerGlTest, LoadedOnAWorkerThreadDrawnOnTheMainOne)
{
    const QString file = writeStl("cube.stl", cwmesh::Simple3DObject::makeCube(2));
    ModelPtrs out;
    // Starts at -1 so that a load that never ran is not taken for the success code 0. The
    // assertions wait until control is back on the main thread.
    int result = -1;
    gltest::runInSharedContext(
        [&]
        {
            bool hasError = false;
            result = quiet([&] { return manager.loadModel(out, hasError, file, nullptr, nullptr); });
        });
    ASSERT_EQ(result, 0);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FALSE(out[0]->isUnrenderable());
    Singleton<Scene>::instance()->addModel(out[0]);
    setUpView(4.0f);
    // The background is black, so any other colour in the middle comes from the model. The corner
    // pixel must stay black, which shows that the view was not simply filled.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    out[0]->render(MRM_NORMAL, out[0]->aabb(), CT_NONE, FLOAT_MIN, 1.0f);
    EXPECT_NE(pixel(32, 32), (test::Rgba{0, 0, 0, 255})) << "the model covers the middle";
    EXPECT_EQ(pixel(2, 2), (test::Rgba{0, 0, 0, 255}));
}

TEST_F(ModelManagerGlTest, ContourFilesRoundTrip)
{
    auto contour = std::make_shared<cwmesh::slc_data_t>();
    contour->layerThickness = 0.5f;
    // The first point is repeated at the end to close the contour. Each of the three layers holds
    // this one square.
    const std::vector<cwmesh::Vector2> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    contour->layers.assign(3, {square});
    ASSERT_EQ(cwmesh::MeshLoader::saveSlcModel(contour, path("ring.part.slc").toStdString(), Matrix4(), nullptr,
                                               nullptr),
              0);
    ModelPtrs out;
    bool hasError = true;
    ASSERT_EQ(load(out, hasError, path("ring.part.slc")), 0) << output;
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FALSE(hasError);
    const auto slc = std::dynamic_pointer_cast<SlcModel>(out[0]);
    ASSERT_NE(slc, nullptr);
    EXPECT_EQ(slc->name(), "ring");
    EXPECT_EQ(manager.getModelType(slc), 1);
    EXPECT_EQ(manager.getModelType(std::make_shared<ScaffoldPlane>()), 0);
    EXPECT_EQ(manager.getModelType(std::make_shared<ScaffoldSupport>()), 0);
    Singleton<Scene>::instance()->addModel(slc);
    EXPECT_EQ(manager.getSlcModel(true), ModelPtrs{slc});

    ASSERT_EQ(manager.saveSlc(path("copy.slc"), slc, nullptr, nullptr), 0);
    ModelPtrs again;
    ASSERT_EQ(load(again, hasError, path("copy.slc")), 0);
    EXPECT_EQ(std::static_pointer_cast<SlcModel>(again[0])->data()->data()->layers.size(), 3u);
    // Leaves an ordinary file named "file", so that "file/x.slc" below names a path inside
    // something that is not a folder and cannot be opened.
    QFile(path("file")).open(QIODevice::WriteOnly);
    EXPECT_EQ(quiet([&] { return manager.saveSlc(path("file/x.slc"), slc, nullptr, nullptr); }), -1)
        << "the writer's code, for a folder that is a file";
}

// The 3MF reader's own check sets the state of each model and the load's error flag.
TEST_F(ModelManagerGlTest, Faulty3mfMeshesAreReported)
{
    // An open cube and a closed one go into the same file, 30 apart. One faulty model is enough to
    // set the load's flag, but the state must be stored per model, so the second stays sound.
    auto open = cwmesh::Simple3DObject::makeCube(10);
    open->indices.resize(open->indices.size() - 6);
    Matrix4 apart;
    apart.setTrans(Vector3(30, 0, 0));
    ASSERT_EQ(quiet([&] {
                  return manager.saveMesh(path("mixed.3mf"), {{open, Matrix4()}, {cwmesh::Simple3DObject::makeCube(10), apart}},
                                          true, nullptr, nullptr);
              }),
              0);
    ModelPtrs out;
    bool hasError = false;
    ASSERT_EQ(load(out, hasError, path("mixed.3mf")), 0) << output;
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(hasError);
    EXPECT_EQ(meshModel(out[0])->errorFlag(), EF_FAULTY);
    EXPECT_EQ(meshModel(out[1])->errorFlag(), EF_SOUND);
    EXPECT_EQ(meshModel(out[1])->name(), "mixed");
}

// Running out of memory part way: code 2, and neither the models nor the map keep anything.
TEST_F(ModelManagerGlTest, OutOfMemoryInRepairOrSave)
{
    auto holey = std::make_shared<MeshModel>(holeySphere());
    const std::vector<std::uint32_t> before = holey->mesh()->indices;
    // The exception is thrown from the progress callback, which puts it in the middle of the
    // repair. The manager has to catch it, print its closing line all the same and turn it into
    // code 2.
    const auto exhausted = [](int percent, void*)
    {
        if (percent >= 20)
            throw std::bad_alloc();
    };
    EXPECT_EQ(quiet([&] { return manager.repairMesh({holey}, exhausted, nullptr); }), 2);
    EXPECT_NE(output.find("Bad Alloc: "), std::string::npos) << output;
    EXPECT_NE(output.find("End repair Mesh"), std::string::npos);
    manager.updateMesh({holey});
    EXPECT_EQ(holey->mesh()->indices, before);

    // Throws on the first report, whatever the percentage. A runtime error is given code 3, apart
    // from the 2 for lack of memory.
    const auto failing = [](int, void*) { throw std::runtime_error("disk gone"); };
    EXPECT_EQ(quiet([&] { return manager.saveMesh(path("a.stl"), {holey}, false, false, failing, nullptr); }), 3);
    EXPECT_EQ(output, "Runtime Error: disk gone\n");
}

} // namespace

namespace
{

// The steps of the command-line repair tool: read without normals, repair without them.
std::shared_ptr<Mesh> repairedAsTheToolDoes(const std::string& file)
{
    auto mesh = std::make_shared<Mesh>();
    cwmesh::STLParser reader;
    reader.setMakeNormals(false);
    if (reader.loadMesh(*mesh, file, nullptr) != 0)
        return nullptr;
    cwrepair::_s_mesh_data data;
    for (const Vector3& p : mesh->vertices)
        data.vertices.insert(data.vertices.end(), {p.x, p.y, p.z});
    data.indices = mesh->indices;
    {
        // The data is moved into the repair object, and the same variable then receives the result
        // from repairAuto. The block ends the repair object's life before the output mesh is
        // built.
        cwrepair::RepairModel repair(std::move(data));
        repair.setWriteNormals(false);
        if (repair.repairAuto(data, nullptr, nullptr) != 0)
            return nullptr;
    }
    auto out = std::make_shared<Mesh>();
    // Coordinates lie in one flat list, three to a vertex, so the step is 3, and the i + 2 test
    // keeps the last read inside the list.
    for (std::size_t i = 0; i + 2 < data.vertices.size(); i += 3)
        out->vertices.emplace_back(data.vertices[i], data.vertices[i + 1], data.vertices[i + 2]);
    out->indices = data.indices;
    return out;
}

// The triangles by their corners, in order: two meshes alike whatever their vertex numbering.
std::vector<std::array<Vector3, 3>> corners(const Mesh& mesh)
{
    std::vector<std::array<Vector3, 3>> out;
    for (std::size_t t = 0; t < mesh.triangleCount(); ++t)
    {
        std::array<Vector3, 3> c;
        mesh.getTriangle(t, c[0], c[1], c[2]);
        out.push_back(c);
    }
    return out;
}

} // namespace

// A broken-mesh sample shipped with the system: the document's repair gives the tool's mesh,
// keeps every sound shell as it was, turns every closed shell outward by its nesting and
// keeps what the parted shells enclose; the check after it judges the result sound.
TEST_F(ModelManagerGlTest, RepairOfTheMotorSampleMatchesTheToolAndKeepsItsSoundShells)
{
    const QString motor = QStringLiteral("/usr/share/opencascade/data/stl/motor.stl");
    ASSERT_TRUE(QFile::exists(motor)) << "the package list installs the broken-mesh samples";
    ModelPtrs loaded;
    bool faulty = false;
    ASSERT_EQ(quiet([&] { return manager.loadModel(loaded, faulty, motor, nullptr, nullptr); }), 0);
    ASSERT_TRUE(faulty);
    const auto model = std::dynamic_pointer_cast<MeshModel>(loaded.front());
    const auto checked = [](const Mesh& mesh) {
        shellcheck::Mesh out;
        for (const Vector3& p : mesh.vertices)
            out.vertices.insert(out.vertices.end(), {p.x, p.y, p.z});
        out.indices = mesh.indices;
        return out;
    };
    // This copy has to be taken before the repair, because updateMesh writes into the model's own
    // mesh and the broken state would be lost.
    const shellcheck::Mesh in = checked(*model->mesh());
    ASSERT_EQ(quiet([&] { return manager.repairMesh(loaded, nullptr, nullptr); }), 0) << output;
    ASSERT_TRUE(quiet([&] { return manager.updateMesh(loaded); }));

    const auto tool = repairedAsTheToolDoes(motor.toStdString());
    ASSERT_TRUE(tool);
    EXPECT_EQ(corners(*model->mesh()), corners(*tool)) << "one library, the same steps";
    const shellcheck::Mesh out = checked(*model->mesh());
    const auto before = shellcheck::shellsOf(in);
    const auto after = shellcheck::shellsOf(out);
    const std::string shells = "\nbefore:\n" + shellcheck::describe(before) + "after:\n" + shellcheck::describe(after);
    // The helper's answer is text, so comparing it with an empty string prints whatever it reports
    // when the check fails, followed by the shell lists from before and after.
    EXPECT_EQ(shellcheck::soundShellsLost(before, after), "") << shells;
    EXPECT_EQ(shellcheck::closedShellsFacingWrong(after), "") << shells;
    // Parted shells are compared by the volume they enclose, which may change by one percent of
    // its value before the repair.
    for (const shellcheck::Parted& p : shellcheck::partedVolumes(in, out, 5e-3))
        EXPECT_NEAR(p.after, p.before, 0.01 * std::fabs(p.before)) << p.faces << " faces" << shells;
    for (const shellcheck::Shell& s : after)
        EXPECT_TRUE(s.sound()) << shells;
    // The tool's file read back is judged as the document's own mesh is.
    const std::string written = path("tool.stl").toStdString();
    // STL stores separate corners for each triangle, so sharing is lost in the file. The mesh read
    // back can pass the edge check only if the reader joins equal corners again.
    ASSERT_EQ(cwmesh::MeshLoader::saveMesh(written, {{tool, Matrix4()}}, true, nullptr, nullptr), 0);
    const auto reloaded = cwmesh::MeshLoader::loadMesh(written, nullptr, nullptr);
    ASSERT_TRUE(reloaded);
    EXPECT_FALSE(manager.isMeshError(reloaded));
    EXPECT_EQ(model->errorFlag(), EF_SOUND);
}

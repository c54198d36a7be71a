// Automatic supports through the editor: the models described to the engine, its
// structures turned into supports of the document, the answers and failures of a run, and
// the recording of its result.
#include "QualityMeshes.h"

#include "Command.h"
#include "CommandManager.h"
#include "CommandStack.h"
#include "EditManagerImpl.h"
#include "EditTestSupport.h"
#include "SupportEditTestSupport.h"
#include "GraphTestSupport.h"
#include "MeshModel.h"
#include "RenderSlcData.h"
#include "Scene.h"
#include "SceneManagerImpl.h"
#include "Singleton.h"
#include "SlcModel.h"
#include "Support.h"
#include "SupportCache.h"
#include "SupportGenerator.h"
#include "SupportGeneratorImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

using namespace graph;
using graph::test::commands;
using graph::test::forEachNode;
using graph::test::makeSupport;
using graph::test::scene;
using graph::test::supportCache;
using graph::test::withoutLists;

namespace
{

// The returned pointer is the same object the scene holds, so tests can compare owners, boxes and
// supports with it directly.
std::shared_ptr<MeshModel> meshModel(std::shared_ptr<cwmesh::Mesh> mesh)
{
    auto model = std::make_shared<MeshModel>(withoutLists(mesh));
    scene()->addModel(model);
    return model;
}

// A 10 x 10 x 2 mm slab hanging with its underside at z0 over the plate, from x0 on.
std::shared_ptr<MeshModel> slab(float x0, float z0 = 10.0f)
{
    quality::MeshBuilder b;
    b.box(x0, 0, z0, x0 + 10, 10, z0 + 2);
    return meshModel(b.mesh());
}

// The same slab as a stack of 0.2 mm contour layers.
std::shared_ptr<SlcModel> contourSlab(float x0, float z0 = 10.0f)
{
    auto model = std::make_shared<SlcModel>();
    // Ten entries at 0.2 mm give the 2 mm thickness of the mesh slab.
    model->setData(std::make_shared<RenderSlcData>(contourModel(z0, 0.2f, std::vector<float>(10, 10.0f))));
    model->translate({x0, 0, 0}, false);
    scene()->addModel(model);
    return model;
}

// Stands in for any recorded step: done and then undone, it gives the history a redo entry without
// touching the document.
class Noop : public Command
{
public:
    void start() override {}
    void cancel() override {}
};

// The models the roots were made for, one entry per root.
ModelPtrs ownersOf(const SupportPtrs& roots)
{
    // Order and repeats are kept, so entry i belongs to roots[i] and a test can read the grouping
    // of the roots by model from this list.
    ModelPtrs owners;
    for (const auto& root : roots)
        owners.push_back(root->getParentModel());
    return owners;
}

// Looks at the branches as well as the roots. A support's points run from the top down, so its
// first point is its highest. With no points at all the result is the lowest float, which fails a
// comparison with a real height.
float highestTop(const SupportPtrs& roots)
{
    float z = -std::numeric_limits<float>::max();
    forEachNode(roots,
                [&](const Support& s, const Support&)
                {
                    if (!s.points().empty())
                        z = std::max(z, s.points().front().z);
                });
    return z;
}

// Runs the editor in support editing on the document that the base fixture empties. Tests put
// models on the level first, then call generate(), which returns the code and leaves the printed
// text in output. Nothing reaches the models until a test calls addSupport().
class SupportGenerationTest : public graph::test::SupportDocumentTest
{
protected:
    void SetUp() override
    {
        reset();
        // This has to follow reset(), which goes back to model editing, a mode in which a run is
        // answered with 1.
        scene()->setRenderMode(RM_SUPPORT_EDIT, true);
    }

    // Wraps the editor's list form and keeps what it prints. GoogleTest allows one stdout capture
    // at a time, so this must not be called while a test has its own capture open.
    std::int32_t generate(SupportPtrs& out, const ModelPtrs& models,
                          const support::SupportParam& param = support::SupportParam(),
                          cwmesh::ProgressCallback cb = nullptr, void* user = nullptr)
    {
        // Supports made without an OpenGL context say so for each display part.
        testing::internal::CaptureStdout();
        const std::int32_t code = editor.generateSupport(out, models, param, cb, user);
        output = testing::internal::GetCapturedStdout();
        return code;
    }

    EditManagerImpl editor;
    // Text printed by the latest generate() call; each call replaces it.
    std::string output;
};

} // namespace

// Checks the description handed to the engine: which models go in which list, in what order, at
// what height and with what overall box.
TEST_F(SupportGenerationTest, TheEngineSeesMeshModelsFirstAndLiftedOnlyWhenAsked)
{
    const auto contour = contourSlab(40);
    const auto mesh = slab(0, 0.0f);
    const auto raised = slab(20, 0.0f);
    raised->translate({0, 0, 2}, false);
    const auto empty = meshModel(std::make_shared<cwmesh::Mesh>());
    struct Row
    {
        float liftZ;
        float meshZ;   // the lowest point the engine sees of the slab on the plate
        float raisedZ; // and of the one standing at z 2
    };
    // A lift of 0.001 must act like none: the checks allow 1e-5, so even that small move would
    // show. A lift of 5 brings both slabs to z 5, the raised one from 2 to 5 and not to 7, because
    // the lift is a target height and not a distance.
    for (const Row& row : {Row{0.0f, 0, 2}, Row{0.001f, 0, 2}, Row{5.0f, 5, 5}})
    {
        SCOPED_TRACE(row.liftZ);
        // Filled anew for each row because the conversion reorders the list it is given.
        ModelPtrs models{contour, mesh, raised, empty};
        support::ModelInfo info;
        EditManagerImpl::convertModelToModelInfo(models, info, row.liftZ);
        // Mesh models move to the front and contour models behind them, while the mesh models keep
        // their order among themselves. The caller's list then matches the engine's order, which
        // later ties structures back to their models.
        EXPECT_EQ(models, (ModelPtrs{mesh, raised, empty, contour}));
        ASSERT_EQ(info.models.size(), 3u);
        ASSERT_EQ(info.slcModels.size(), 1u);
        EXPECT_EQ(info.models[0].mesh, mesh->mesh());
        EXPECT_EQ(info.slcModels[0].slc, contour->data()->data());
        EXPECT_NEAR(info.models[0].aabb.min.z, row.meshZ, 1e-5f);
        // The slab's own vertices start at z 0, so the height in the matrix equals the lowest
        // point of the box. Translation sits in the fourth column.
        EXPECT_NEAR(info.models[0].matrix[2][3], row.meshZ, 1e-5f);
        EXPECT_NEAR(info.models[1].aabb.min.z, row.raisedZ, 1e-5f);
        EXPECT_NEAR(info.models[1].matrix[2][3], row.raisedZ, 1e-5f);
        // A model without geometry stays where it is and adds nothing to the box.
        EXPECT_EQ(info.models[2].matrix[2][3], 0.0f);
        // The contour slab starts at z 10 and ends at x 50, so it sets the far side of the box
        // while the mesh slab sets the bottom: 0, 0 and 5 for the three rows.
        EXPECT_NEAR(info.aabb.min.z, std::min(row.meshZ, 10.0f), 1e-5f);
        EXPECT_NEAR(info.aabb.max.x, 50.0f, 1e-5f);
    }
    std::vector<std::pair<std::shared_ptr<cwmesh::Mesh>, cwmesh::Matrix4>> instances;
    EditManagerImpl::convertModelToMeshInfo({mesh, raised}, instances);
    ASSERT_EQ(instances.size(), 2u);
    EXPECT_EQ(instances[1].first, raised->mesh());
    // Still 2 after the row with a lift of 5: the conversion lifted the description and left the
    // model where it was.
    EXPECT_NEAR(instances[1].second[2][3], 2.0f, 1e-5f);
}

TEST_F(SupportGenerationTest, AStructureTreeBecomesOneRootOfTheModel)
{
    const auto model = slab(0);
    // The x coordinate marks each node, so the checks below can tell which structure a support
    // came from.
    const auto node = [](float x)
    {
        auto s = std::make_shared<support::SupportStructure>();
        s->points = {{x, 0, 10}, {x, 0, 5}};
        return s;
    };
    // The tree under test is 0 with branches 1 and 2, and 3 below 1, so it has both siblings and a
    // second level.
    const auto root = node(0), left = node(1), right = node(2), deep = node(3);
    root->children = {left, right};
    left->children = {deep};
    support::SupportParam param;
    param.postDiameter = 2.5f;
    param.ballDiameter = 0.9f;
    SupportPtrs out{makeSupport()};
    // The one inner list of structures goes with the one model of the list. Only top structures
    // are listed; branches are reached through children.
    EditManagerImpl::convertSupport(out, support::SupportLists{{root}}, ModelPtrs{model}, param);
    ASSERT_EQ(out.size(), 2u) << "appended to what was there";
    const auto& tree = out[1];
    EXPECT_FALSE(tree->getParentSupport());
    ASSERT_EQ(tree->children().size(), 2u);
    EXPECT_EQ(tree->children()[0]->points().front().x, 1.0f);
    EXPECT_EQ(tree->children()[1]->points().front().x, 2.0f);
    ASSERT_EQ(tree->children()[0]->children().size(), 1u);
    int nodes = 0;
    // The walk compares each child's parent with the very node it hangs from, and the count of 4
    // shows that no branch was lost or made twice.
    forEachNode({tree},
                [&](const Support& s, const Support&)
                {
                    ++nodes;
                    EXPECT_EQ(s.getParentModel(), model);
                    EXPECT_EQ(s.param().postDiameter, 2.5f);
                    // A diameter of 0.9 was set but hasBallDiameter was not, so the support
                    // records -1 instead of the unused value.
                    EXPECT_EQ(s.param().ballDiameter, -1.0f) << "no ball unless asked for";
                    for (const auto& child : s.children())
                        EXPECT_EQ(child->getParentSupport().get(), &s);
                });
    EXPECT_EQ(nodes, 4);
}

TEST_F(SupportGenerationTest, RootsOfTheKeptModelsInTheEnginesOrder)
{
    const auto a = slab(0), b = slab(20), c = slab(40);
    std::vector<int> percents;
    SupportPtrs out;
    // The request names C before A and leaves out B, so the result can show that the level's order
    // counts and that B gets nothing.
    ASSERT_EQ(generate(
                  out, ModelPtrs{c, a}, support::SupportParam(),
                  [](int percent, void* user) { static_cast<std::vector<int>*>(user)->push_back(percent); },
                  &percents),
              0);
    const ModelPtrs owners = ownersOf(out);
    // The first root of C splits the list in two. Everything before it must belong to A and
    // everything from it on to C, so a root of B or a mixed order fails one of the two checks
    // below.
    const auto firstC = std::find(owners.begin(), owners.end(), c);
    ASSERT_NE(firstC, owners.begin()) << "A's roots come first";
    ASSERT_NE(firstC, owners.end());
    EXPECT_TRUE(std::all_of(owners.begin(), firstC, [&](const ModelPtr& m) { return m == a; }));
    EXPECT_TRUE(std::all_of(firstC, owners.end(), [&](const ModelPtr& m) { return m == c; }));
    ASSERT_FALSE(percents.empty());
    // Equal values in a row are accepted; only a step backwards fails.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 100);
    EXPECT_TRUE(b->supports().empty() && a->supports().empty()) << "nothing changes before it is added";

    // A contour model standing first on the level counts after the mesh models.
    scene()->clearModel();
    const auto contour = contourSlab(20);
    const auto mesh = slab(0);
    // The list still holds the roots of the first run. A run replaces the content instead of
    // adding to it, so the owners read below come from this run alone.
    ASSERT_EQ(generate(out, ModelPtrs{contour, mesh}), 0);
    const ModelPtrs both = ownersOf(out);
    const auto firstContour = std::find(both.begin(), both.end(), contour);
    // Since the contour model is first both on the level and in the request, a different owner at
    // the front proves that mesh models are moved ahead.
    ASSERT_NE(firstContour, both.begin());
    ASSERT_NE(firstContour, both.end());
    EXPECT_TRUE(std::all_of(firstContour, both.end(), [&](const ModelPtr& m) { return m == contour; }));

    // The single-model form asks for that model alone.
    testing::internal::CaptureStdout();
    // Called directly, as generate() covers only the list form; hence the capture around it.
    const std::int32_t single =
        editor.generateSupport(out, ModelPtr(contour), support::SupportParam(), nullptr, nullptr);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(single, 0);
    EXPECT_FALSE(out.empty());
    // Compares with a list of the same length filled with the contour model, so one root of the
    // mesh slab is enough to fail. The check for an empty list above keeps this from passing with
    // nothing to compare.
    EXPECT_EQ(ownersOf(out), ModelPtrs(out.size(), contour));
}

TEST_F(SupportGenerationTest, ARequestForNoModelOfTheLevelStoresTheSettings)
{
    slab(0);
    // This cube is not added to the scene, so the request names a model yet matches none of the
    // level. That counts as success with an empty result, unlike an empty request, which is
    // answered with 1 and stores nothing.
    const auto elsewhere = std::make_shared<MeshModel>(withoutLists(cwmesh::Simple3DObject::makeCube(5)));
    support::SupportParam param;
    param.postDiameter = 2.7f;
    // Starts with one support so that the empty list afterwards shows the run cleared it.
    SupportPtrs out{makeSupport()};
    EXPECT_EQ(generate(out, {elsewhere}, param), 0);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(supportCache()->workingSupportParam().postDiameter, 2.7f);
}

// Every failure: its code, its one line, no output, the settings and the histories as they were.
TEST_F(SupportGenerationTest, FailuresAnswerWithTheirCodeAndChangeNothing)
{
    const auto model = slab(0);
    support::SupportParam refused;
    // The hooks below let values up to 20 pass and throw on the first greater one, so the run has
    // already begun when it breaks off.
    refused.postDiameter = 0.0f;
    using Hook = support::SupportGeneratorImpl::FailureHook;
    struct Row
    {
        const char* name;
        Hook hook;
        ModelPtrs models;
        support::SupportParam param;
        RenderMode mode;
        std::int32_t code;
        std::string line;
    };
    // Code 4 means refused settings, 2 a failed allocation and 3 another standard exception. Code
    // 1 covers the wrong mode, an empty request and a thrown value that is no standard exception,
    // and only the last of these prints a line.
    const Row rows[] = {
        {"model editing", nullptr, {model}, {}, RM_MODEL_EDIT, 1, ""},
        {"no model asked for", nullptr, {}, {}, RM_SUPPORT_EDIT, 1, ""},
        {"settings refused", nullptr, {model}, refused, RM_SUPPORT_EDIT, 4, ""},
        {"out of memory",
         [](int p)
         {
             // The expected line contains what() of std::bad_alloc, whose wording is up to the
             // standard library, so this row depends on the library in use.
             if (p > 20)
                 throw std::bad_alloc();
         },
         {model},
         {},
         RM_SUPPORT_EDIT,
         2,
         "Bad Alloc: std::bad_alloc\n"},
        {"runtime error",
         [](int p)
         {
             if (p > 20)
                 throw std::runtime_error("stage");
         },
         {model},
         {},
         RM_SUPPORT_EDIT,
         3,
         "Runtime Error: stage\n"},
        {"other standard exception",
         [](int p)
         {
             // A logic_error is no runtime_error, so it reaches the handling for standard
             // exceptions in general: the code is again 3, but the line reads differently.
             if (p > 20)
                 throw std::logic_error("logic");
         },
         {model},
         {},
         RM_SUPPORT_EDIT,
         3,
         "Unknown Error: logic\n"},
        {"anything else",
         [](int p)
         {
             // An int does not derive from std::exception, so only a handler for everything can
             // stop it, and there is no text to print.
             if (p > 20)
                 throw 7;
         },
         {model},
         {},
         RM_SUPPORT_EDIT,
         1,
         "Unknown Error!\n"},
    };
    // A recognisable value placed in the cache before each row; a failed run that stored its own
    // settings would overwrite it.
    support::SupportParam marker;
    marker.postDiameter = 1.25f;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Mode, marker and hook are all set again for each row, since the first row leaves model
        // editing behind and each hook stays until it is replaced.
        scene()->setRenderMode(row.mode, true);
        supportCache()->setWorkingSupportParam(marker);
        support::SupportGeneratorImpl::setFailureHook(row.hook);
        // One support is put in beforehand, so the check for an empty list proves that a failure
        // clears it.
        SupportPtrs out{makeSupport()};
        EXPECT_EQ(generate(out, row.models, row.param), row.code);
        EXPECT_EQ(output, row.line);
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(supportCache()->workingSupportParam().postDiameter, 1.25f);
        EXPECT_TRUE(model->supports().empty());
        EXPECT_FALSE(commands()->canUndo());
    }
    // After a failure midway the next run is whole.
    support::SupportGeneratorImpl::setFailureHook(nullptr);
    // The hook has to be gone before this run. Its success shows that stages broken off by the
    // exceptions left nothing behind that blocks later work.
    SupportPtrs out;
    EXPECT_EQ(generate(out, {model}), 0);
    EXPECT_FALSE(out.empty());
}

TEST_F(SupportGenerationTest, AddingRecordsOneStepAndAnEmptyListNothing)
{
    const auto model = slab(0);
    SupportPtrs out;
    ASSERT_EQ(generate(out, {model}), 0);
    ASSERT_FALSE(out.empty());
    // Do and undo leave one entry on the redo side, which serves as a probe: recording a new
    // command drops it, and a call that records nothing keeps it.
    commands()->callCommand(new Noop, true);
    commands()->undo();
    EXPECT_FALSE(editor.addSupport(SupportPtrs()));
    EXPECT_TRUE(commands()->canRedo()) << "the redo list stays";
    EXPECT_TRUE(editor.addSupport(out));
    EXPECT_EQ(model->supports(), out);
    EXPECT_FALSE(commands()->canRedo());
    ASSERT_TRUE(commands()->undo());
    EXPECT_TRUE(model->supports().empty());
    ASSERT_TRUE(commands()->redo());
    // The lists compare pointers, so redo has to bring back the same support objects and not equal
    // copies.
    EXPECT_EQ(model->supports(), out);
}

// Pillars are made for models raised to the lift height, and adding them raises the models
// to match; trees are made, and stay, where the models stand.
TEST_F(SupportGenerationTest, OnlyPillarsRaiseTheModels)
{
    struct Row
    {
        support::SupportType type;
        float lift;
        float modelZ;
    };
    // Only the first row moves anything. A pillar lift of 0.001 counts as none, and the checks at
    // 1e-4 would notice it; trees and lines ignore even a lift of 5.
    for (const Row& row : {Row{support::Pillar, 5.0f, 5.0f}, Row{support::Pillar, 0.001f, 0.0f},
                           Row{support::Tree, 5.0f, 0.0f}, Row{support::Line, 5.0f, 0.0f}})
    {
        SCOPED_TRACE(std::to_string(row.type) + " lifted " + std::to_string(row.lift));
        // Each row needs a fresh level and history, because the row before leaves its models in
        // place and an undone step to redo.
        scene()->clearModel();
        commands()->clearAllCommand();
        const auto model = meshModel(quality::tShape());
        // Not part of the request, so its height shows whether adding supports raises only the
        // supported model or the whole level.
        const auto neighbour = slab(50, 0.0f);
        support::SupportParam param;
        param.type = row.type;
        param.liftHeight = row.lift;
        SupportPtrs out;
        ASSERT_EQ(generate(out, {model}, param), 0);
        ASSERT_FALSE(out.empty());
        // The bar's underside lies at z 20 where the model stands.
        EXPECT_NEAR(highestTop(out), 20.0f + row.modelZ, 0.5f);
        ASSERT_TRUE(editor.addSupport(out));
        EXPECT_NEAR(model->aabb().min.z, row.modelZ, 1e-4f);
        EXPECT_NEAR(neighbour->aabb().min.z, row.modelZ, 1e-4f) << "the whole level is raised";
        // One undo must take the supports off and lower the models again, so both changes belong
        // to a single step.
        ASSERT_TRUE(commands()->undo());
        EXPECT_NEAR(model->aabb().min.z, 0.0f, 1e-4f);
        EXPECT_TRUE(model->supports().empty());
    }
}

// Whatever the models or the settings, a run through the editor ends with 0 or 4, and what
// it makes is finite and on or above the plate.
TEST_F(SupportGenerationTest, BadInput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        std::string name;
        // A function and not a ready list, because making the models also adds them to the scene,
        // which has to happen after the level was cleared for the row.
        std::function<ModelPtrs()> models; // the models asked for, put on the level
        support::SupportParam param;
        int expectSupports; // 1 some, -1 none, 0 either
    };
    const auto withNeighbour = [](std::shared_ptr<cwmesh::Mesh> mesh) {
        return [mesh] { return ModelPtrs{meshModel(mesh), slab(30)}; };
    };
    const auto holed = []
    {
        quality::MeshBuilder b;
        b.box(0, 0, 10, 10, 10, 12);
        // Drops the last three indices, which is one triangle, so the box is no longer closed.
        b.indices.resize(b.indices.size() - 3);
        return b.mesh();
    };
    const auto finned = []
    {
        quality::MeshBuilder b;
        b.box(0, 0, 10, 10, 10, 12);
        // An edge of a closed box borders two triangles; this one adds a third.
        b.triangle(b.vertices[0], b.vertices[1], {5, 5, 5});
        return b.mesh();
    };
    const auto sunk = [](float dz)
    {
        return [dz]
        {
            auto model = meshModel(quality::tShape());
            // The bar's underside lies at z 20 as built. Moved by -10 it hangs at z 10 and still
            // needs supports; moved by -30 it ends up at -10, where none can be made.
            model->translate({0, 0, dz}, false);
            return ModelPtrs{model};
        };
    };
    std::vector<Row> rows = {
        {"empty description", [] { return ModelPtrs{std::make_shared<graph::test::BoxModel>()}; }, {}, -1},
        {"empty mesh beside a good one", withNeighbour(std::make_shared<cwmesh::Mesh>()), {}, 1},
        {"box with a face missing", [&] { return ModelPtrs{meshModel(holed())}; }, {}, 0},
        {"three faces on one edge", [&] { return ModelPtrs{meshModel(finned())}; }, {}, 0},
        {"wholly below the plate", sunk(-30.0f), {}, -1},
        {"partly below the plate", sunk(-10.0f), {}, 1},
    };
    using Change = void (*)(support::SupportParam&, float);
    // Each entry writes one value into one setting. The whole-number settings turn NaN into -1,
    // since converting NaN to int is undefined, while 2e9 still fits a 32-bit int.
    const std::pair<const char*, Change> fields[] = {
        {"layer height", [](support::SupportParam& p, float v) { p.layerHeight = v; }},
        {"overhang angle", [](support::SupportParam& p, float v) { p.overhangAngle = v; }},
        {"station space", [](support::SupportParam& p, float v) { p.stationSpace = v; }},
        {"post diameter", [](support::SupportParam& p, float v) { p.postDiameter = v; }},
        {"tip diameter", [](support::SupportParam& p, float v) { p.tipDiameter = v; }},
        {"base diameter", [](support::SupportParam& p, float v) { p.baseDiameter = v; }},
        {"ball diameter",
         [](support::SupportParam& p, float v)
         {
             // Without the flag the diameter is not used, and the row would test nothing.
             p.hasBallDiameter = true;
             p.ballDiameter = v;
         }},
        {"base z offset", [](support::SupportParam& p, float v) { p.baseZOffset = v; }},
        {"lift height",
         [](support::SupportParam& p, float v)
         {
             // Only pillars use the lift height, so the type has to change along with it.
             p.type = support::Pillar;
             p.liftHeight = v;
         }},
        {"segments", [](support::SupportParam& p, float v) { p.segments = std::isnan(v) ? -1 : int(v); }},
        {"tip layers", [](support::SupportParam& p, float v) { p.tipLayers = std::isnan(v) ? -1 : int(v); }},
        {"base layers",
         [](support::SupportParam& p, float v) { p.baseLayers = std::isnan(v) ? -1 : int(v); }},
    };
    // Twelve settings with four values each add 48 rows to the six above. They expect 0, meaning
    // either outcome, because a value may be usable for one setting and refused for another.
    for (const auto& field : fields)
        for (const float value : {0.0f, -1.0f, nan, 2e9f})
        {
            support::SupportParam param;
            field.second(param, value);
            rows.push_back({std::string(field.first) + " " + std::to_string(value),
                            [] { return ModelPtrs{slab(0)}; }, param, 0});
        }
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        scene()->clearModel();
        // Runs after the level was cleared, since the call puts the row's models on it.
        const ModelPtrs models = row.models();
        SupportPtrs out;
        const std::int32_t code = generate(out, models, row.param);
        EXPECT_TRUE(code == 0 || code == 4) << code;
        if (row.expectSupports != 0)
        {
            EXPECT_EQ(out.empty(), row.expectSupports < 0);
        }
        forEachNode(out,
                    [](const Support& s, const Support&)
                    {
                        for (const cwmesh::Vector3& p : s.points())
                        {
                            // A failed ASSERT leaves only this lambda, so the walk goes on with
                            // the next support.
                            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
                            EXPECT_GE(p.z, 0.0f);
                        }
                        for (const auto& part : s.renderMeshes())
                        {
                            ASSERT_TRUE(part.mesh.mesh());
                            EXPECT_FALSE(part.mesh.mesh()->vertices.empty());
                        }
                    });
    }
}

// The engine's caches live as long as one stay in support editing: the next stay builds
// its display shapes anew.
TEST_F(SupportGenerationTest, LeavingSupportEditingReleasesTheEnginesCaches)
{
    SceneManagerImpl manager;
    const auto model = slab(0);
    // Gives the mesh of the first display part of a new run, or null when there is none. Parts
    // share their meshes through the engine's cache, so the same pointer from two runs means the
    // cache was kept.
    const auto firstShape = [&] {
        SupportPtrs out;
        EXPECT_EQ(generate(out, {model}), 0);
        return out.empty() || out[0]->renderMeshes().empty() ? nullptr : out[0]->renderMeshes()[0].mesh.mesh();
    };
    // Holding this pointer keeps the old mesh alive, so a newly built one cannot land on the same
    // address and the last comparison is reliable.
    const auto shape = firstShape();
    ASSERT_TRUE(shape);
    EXPECT_EQ(firstShape(), shape) << "kept within the stay";
    // The capture covers just the two mode changes and closes before the next run, which opens its
    // own.
    testing::internal::CaptureStdout();
    manager.setRenderMode(RM_MODEL_EDIT, true);
    manager.setRenderMode(RM_SUPPORT_EDIT, true);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(firstShape(), shape);
}

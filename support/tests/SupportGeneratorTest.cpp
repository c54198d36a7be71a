// The generator: dispatch, the tree pipeline end to end, the filters by model, planned
// trees turned into supports, refusals and failures.
#include "QualityMeshes.h"
#include "SlicerTestSupport.h"
#include "TreePlanTestSupport.h"

#include "ModelSliceData.h"
#include "PathNode.h"
#include "Singleton.h"
#include "SupportGenerator.h"
#include "SupportGeneratorImpl.h"
#include "SupportMesh.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>

using support::SupportGenerator;
using support::SupportGeneratorImpl;
using support::SupportLists;
using support::SupportParam;
using support::SupportStructure;

namespace
{

// A 10 x 10 mm slab hanging 10 mm over the plate, from x0 on.
std::shared_ptr<cwmesh::Mesh> slab(float x0)
{
    // The slab is 2 mm thick. Placed at 0, 30 and 60, slabs are 20 mm apart, so the x of a support
    // tells which of them it belongs to.
    return treeplan::box(x0, 0, 10, x0 + 10, 10, 12);
}

// Calls fn on each support, a parent before its children, list by list. The walk is a
// std::function because a lambda has no name of its own to call itself by.
void visit(const SupportLists& lists, const std::function<void(const SupportStructure&)>& fn)
{
    std::function<void(const SupportStructure&)> walk = [&](const SupportStructure& s) {
        fn(s);
        for (const auto& child : s.children)
            walk(*child);
    };
    for (const auto& list : lists)
        for (const auto& root : list)
            walk(*root);
}

// Everything a run decided, in order: points, flags, parts and the tree shape.
std::string digest(const SupportLists& lists)
{
    // Children are written inside the parentheses of their parent, so a branch that moves to
    // another parent changes the text even if its points stay. Numbers have the stream's default
    // six significant digits; smaller differences do not show.
    std::ostringstream out;
    std::function<void(const SupportStructure&)> walk = [&](const SupportStructure& s) {
        out << '(' << int(s.topContact) << int(s.bottomContact);
        for (const cwmesh::Vector3& p : s.points)
            out << ' ' << p.x << ',' << p.y << ',' << p.z;
        for (const auto& part : s.meshes)
        {
            out << " [" << part.first->name;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c)
                    out << ' ' << part.second[r][c];
            out << ']';
        }
        for (const auto& child : s.children)
            walk(*child);
        out << ')';
    };
    for (const auto& list : lists)
    {
        // Braces mark off each list, so a root that lands in another model's list changes the
        // digest, and an empty list still counts as {}.
        out << '{';
        for (const auto& root : list)
            walk(*root);
        out << '}';
    }
    return out.str();
}

std::size_t countRoots(const SupportLists& lists)
{
    // Counts the roots only. Branches hang below a root, so zero roots means no supports at all.
    std::size_t n = 0;
    for (const auto& list : lists)
        n += list.size();
    return n;
}

SupportLists generate(const support::ModelInfo& models, const std::vector<int>& keep,
                      const SupportParam& param = SupportParam(), int* code = nullptr)
{
    SupportLists out;
    // The generator is a temporary. What one run leaves for the next is the cached data, which
    // tests empty through clearCachedData when they need a cold start.
    const int result = SupportGenerator().generateSupport(out, keep, models, param, nullptr, nullptr);
    // A caller that passes code judges the result itself, as the rows with bad input do; for the
    // others anything but GenerateDone fails the test.
    if (code)
        *code = result;
    else
        EXPECT_EQ(result, support::GenerateDone);
    return out;
}

std::vector<int> allOf(const support::ModelInfo& models)
{
    std::vector<int> keep;
    // Keep indices run through the mesh models first and then on through the contour models, so
    // the bound is the sum of both.
    for (std::size_t i = 0; i < models.models.size() + models.slcModels.size(); ++i)
        keep.push_back(static_cast<int>(i));
    return keep;
}

support::PathNode node(std::vector<int> layers, bool top, bool bottom, int model = 0)
{
    support::PathNode n;
    // The points stand at one spot, 1000 and 2000 micrometres, with the layer number as z. Layers
    // are given from the top down: the first is the upper end, the last the foot.
    for (int layer : layers)
        n.points.push_back({1000, 2000, layer});
    n.topContact = top;
    n.bottomContact = bottom;
    n.modelIndex = model;
    return n;
}

std::shared_ptr<support::PathNode> shared(support::PathNode n)
{
    return std::make_shared<support::PathNode>(std::move(n));
}

struct Shapes
{
    // A shape cache of its own instead of the shared one, set up before use, so tests that build
    // structures directly neither need nor disturb what generator runs have cached.
    support::SupportMesh cache;
    Shapes() { cache.initialize(support::Tree, 1.0f, 0.3f, 0.4f, 1.8f, 16); }
};

struct HookReset
{
    // The hook is static and would outlive the test. The destructor also takes it away when an
    // ASSERT leaves the test early.
    ~HookReset() { SupportGeneratorImpl::setFailureHook(nullptr); }
};

} // namespace

TEST(SupportGenerator, ClearingBeforeAnyRunDoesNotFail)
{
    SupportGenerator().clearCachedData();
    SupportGenerator().clearCachedData();
    // Both caches are singletons shared by the tests in this process. Clearing first makes these
    // checks hold whichever tests ran before.
    EXPECT_FALSE(support::Singleton<support::SupportMesh>::instance()->getData(support::ShapeCylinder));
    EXPECT_TRUE(support::Singleton<support::ModelSliceData>::instance()->sliceData().layers.empty());
}

TEST(SupportGenerator, TreeSupportsForAHangingSlab)
{
    const support::ModelInfo models = treeplan::sceneOf({slab(0)});
    const SupportLists lists = generate(models, {0});
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_FALSE(lists[0].empty());
    visit(lists, [](const SupportStructure& s) {
        // Two points make the shortest support that still has a segment to put a part on.
        EXPECT_GE(s.points.size(), 2u);
        EXPECT_FALSE(s.meshes.empty());
        for (const cwmesh::Vector3& p : s.points)
        {
            EXPECT_GE(p.z, 0.0f);
            // The slab starts at z 10 and a contact reaches half a layer, 0.1 mm, into it. The
            // bound leaves one whole layer of 0.2 mm. In x, branches may lean up to 4 mm past the
            // slab.
            EXPECT_LE(p.z, 10.0f + 0.2f);
            EXPECT_GT(p.x, -4.0f);
            EXPECT_LT(p.x, 14.0f);
        }
    });
}

TEST(SupportGenerator, AnyTypeButLineAndPillarIsTree)
{
    const support::ModelInfo models = treeplan::sceneOf({slab(0)});
    SupportParam tree;
    SupportParam other;
    // 7 is neither Line nor Pillar, so the dispatch has to fall through to the tree and give the
    // very same supports.
    other.type = static_cast<support::SupportType>(7);
    EXPECT_EQ(digest(generate(models, {0}, other)), digest(generate(models, {0}, tree)));
}

TEST(SupportGenerator, KeptModelsInKeepOrder)
{
    const support::ModelInfo models = treeplan::sceneOf({slab(0), slab(30), slab(60)});
    const SupportLists all = generate(models, {0, 1, 2});
    ASSERT_EQ(all.size(), 3u);
    // The result has one list per kept index, so model 2 moves up to place 1. Its supports, and
    // those of model 0, must be the same as when model 1 was kept too.
    const SupportLists kept = generate(models, {0, 2});
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(digest({kept[0]}), digest({all[0]}));
    EXPECT_EQ(digest({kept[1]}), digest({all[2]}));
    // Supports of C lie under C.
    visit({kept[1]}, [](const SupportStructure& s) { EXPECT_GT(s.points.front().x, 55.0f); });
}

TEST(SupportGenerator, ContourModelsCountAfterMeshModels)
{
    support::ModelInfo models = treeplan::sceneOf({slab(30)});
    // Ten square layers of 0.2 mm from z 10 up to 10 + 10 x 0.2 = 12: the same body as slab(0),
    // but given as contours.
    support::SlcInfo contour = slcInfo(contourModel(10.0f, 0.2f, std::vector<float>(10, 10.0f)));
    // slcInfo sets only the contours and the matrix, so the box is given by hand and has to match
    // them.
    contour.aabb = cwmesh::AABB({0, 0, 10}, {10, 10, 12});
    models.slcModels.push_back(contour);
    // There is one mesh model, with index 0, so index 1 is the first contour model. The mesh slab
    // starts at x 30; supports under 15 can only belong to the contours.
    const SupportLists lists = generate(models, {1});
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_FALSE(lists[0].empty());
    visit(lists, [](const SupportStructure& s) { EXPECT_LT(s.points.front().x, 15.0f) << "under the contours"; });
}

TEST(SupportGenerator, ProgressRisesThroughTheStagesAndChangesNothing)
{
    const support::ModelInfo models = treeplan::sceneOf({slab(0)});
    std::vector<int> seen;
    SupportLists reported;
    SupportGenerator().clearCachedData();
    ASSERT_EQ(SupportGenerator().generateSupport(
                  reported, {0}, models, SupportParam(),
                  [](int percent, void* user) { static_cast<std::vector<int>*>(user)->push_back(percent); }, &seen),
              support::GenerateDone);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_LE(seen[i - 1], seen[i]) << "report " << i;
    // These stage marks must be reported exactly, not just passed over by a larger value.
    for (int stage : {10, 20, 22, 95})
        EXPECT_NE(std::find(seen.begin(), seen.end(), stage), seen.end()) << stage;
    // Cleared once more so that the silent run also slices and builds its shapes from the start,
    // as the reporting run did, and the digests compare two full runs.
    SupportGenerator().clearCachedData();
    EXPECT_EQ(digest(generate(models, {0})), digest(reported));
}

TEST(SupportGenerator, ColdAndWarmRunsAgree)
{
    const support::ModelInfo models = treeplan::sceneOf({slab(0), slab(30)});
    SupportGenerator().clearCachedData();
    // The first run fills the caches and the second reads from them. Any difference would mean
    // that cached slices or shapes are not what a fresh run makes.
    const std::string cold = digest(generate(models, {0, 1}));
    EXPECT_EQ(digest(generate(models, {0, 1})), cold);
    // Other sizes rebuild the shapes; coming back gives the first run again.
    SupportParam thick;
    thick.postDiameter = 3.0f;
    // The result is dropped on purpose. The run is there to replace the cached shapes with those
    // for a 3 mm post, so the next run has to notice the change of size and build them again.
    generate(models, {0, 1}, thick);
    EXPECT_EQ(digest(generate(models, {0, 1})), cold);
}

TEST(SupportGenerator, RefusedRequestsLeaveTheOutputAlone)
{
    const support::ModelInfo models = treeplan::sceneOf({slab(0), slab(30), slab(60)});
    SupportParam bad;
    bad.layerHeight = 0.0f;
    struct Row
    {
        const char* name;
        std::vector<int> keep;
        SupportParam param;
        int code;
    };
    // With three models the valid indices are 0 to 2, so 3 is the first past the end. In that row
    // 0 is valid, which shows that one bad index refuses the whole request.
    const Row rows[] = {
        {"refused record", {0}, bad, support::GenerateRefused},
        {"keep index past the end", {0, 3}, SupportParam(), support::GenerateRefused},
        {"negative keep index", {-1}, SupportParam(), support::GenerateRefused},
        {"repeated keep index", {1, 1}, SupportParam(), support::GenerateRefused},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // One list already in the output serves as a marker: a refusal must neither clear nor
        // resize it.
        SupportLists out(1);
        bool reported = false;
        EXPECT_EQ(SupportGenerator().generateSupport(
                      out, row.keep, models, row.param,
                      [](int, void* user) { *static_cast<bool*>(user) = true; }, &reported),
                  row.code);
        EXPECT_EQ(out.size(), 1u);
        // The refusal comes before the first progress report. This differs from SupportLayout,
        // which reports the end of its range when it refuses.
        EXPECT_FALSE(reported);
    }
}

TEST(SupportGenerator, AFailureMidwayLeavesTheOutputAndLaterRunsSound)
{
    HookReset reset;
    const support::ModelInfo models = treeplan::sceneOf({slab(0)});
    SupportGenerator().clearCachedData();
    const std::string clean = digest(generate(models, {0}));
    struct Row
    {
        const char* name;
        int at;
        std::function<void()> fail;
    };
    // The hook is a plain function pointer, so its lambda cannot capture. It reads the row's
    // failure and its percentage from these statics instead.
    static std::function<void()> s_fail;
    static int s_at = 0;
    // The last row throws an int, which a handler for std::exception would not catch. It strikes
    // at 100, so the output must not be handed over before the last progress point has passed.
    const Row rows[] = {
        {"allocation failure while slicing", 0, [] { throw std::bad_alloc(); }},
        {"runtime error after planning", 95, [] { throw std::runtime_error("planner"); }},
        {"anything else at the end", 100, [] { throw 7; }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Without cached slices the run has to slice again, so the failure at 0 strikes while the
        // caches are empty.
        SupportGenerator().clearCachedData();
        s_fail = row.fail;
        s_at = row.at;
        SupportGeneratorImpl::setFailureHook([](int percent) {
            if (percent == s_at)
                s_fail();
        });
        SupportLists out(2);
        bool thrown = false;
        try
        {
            SupportGenerator().generateSupport(out, {0}, models, SupportParam(), nullptr, nullptr);
        }
        catch (...)
        {
            // The error must come through to the caller as an exception, not be turned into a
            // return code.
            thrown = true;
        }
        EXPECT_TRUE(thrown);
        EXPECT_EQ(out.size(), 2u);
        EXPECT_TRUE(out[0].empty() && out[1].empty());
        // Removed before the next run, which would otherwise throw at the same percentage.
        SupportGeneratorImpl::setFailureHook(nullptr);
        // The caches are deliberately not cleared after the failure: this run uses what the broken
        // one left, and a half-filled slice or shape cache would change the digest.
        EXPECT_EQ(digest(generate(models, {0})), clean);
    }
}

// A stop flag set before the run or by the caller while it reports ends the run at the next
// stage's progress point: the output stays, and later runs are sound.
TEST(SupportGenerator, AStopFlagEndsTheRunAtTheNextProgressPointAndLeavesTheOutput)
{
    const support::ModelInfo models = treeplan::sceneOf({slab(0)});
    SupportGenerator().clearCachedData();
    const std::string clean = digest(generate(models, {0}));
    struct Run
    {
        // Atomic, since the flag can change while the run is reading it. This also makes Run
        // impossible to copy, so the loop below builds a new one for each case.
        std::atomic<bool> stop{false};
        int stopAt = -1; // the report that sets the flag; -1: set before the run
        std::vector<int> reported;
    };
    const auto report = [](int percent, void* user) {
        auto* run = static_cast<Run*>(user);
        run->reported.push_back(percent);
        // Reports run from 0 to 100, so a stopAt of -1 never matches and the flag is then set only
        // before the run.
        if (percent == run->stopAt)
            run->stop = true;
    };
    for (const support::SupportType type : {support::Tree, support::Line, support::Pillar})
    {
        for (const int stopAt : {-1, 0})
        {
            SCOPED_TRACE(std::to_string(int(type)) + " stopped at " + std::to_string(stopAt));
            Run run;
            run.stopAt = stopAt;
            run.stop = stopAt < 0;
            SupportParam param;
            param.type = type;
            SupportLists out(2);
            // The run gets the address of the flag and not its value, so setting it from inside
            // the callback takes effect while the run is going on.
            const int code = SupportGenerator().generateSupport(out, {0}, models, param, report, &run, &run.stop);
            EXPECT_EQ(code, support::GenerateStopped);
            EXPECT_EQ(out.size(), 2u);
            EXPECT_TRUE(out[0].empty() && out[1].empty());
            if (stopAt < 0)
            {
                // With the flag set beforehand even the report of 0 is left out: the flag is
                // looked at before the caller is told anything.
                EXPECT_TRUE(run.reported.empty());
            }
            else
            {
                // Within a stage the slicing may still report; the run never gets to its end.
                ASSERT_FALSE(run.reported.empty());
                EXPECT_EQ(run.reported.front(), 0);
                EXPECT_LT(run.reported.back(), 100);
            }
        }
    }
    // A flag never set changes nothing.
    std::atomic<bool> never{false};
    SupportLists out;
    EXPECT_EQ(SupportGenerator().generateSupport(out, {0}, models, SupportParam(), nullptr, nullptr, &never),
              support::GenerateDone);
    EXPECT_EQ(digest(out), clean);
}

TEST(SupportGenerator, RootsStandingOnTheModelWithTouchPlatformOnly)
{
    const Shapes shapes;
    struct Row
    {
        const char* name;
        std::vector<int> layers;
        bool touchPlatformOnly;
        bool kept;
    };
    // A root is dropped only if touchPlatformOnly is set, it has three or more points and its foot
    // is above layer 0. With {60, 12} the foot is on the model too, but two points are kept.
    const Row rows[] = {
        {"five points ending at 12", {60, 50, 40, 20, 12}, true, false},
        {"five points ending at 0", {60, 50, 40, 20, 0}, true, true},
        {"two points ending at 12", {60, 12}, true, true},
        {"three points ending at 12", {60, 40, 12}, true, false},
        {"five points at 12, anywhere allowed", {60, 50, 40, 20, 12}, false, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SupportParam param;
        param.touchPlatformOnly = row.touchPlatformOnly;
        auto root = shared(node(row.layers, true, true));
        // The branch ends at layer 60, where its root begins. It has to go or stay together with
        // the root, never turn up as a root itself.
        root->leftChild = shared(node({80, 60}, true, false));
        SupportLists lists(1);
        SupportGeneratorImpl::generateTreeSupportStructure(shapes.cache, {root}, param, lists);
        ASSERT_EQ(lists[0].size(), row.kept ? 1u : 0u);
        if (row.kept)
        {
            EXPECT_EQ(lists[0][0]->children.size(), 1u) << "the branch hangs from its root";
        }
    }
}

TEST(SupportGenerator, RootsGoToTheirModelsList)
{
    const Shapes shapes;
    // The caller sizes the lists, one per model, so that index 2 has its place. The null root in
    // the call below must be skipped, and a list without roots stays empty.
    SupportLists lists(3);
    SupportGeneratorImpl::generateTreeSupportStructure(
        shapes.cache, {shared(node({20, 0}, true, true, 2)), shared(node({20, 0}, true, true, 0)), nullptr},
        SupportParam(), lists);
    EXPECT_EQ(lists[0].size(), 1u);
    EXPECT_TRUE(lists[1].empty());
    EXPECT_EQ(lists[2].size(), 1u);
}

TEST(SupportGenerator, AOnePointBranchIsLeftOutWithEverythingBelowIt)
{
    const Shapes shapes;
    auto root = shared(node({30, 0}, false, true));
    // One point gives no segment and so no part to build. The branch above it, 60 down to 41,
    // would be sound by itself but has nothing left to hang from.
    auto single = shared(node({40}, true, false));
    single->leftChild = shared(node({60, 41}, true, false));
    root->leftChild = single;
    root->rightChild = shared(node({50, 30}, true, false));
    const auto structure = SupportGeneratorImpl::createTreeSupportStructure(shapes.cache, *root, nullptr, SupportParam());
    ASSERT_TRUE(structure);
    ASSERT_EQ(structure->children.size(), 1u);
    // Only the right branch is left. It starts at layer 50: 50 x 0.2 = 10 mm, plus half a layer
    // for its top contact, 10.1.
    EXPECT_FLOAT_EQ(structure->children[0]->points.front().z, 50 * 0.2f + 0.1f);
    EXPECT_TRUE(structure->children[0]->children.empty());
    // The same rule for a root: a path of one point gives a null structure, which the caller has
    // to check for.
    EXPECT_FALSE(SupportGeneratorImpl::createTreeSupportStructure(shapes.cache, *single, nullptr, SupportParam()));
}

TEST(SupportGenerator, LeftBranchBeforeRight)
{
    const Shapes shapes;
    auto root = shared(node({30, 0}, false, true));
    root->leftChild = shared(node({40, 30}, true, false));
    root->rightChild = shared(node({50, 30}, true, false));
    const auto structure = SupportGeneratorImpl::createTreeSupportStructure(shapes.cache, *root, nullptr, SupportParam());
    ASSERT_EQ(structure->children.size(), 2u);
    // The heights tell the branches apart: layer 40 gives 8.0 + 0.1 = 8.1 for the left one, layer
    // 50 gives 10.0 + 0.1 = 10.1 for the right one.
    EXPECT_FLOAT_EQ(structure->children[0]->points.front().z, 8.1f);
    EXPECT_FLOAT_EQ(structure->children[1]->points.front().z, 10.1f);
}

TEST(SupportGenerator, EndsReachHalfALayerIntoWhatTheyTouch)
{
    const Shapes shapes;
    struct Row
    {
        const char* name;
        support::PathNode path;
        float top, bottom;
    };
    // Layer 10 is at 10 x 0.2 = 2.0 and a top contact adds 0.1, hence 2.1. A foot on the model at
    // layer 8 goes from 1.6 down to 1.5. A foot at layer 0 stays at 0.0 even with a bottom
    // contact, as it would otherwise end below the plate.
    const Row rows[] = {
        {"contact on top, foot on the plate", node({10, 5, 0}, true, true), 2.1f, 0.0f},
        {"foot on the model", node({10, 8}, true, true), 2.1f, 1.5f},
        {"no contacts", node({10, 8}, false, false), 2.0f, 1.6f},
        {"unfinished foot at the plate", node({10, 0}, false, false), 2.0f, 0.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const auto s = SupportGeneratorImpl::convertNodeToStructrue(shapes.cache, row.path, SupportParam());
        EXPECT_FLOAT_EQ(s->points.front().z, row.top);
        EXPECT_FLOAT_EQ(s->points.back().z, row.bottom);
        // The path holds micrometres and the structure millimetres: 1000 and 2000 become 1.0 and
        // 2.0.
        EXPECT_FLOAT_EQ(s->points.front().x, 1.0f);
        EXPECT_FLOAT_EQ(s->points.front().y, 2.0f);
        EXPECT_EQ(s->topContact, row.path.topContact ? 1 : 0);
        EXPECT_EQ(s->bottomContact, row.path.bottomContact ? 1 : 0);
        EXPECT_EQ(s->previewError, 0);
        // One part per stretch between neighbouring points: three points give two parts.
        EXPECT_EQ(s->meshes.size(), row.path.points.size() - 1);
    }
}

TEST(SupportGenerator, FiltersByModel)
{
    std::vector<support::SupportPath> paths(4);
    for (int i = 0; i < 4; ++i)
    {
        // Gives the model indices -1, 0, 1, -1. Paths 1 and 2 stay, in their old order; -1 belongs
        // to no kept model. The x of the point is the path's old position, by which it is
        // recognised.
        paths[static_cast<std::size_t>(i)].modelIndex = i % 3 - 1;
        paths[static_cast<std::size_t>(i)].points.push_back({i, i, i});
    }
    SupportGeneratorImpl::filterSupportPath(paths, {0, 1});
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].points[0].x, 1);
    EXPECT_EQ(paths[1].points[0].x, 2);

    SupportLists lists(3);
    lists[0].push_back(std::make_shared<SupportStructure>());
    lists[2].push_back(std::make_shared<SupportStructure>());
    lists[2].push_back(std::make_shared<SupportStructure>());
    const auto c = lists[2][0];
    // Here the order of the keep list counts: the list of model 2 comes first, then the empty list
    // of model 1, which keeps its place.
    SupportGeneratorImpl::filterStructures(lists, {2, 1});
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0].size(), 2u);
    // Compares pointers: the filter must pass on the same structures, not build copies.
    EXPECT_EQ(lists[0][0], c);
    EXPECT_TRUE(lists[1].empty());
}

// Whatever the models or the record, a run ends with code 0 or 4 and supports that stay
// finite, on or above the plate and near the models.
TEST(SupportGenerator, BadInput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto sunk = [](float dz) {
        support::ModelInfo m = treeplan::tShape();
        for (support::MeshInfo& info : m.models)
        {
            info.matrix = placement(0, 0, dz);
            // The matrix is replaced and the box shifted by the same amount. Nothing here works
            // the box out anew, so one without the other would describe two different places.
            info.aabb.translate({0, 0, dz});
        }
        return m;
    };
    auto withMesh = [](std::shared_ptr<cwmesh::Mesh> mesh) {
        support::ModelInfo m = treeplan::sceneOf({slab(30)});
        // The doubtful mesh goes in front, so the good slab has index 1 and must still get its
        // supports after the first model gave nothing.
        m.models.insert(m.models.begin(), meshInfo(std::move(mesh)));
        return m;
    };
    auto finned = [] {
        auto mesh = slab(0);
        // Taken before the new vertex is added, so it is that vertex's index. The extra triangle
        // gets a normal as well, to keep one normal per three indices.
        const auto base = static_cast<std::uint32_t>(mesh->vertices.size());
        mesh->vertices.push_back({5, 5, 5});
        // A third face on the edge of the first triangle.
        mesh->indices.insert(mesh->indices.end(), {mesh->indices[0], mesh->indices[1], base});
        mesh->normals.emplace_back();
        return treeplan::sceneOf({mesh});
    };
    auto holed = [] {
        auto mesh = slab(0);
        // Drops the last triangle together with its normal, which leaves a hole but keeps the two
        // arrays in step.
        mesh->indices.resize(mesh->indices.size() - 3);
        mesh->normals.pop_back();
        return treeplan::sceneOf({mesh});
    };
    auto record = [](std::function<void(SupportParam&)> change) {
        SupportParam p;
        change(p);
        return p;
    };
    struct Row
    {
        std::string name;
        support::ModelInfo models;
        SupportParam param;
        // 1: some supports, -1: none, 0: either.
        int expectSupports;
    };
    std::vector<Row> rows = {
        {"empty description", support::ModelInfo(), SupportParam(), -1},
        {"missing mesh beside a good one", withMesh(nullptr), SupportParam(), 1},
        {"empty mesh beside a good one", withMesh(std::make_shared<cwmesh::Mesh>()), SupportParam(), 1},
        {"box with a face missing", holed(), SupportParam(), 0},
        {"three faces on one edge", finned(), SupportParam(), 0},
        {"wholly below the plate", sunk(-30.0f), SupportParam(), -1},
        {"partly below the plate", sunk(-10.0f), SupportParam(), 1},
    };
    using Change = void (*)(SupportParam&, float);
    // Each entry writes one value into one field. The whole-number fields turn NaN into -1 first,
    // since converting NaN to int is undefined; 2e9 still fits in a 32-bit int. The ball diameter
    // sets its flag along with the value.
    const std::pair<const char*, Change> fields[] = {
        {"layer height", [](SupportParam& p, float v) { p.layerHeight = v; }},
        {"overhang angle", [](SupportParam& p, float v) { p.overhangAngle = v; }},
        {"station space", [](SupportParam& p, float v) { p.stationSpace = v; }},
        {"post diameter", [](SupportParam& p, float v) { p.postDiameter = v; }},
        {"tip diameter", [](SupportParam& p, float v) { p.tipDiameter = v; }},
        {"base diameter", [](SupportParam& p, float v) { p.baseDiameter = v; }},
        {"ball diameter", [](SupportParam& p, float v) {
             p.hasBallDiameter = true;
             p.ballDiameter = v;
         }},
        {"base z offset", [](SupportParam& p, float v) { p.baseZOffset = v; }},
        {"lift height", [](SupportParam& p, float v) { p.liftHeight = v; }},
        {"segments", [](SupportParam& p, float v) { p.segments = std::isnan(v) ? -1 : static_cast<int>(v); }},
        {"tip layers", [](SupportParam& p, float v) { p.tipLayers = std::isnan(v) ? -1 : static_cast<int>(v); }},
        {"base layers", [](SupportParam& p, float v) { p.baseLayers = std::isnan(v) ? -1 : static_cast<int>(v); }},
    };
    // Twelve fields with four values add 48 rows to the 7 above. Such a row may be refused or may
    // run, so it expects neither some supports nor none.
    for (const auto& field : fields)
        for (const float value : {0.0f, -1.0f, nan, 2e9f})
            rows.push_back({std::string(field.first) + " " + std::to_string(value), treeplan::sceneOf({slab(0)}),
                            record([&](SupportParam& p) { field.second(p, value); }), 0});
    for (const support::SupportType kind : {support::Tree, support::Line, support::Pillar})
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.name + " of kind " + std::to_string(kind));
            SupportParam param = row.param;
            param.type = kind;
            // Neither of the accepted codes, so a run that set nothing would fail the check below.
            int code = -1;
            const SupportLists lists = generate(row.models, allOf(row.models), param, &code);
            EXPECT_TRUE(code == support::GenerateDone || code == support::GenerateRefused) << code;
            if (code == support::GenerateRefused)
                continue;
            // One list per model, also for a model whose mesh is missing or empty, because allOf
            // keeps them all.
            EXPECT_EQ(lists.size(), row.models.models.size() + row.models.slcModels.size());
            if (row.expectSupports > 0)
            {
                EXPECT_GT(countRoots(lists), 0u);
            }
            else if (row.expectSupports < 0)
            {
                EXPECT_EQ(countRoots(lists), 0u);
            }
            cwmesh::AABB box = cwmesh::AABB::invalid;
            // Models without vertices are left out, as their boxes say nothing about where
            // supports may stand.
            for (const support::MeshInfo& m : row.models.models)
                if (m.mesh && !m.mesh->vertices.empty())
                    box.merge(m.aabb);
            // Four post diameters, taken from the row's own settings, so a row with thick posts
            // gets more room.
            const float margin = 2 * 2 * param.postDiameter;
            visit(lists, [&](const SupportStructure& s) {
                for (const cwmesh::Vector3& p : s.points)
                    quality::expectNearBox(p, box, margin);
                // An ASSERT that fails here leaves only the lambda, so the remaining supports are
                // still visited.
                for (const auto& part : s.meshes)
                    for (int r = 0; r < 4; ++r)
                        for (int c = 0; c < 4; ++c)
                            ASSERT_TRUE(std::isfinite(part.second[r][c]));
            });
        }
    // The missing and empty meshes get no supports, their neighbour does.
    for (const support::SupportType kind : {support::Tree, support::Line, support::Pillar})
        for (auto mesh : {std::shared_ptr<cwmesh::Mesh>(), std::make_shared<cwmesh::Mesh>()})
        {
            SupportParam param;
            param.type = kind;
            const SupportLists lists = generate(withMesh(mesh), {0, 1}, param);
            ASSERT_EQ(lists.size(), 2u);
            // The missing or empty mesh keeps its place with an empty list, so list 1 still
            // belongs to the slab.
            EXPECT_TRUE(lists[0].empty());
            EXPECT_FALSE(lists[1].empty());
        }
}

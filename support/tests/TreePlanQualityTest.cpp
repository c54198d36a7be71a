// Whole planning runs on real sliced scenes at the default settings: where the trees go,
// what they reach, that runs repeat exactly and that nothing outlives its roots. The
// contacts are those the support layout places.
#include "TreePlanTestSupport.h"

#include "PathPlanning.h"
#include "SupportLayout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

using support::PathNode;
using support::PathPlanning;
using support::SupportParam;
using support::SupportPath;
using support::SupportPoint;

namespace
{

using Roots = std::vector<std::shared_ptr<PathNode>>;

// Holds a function rather than a finished model, so each planning run builds its meshes anew and
// shares nothing with an earlier run.
struct Scene
{
    const char* name;
    support::ModelInfo (*make)();
};

const Scene kScenes[] = {{"T-shape", treeplan::tShape},
                         {"arch", treeplan::arch},
                         {"sphere", treeplan::sphere},
                         {"slab on a leg", treeplan::slabOnLeg}};

// Everything one run produces, kept together so that a test can check the trees against the slices
// they were planned on.
struct Planned
{
    support::ModelInfo info;
    support::ModelSliceData cache;
    std::vector<SupportPath> contacts;
    Roots roots;
};

// The steps depend on each other: slicing fills the cache, the layout reads its slices and the
// model boxes to place contacts, and the planner grows trees from those contacts. The planner is
// local and gone on return, so only what is stored in Planned remains.
std::unique_ptr<Planned> plan(const Scene& scene, const SupportParam& param = SupportParam())
{
    auto out = std::make_unique<Planned>();
    out->info = scene.make();
    out->cache.sliceModel(out->info, param, nullptr, nullptr, 0, 10);
    std::vector<cwmesh::AABB> boxes;
    for (const support::MeshInfo& m : out->info.models)
        boxes.push_back(m.aabb);
    support::SupportLayout().makeLayout(out->cache.sliceData(), param, boxes, out->contacts);
    PathPlanning planner(&out->cache);
    planner.setSupportParam(param);
    planner.generatePaths(out->contacts, out->roots, nullptr, nullptr, 22, 95);
    return out;
}

// The layer is checked first, so a layer below the plate or above the top counts as outside and is
// never looked up. The model index found is not used.
bool inModel(const support::ModelSliceData& cache, ClipperLib::IntPoint p, int layer)
{
    int model = -1;
    return layer >= 0 && layer < static_cast<int>(cache.layerPolygons().size()) &&
           cache.isPointInPolygon(p, layer, false, model);
}

// A root's points run downwards, so the last one is its foot. The foot may lie in the model's top
// layer or on the layer just above it, hence the second look one layer down.
bool endsOnModel(const support::ModelSliceData& cache, const PathNode& root)
{
    const SupportPoint& last = root.points.back();
    return inModel(cache, {last.x, last.y}, last.layer) || inModel(cache, {last.x, last.y}, last.layer - 1);
}

// Model material within one post radius of the column on one of the 2 x tipLayers layers
// below the contact.
bool besideModel(const support::ModelSliceData& cache, const SupportPoint& contact, const SupportParam& param)
{
    // The contact's own layer is left out. For a contact on layer 30 and 5 tip layers this looks
    // at layers 29 down to 20; near the plate it stops at layer 0.
    for (int layer = contact.layer - 1; layer >= std::max(0, contact.layer - 2 * param.tipLayers); --layer)
    {
        int model = -1;
        if (cache.isPointInPolygon({contact.x, contact.y}, layer, param.postDiameter / 2, model))
            return true;
    }
    return false;
}

// Points, flags, model indices and shape of a forest, in order, as text.
std::string digest(const Roots& roots)
{
    std::ostringstream out;
    for (const auto& root : roots)
    {
        std::vector<std::pair<const PathNode*, int>> pending{{root.get(), 0}};
        while (!pending.empty())
        {
            // Copied, not referenced, because the entry is removed on the next line.
            const auto [node, depth] = pending.back();
            pending.pop_back();
            if (!node)
            {
                // Missing children are written too; otherwise a lone left child and a lone right
                // child would give the same text.
                out << depth << " -\n";
                continue;
            }
            out << depth << ' ' << node->topContact << node->bottomContact << ' ' << node->modelIndex << ':';
            for (const SupportPoint& p : node->points)
                out << ' ' << p.x << ',' << p.y << ',' << p.layer;
            out << '\n';
            // The right child goes on the stack first, so the left subtree is written before it.
            pending.push_back({node->rightChild.get(), depth + 1});
            pending.push_back({node->leftChild.get(), depth + 1});
        }
    }
    return out.str();
}

} // namespace

TEST(TreePlanQuality, RootsStandOnThePlateOrTheModel)
{
    for (const Scene& scene : kScenes)
    {
        SCOPED_TRACE(scene.name);
        const auto run = plan(scene);
        ASSERT_FALSE(run->contacts.empty());
        ASSERT_FALSE(run->roots.empty());
        // Trees, not graphs: no node is reached twice, through two parents or two roots.
        std::set<const PathNode*> seen;
        // A node reached twice raises the visits but not the size of the set, so the two numbers
        // differ.
        int visits = 0;
        treeplan::forEachNode(run->roots, [&](const PathNode& node, const PathNode&) {
            seen.insert(&node);
            ++visits;
        });
        EXPECT_EQ(static_cast<int>(seen.size()), visits);
        for (const auto& root : run->roots)
        {
            ASSERT_GE(root->points.size(), 2u);
            const SupportPoint& last = root->points.back();
            EXPECT_TRUE(last.layer == 0 || endsOnModel(run->cache, *root))
                << "root ends in the air at " << last.x << ", " << last.y << ", layer " << last.layer;
        }
    }
}

TEST(TreePlanQuality, CentreLinesKeepOutOfTheModelAboveTheirFeet)
{
    const int tip = SupportParam().tipLayers;
    for (const Scene& scene : kScenes)
    {
        SCOPED_TRACE(scene.name);
        const auto run = plan(scene);
        int samples = 0;
        treeplan::forEachNode(run->roots, [&](const PathNode& node, const PathNode& root) {
            const bool footOnModel = root.points.back().layer > 0;
            const int footTop = root.points.back().layer + tip;
            // Starting at 1 skips the segment from the node's first point, where a contact touches
            // the model. Writing k + 1 < size also avoids the unsigned wrap that size - 1 would
            // have on an empty list.
            for (std::size_t k = 1; k + 1 < node.points.size(); ++k)
            {
                const SupportPoint& upper = node.points[k];
                const SupportPoint& lower = node.points[k + 1];
                for (int layer = upper.layer; layer >= lower.layer; --layer)
                {
                    // A foot on the model may touch it in its lowest tip layers. With the foot on
                    // layer 40 and 5 tip layers, layers 40 to 44 are skipped and checking starts
                    // at 45. Only the root node itself gets this allowance, not its children.
                    if (&node == &root && footOnModel && layer < footTop)
                        continue;
                    const ClipperLib::IntPoint p = PathPlanning::calcInterpolationPoint(upper, lower, layer);
                    ++samples;
                    EXPECT_FALSE(inModel(run->cache, p, layer))
                        << "inside the model at " << p.X << ", " << p.Y << ", layer " << layer;
                }
            }
        });
        // Without a single sample the loop above would pass having checked nothing.
        EXPECT_GT(samples, 0);
    }
}

TEST(TreePlanQuality, NoPointBelowThePlateOrFarOutside)
{
    const SupportParam param;
    // Twice the post diameter, turned from millimetres into micrometres: a 2 mm post allows 4000.
    const auto margin = static_cast<ClipperLib::cInt>(2 * param.postDiameter * 1000);
    for (const Scene& scene : kScenes)
    {
        SCOPED_TRACE(scene.name);
        const auto run = plan(scene);
        // One box merged over all layers, so a point may lie outside the box of its own layer, but
        // not outside that of the whole scene.
        support::AABB2i bounds;
        for (std::size_t layer = 0; layer < run->cache.layerPolygons().size(); ++layer)
            bounds.merge(run->cache.layerAABB(static_cast<int>(layer), margin));
        treeplan::forEachNode(run->roots, [&](const PathNode& node, const PathNode&) {
            for (const SupportPoint& p : node.points)
            {
                EXPECT_GE(p.layer, 0);
                EXPECT_TRUE(bounds.contains(ClipperLib::IntPoint(p.x, p.y))) << p.x << ", " << p.y;
            }
        });
    }
}

TEST(TreePlanQuality, EveryContactWithATipIsReached)
{
    const SupportParam param;
    for (const Scene& scene : kScenes)
    {
        SCOPED_TRACE(scene.name);
        const auto run = plan(scene);
        std::vector<SupportPath> tipped = run->contacts;
        PathPlanning planner(&run->cache);
        planner.setSupportParam(param);
        // Works on a copy of the contacts with a planner of its own, so the run being checked is
        // not altered.
        planner.generateTopPaths(tipped);
        // A multiset, because two contacts at the same spot need two nodes. Erasing by iterator
        // below uses up just one of them.
        std::multiset<std::tuple<ClipperLib::cInt, ClipperLib::cInt, int>> reached;
        treeplan::forEachNode(run->roots, [&](const PathNode& node, const PathNode&) {
            if (node.topContact)
                reached.insert({node.points.front().x, node.points.front().y, node.points.front().layer});
        });
        int missed = 0;
        for (const SupportPath& path : tipped)
        {
            const SupportPoint& c = path.points.front();
            const auto it = reached.find({c.x, c.y, c.layer});
            if (it == reached.end())
            {
                // A branch that touches the model within two tip heights below its contact
                // has no room for a foot: that root is dropped.
                EXPECT_TRUE(besideModel(run->cache, c, param))
                    << "contact " << c.x << ", " << c.y << ", layer " << c.layer << " is not reached";
                ++missed;
            }
            else
                reached.erase(it);
        }
        // Fewer than one in five may be missed: of 50 contacts 9 pass and 10 fail. An empty list
        // fails too, since 0 is not less than 0.
        EXPECT_LT(missed * 5, static_cast<int>(tipped.size()));
    }
}

TEST(TreePlanQuality, SameInputGivesTheSameTrees)
{
    for (const Scene& scene : kScenes)
    {
        SCOPED_TRACE(scene.name);
        const std::string first = digest(plan(scene)->roots);
        EXPECT_FALSE(first.empty());
        EXPECT_EQ(first, digest(plan(scene)->roots));
    }
}

// Writes the digest of every scene's trees where the variable names a file; the test
// below runs it in a process of its own.
TEST(TreePlanQuality, DigestOfEveryScene)
{
    std::string all;
    for (const Scene& scene : kScenes)
        all += digest(plan(scene)->roots);
    ASSERT_FALSE(all.empty());
    // Without the variable the test only checks that the digest is not empty. The temporary stream
    // closes at the end of the statement, so the file is complete before the process ends.
    if (const char* path = std::getenv("STRATIVO_TREE_DIGEST"))
        std::ofstream(path) << all;
}

// An order that depends on memory addresses can repeat within one process and still differ in the
// next, which the test above would not notice. This one runs the same binary again and compares
// both texts.
TEST(TreePlanQuality, AFreshProcessGivesTheSameTrees)
{
    std::string here;
    for (const Scene& scene : kScenes)
        here += digest(plan(scene)->roots);
    // mkstemp replaces the six X characters in place and creates the file, so afterwards the
    // string holds the real name. The child opens it by that name, so the descriptor can be
    // closed.
    std::string file = testing::TempDir() + "treedigestXXXXXX";
    const int fd = mkstemp(file.data());
    ASSERT_GE(fd, 0);
    close(fd);
    char self[4096] = {};
    // readlink adds no terminator. The zeroed buffer and the size less one keep a zero at the end.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    // The variable is set for the child alone, and the filter runs only the digest test, so the
    // child does not start further processes.
    const std::string command = std::string("STRATIVO_TREE_DIGEST=") + file + " '" + self +
                                "' --gtest_filter=TreePlanQuality.DigestOfEveryScene >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(file);
    const std::string there((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(file.c_str());
    EXPECT_EQ(here, there);
}

TEST(TreePlanQuality, NothingOutlivesTheRoots)
{
    for (const Scene& scene : kScenes)
    {
        SCOPED_TRACE(scene.name);
        // Weak pointers watch the nodes without keeping them alive. The walk hands out plain
        // references, so children are recorded through their parents' pointers and the roots from
        // the list itself.
        std::vector<std::weak_ptr<PathNode>> watched;
        {
            auto run = plan(scene);
            treeplan::forEachNode(run->roots, [&](const PathNode& node, const PathNode&) {
                if (node.leftChild)
                    watched.push_back(node.leftChild);
                if (node.rightChild)
                    watched.push_back(node.rightChild);
            });
            for (const auto& root : run->roots)
                watched.push_back(root);
            ASSERT_FALSE(watched.empty());
        }
        // The run ended with the block above. A node still alive here is held by some other owner,
        // such as a cycle of shared pointers.
        for (const auto& node : watched)
            EXPECT_TRUE(node.expired());
    }
}

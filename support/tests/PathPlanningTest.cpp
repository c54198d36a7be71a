#include "TreePlanTestSupport.h"

#include "PathPlanning.h"

#include <gtest/gtest.h>

#include <string>

using support::PathNode;
using support::PathPlanning;
using support::SupportParam;
using support::SupportPath;
using support::SupportPoint;
using NodePtr = std::shared_ptr<PathNode>;
using ClipperLib::IntPoint;

namespace
{

// Layers of 0.2 mm: a 10 mm block on the plate (layers 0 to 9), a slab over it (layers 15
// to 19), and an L of two bars at x 40 to 50 (layers 0 to 9) with its notch at x, y 45 to 50.
struct StepScene
{
    support::ModelInfo info = treeplan::sceneOf({treeplan::box(0, 0, 0, 10, 10, 2), treeplan::box(0, 0, 3, 10, 10, 4),
                                                 treeplan::box(40, 0, 0, 50, 5, 2), treeplan::box(40, 0, 0, 45, 10, 2)});
    support::ModelSliceData cache;
    SupportParam param;
    PathPlanning planner{&cache};

    explicit StepScene(SupportParam p = SupportParam())
        : param(p)
    {
        cache.sliceModel(info, param, nullptr, nullptr, 0, 10);
        planner.setSupportParam(param);
        // A run sets the node margin and the merge distance from the post size.
        std::vector<std::shared_ptr<PathNode>> roots;
        planner.generatePaths({contact(90000, 90000, 5)}, roots, nullptr, nullptr, 0, 100);
    }

    static SupportPath contact(ClipperLib::cInt x, ClipperLib::cInt y, int layer, float normalZ = -1.0f)
    {
        SupportPath path;
        path.points.push_back({x, y, layer});
        path.normal[2] = normalZ;
        path.modelIndex = 0;
        return path;
    }
};

NodePtr node(std::vector<SupportPoint> points, bool top = true)
{
    auto n = std::make_shared<PathNode>();
    n->points = std::move(points);
    n->topContact = top;
    return n;
}

std::string text(const std::vector<SupportPoint>& points)
{
    std::string out;
    for (const SupportPoint& p : points)
        out += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.layer) + ")";
    return out;
}

struct ProgressLog
{
    std::vector<int> values;
    static void record(int v, void* user) { static_cast<ProgressLog*>(user)->values.push_back(v); }
};

} // namespace

TEST(TreePathNode, ConstructionAndDistances)
{
    const PathNode blank;
    EXPECT_TRUE(blank.points.empty());
    EXPECT_TRUE(blank.topContact);
    EXPECT_FALSE(blank.bottomContact);
    EXPECT_EQ(blank.modelIndex, -1);
    EXPECT_EQ(blank.targetLayer, -1);
    EXPECT_FALSE(blank.getParent() || blank.leftChild || blank.rightChild);

    SupportPath path = StepScene::contact(3000, 4000, 10);
    path.topContact = false;
    path.bottomContact = true;
    path.modelIndex = 7;
    const PathNode copy(path);
    EXPECT_EQ(text(copy.points), "(3000,4000,10)");
    EXPECT_FALSE(copy.topContact);
    EXPECT_TRUE(copy.bottomContact);
    EXPECT_EQ(copy.modelIndex, 7);
    EXPECT_EQ(copy.normal[2], -1.0f);
    EXPECT_EQ(copy.targetLayer, -1);
    EXPECT_LT(blank.serial(), copy.serial());

    const PathNode origin(StepScene::contact(0, 0, 5));
    EXPECT_FLOAT_EQ(copy.distance(origin), 5000.0f);
    EXPECT_FLOAT_EQ(copy.distance(SupportPoint{0, 0, 10}), 5000.0f);
    // Five layers of 0.2 mm are 1000 micrometres, weighted by the factor.
    EXPECT_FLOAT_EQ(copy.distance(origin, 0.2f, 0.5f, true), 5500.0f);
    EXPECT_FLOAT_EQ(copy.distance(origin, 0.2f, 0.5f, false), 4500.0f);
    EXPECT_FLOAT_EQ(copy.distance(SupportPoint{0, 0, 10}, 0.2f, 0.5f, true), 5000.0f);

    EXPECT_TRUE(support::pathSortFunc(&origin, &copy));
    const PathNode sameX(StepScene::contact(3000, 3999, 1));
    EXPECT_TRUE(support::pathSortFunc(&sameX, &copy));
    EXPECT_FALSE(support::pathSortFunc(&copy, &copy));
}

TEST(TreePlanner, SettingsGiveTheLeanOfTheBranches)
{
    const struct
    {
        float angle, tan;
    } cases[] = {{45, 1.0f}, {60, 1.0f}, {89, 1.0f}, {30, 0.57735f}, {1, 0.017455f}};
    for (const auto& c : cases)
    {
        SupportParam param;
        param.overhangAngle = c.angle;
        PathPlanning planner(nullptr);
        EXPECT_FLOAT_EQ(planner.tanAngle(), 1.0f);
        EXPECT_EQ(planner.maxMergeDistance(), 1000);
        planner.setSupportParam(param);
        EXPECT_NEAR(planner.tanAngle(), c.tan, 1e-5) << c.angle;
        EXPECT_NEAR(planner.cotAngle() * planner.tanAngle(), 1.0f, 1e-6);
    }
    const StepScene scene;
    EXPECT_EQ(scene.planner.nodeMargin(), 1300);
    EXPECT_EQ(scene.planner.maxMergeDistance(), 16000);
    EXPECT_EQ(scene.planner.adjustLayers(), 10);
}

TEST(TreePlanner, TipPoints)
{
    const struct
    {
        const char* name;
        SupportPath contact;
        std::string points; // empty: dropped
    } cases[] = {
        {"straight below, tipLayers lower", StepScene::contact(30000, 5000, 12), "(30000,5000,12)(30000,5000,9)"},
        {"clamped at the plate", StepScene::contact(30000, 5000, 2), "(30000,5000,2)(30000,5000,0)"},
        {"on the plate", StepScene::contact(30000, 5000, 0), "(30000,5000,0)(30000,5000,0)"},
        {"normal z -0.001 does not face down", StepScene::contact(30000, 5000, 12, -0.001f), ""},
        {"normal z -0.0011 faces down", StepScene::contact(30000, 5000, 12, -0.0011f), "(30000,5000,12)(30000,5000,9)"},
        // Straight below lies in the block: the first free probe 600 um aside is taken.
        {"tip in the model moves aside", StepScene::contact(9800, 5000, 12), "(9800,5000,12)(10400,5000,9)"},
        {"tip deep in the model", StepScene::contact(5000, 5000, 12), ""},
        {"no points", SupportPath(), ""},
    };
    StepScene scene;
    for (const auto& c : cases)
    {
        std::vector<SupportPath> paths{StepScene::contact(60000, 60000, 8), c.contact};
        scene.planner.generateTopPaths(paths);
        ASSERT_GE(paths.size(), 1u) << c.name;
        EXPECT_EQ(text(paths[0].points), "(60000,60000,8)(60000,60000,5)") << c.name;
        EXPECT_EQ(paths.size() == 2 ? text(paths[1].points) : std::string(), c.points) << c.name;
    }
}

TEST(TreePlanner, PushPathPoint)
{
    const std::vector<SupportPoint> line{{0, 0, 10}, {100, 100, 8}};
    const struct
    {
        const char* name;
        std::vector<SupportPoint> points;
        SupportPoint p;
        bool keep;
        std::string expected;
    } cases[] = {
        {"same direction replaces, whatever the layers", line, {200, 200, 5}, false, "(0,0,10)(200,200,5)"},
        {"kept when asked", line, {200, 200, 5}, true, "(0,0,10)(100,100,8)(200,200,5)"},
        {"layer 0 is always appended", line, {200, 200, 0}, false, "(0,0,10)(100,100,8)(200,200,0)"},
        {"a turn is appended", line, {200, 100, 5}, false, "(0,0,10)(100,100,8)(200,100,5)"},
        {"one point has no direction", {{0, 0, 10}}, {0, 0, 5}, false, "(0,0,10)(0,0,5)"},
        {"into an empty path", {}, {7, 8, 9}, false, "(7,8,9)"},
    };
    for (const auto& c : cases)
    {
        std::vector<SupportPoint> points = c.points;
        PathPlanning::pushPathPoint(points, c.p, c.keep);
        EXPECT_EQ(text(points), c.expected) << c.name;
    }
}

TEST(TreePlanner, InterpolationIsExactAtBothEnds)
{
    const SupportPoint a{1001, 2003, 10}, b{-7, 5, 3};
    EXPECT_EQ(PathPlanning::calcInterpolationPoint(a, b, 10), IntPoint(1001, 2003));
    EXPECT_EQ(PathPlanning::calcInterpolationPoint(a, b, 3), IntPoint(-7, 5));
    EXPECT_EQ(PathPlanning::calcInterpolationPoint(a, SupportPoint{-7, 5, 10}, 4), IntPoint(1001, 2003));
    const IntPoint mid = PathPlanning::calcInterpolationPoint({0, 0, 10}, {1000, -1000, 0}, 5);
    EXPECT_EQ(mid, IntPoint(500, -500));
}

TEST(TreePlanner, ValidPathPoint)
{
    const struct
    {
        const char* name;
        SupportPoint from;
        int layers;
        bool found;
        SupportPoint out;
    } cases[] = {
        // From layer 2, ten layers asked: the plate, with the reach of a drop of 2 (400 um).
        {"from layer 2 for 10 layers", {9800, 5000, 2}, 10, true, {10200, 5000, 0}},
        {"free straight below", {30000, 5000, 12}, 10, true, {30000, 5000, 2}},
        {"second probe +x", {9800, 5000, 5}, 3, true, {10400, 5000, 2}},
        {"third probe -x", {200, 5000, 5}, 3, true, {-400, 5000, 2}},
        {"fourth probe +y", {5000, 9800, 5}, 3, true, {5000, 10400, 2}},
        {"fifth probe -y", {5000, 200, 5}, 3, true, {5000, -400, 2}},
        // In the L's inner corner every probe along an axis stays in it; the first
        // diagonal reaches the notch.
        {"sixth probe +x +y", {44900, 4900, 5}, 3, true, {45324, 5324, 2}},
        {"deep inside", {5000, 5000, 5}, 3, false, {0, 0, 2}},
        // Outside the layer's box (grown by 1.3 mm) it heads for the box, untested.
        {"beyond the box in +y", {5000, 30000, 5}, 5, true, {5000, 29000, 0}},
        {"beyond the box in -x -y", {-5000, -5000, 5}, 5, true, {-4000, -4000, 0}},
        {"below the plate", {30000, 5000, -3}, 10, true, {30000, 5000, 0}},
    };
    StepScene scene;
    for (const auto& c : cases)
    {
        SupportPoint out{-1, -1, -1};
        EXPECT_EQ(scene.planner.getValidPathPoint(out, c.from, c.layers, true), c.found) << c.name;
        EXPECT_EQ(out.layer, c.out.layer) << c.name;
        if (c.found)
            EXPECT_EQ(text({out}), text({c.out})) << c.name;
    }
}

TEST(TreePlanner, HitProbesInOrder)
{
    // Radius 0.5 mm probes 400 um along the axes and 282 um along the diagonals.
    const struct
    {
        IntPoint p;
        int layer;
        bool hit;
        IntPoint at;
    } cases[] = {
        {{5000, 5000}, 5, true, {5000, 5000}},     {{10300, 5000}, 5, true, {9900, 5000}},
        {{-300, 5000}, 5, true, {100, 5000}},      {{5000, -300}, 5, true, {5000, 100}},
        {{5000, 10300}, 5, true, {5000, 9900}},    {{-200, -200}, 5, true, {82, 82}},
        {{10200, 10200}, 5, true, {9918, 9918}},   {{10200, -200}, 5, true, {9918, 82}},
        {{-200, 10200}, 5, true, {82, 9918}},      {{11000, 5000}, 5, false, {-1, -1}},
        {{5000, 5000}, 12, false, {-1, -1}},       {{5000, 5000}, -1, false, {-1, -1}},
        {{5000, 5000}, 20, false, {-1, -1}},
    };
    StepScene scene;
    for (const auto& c : cases)
    {
        IntPoint hit(-1, -1);
        EXPECT_EQ(scene.planner.isHitLayerPolygon(c.p, 0.5f, c.layer, hit), c.hit) << c.p.X << "," << c.p.Y;
        EXPECT_EQ(hit, c.at) << c.p.X << "," << c.p.Y;
    }
}

TEST(TreePlanner, CheckPath)
{
    const struct
    {
        const char* name;
        std::vector<SupportPoint> points;
        bool clear;
    } cases[] = {
        {"through the slab", {{5000, 5000, 25}, {5000, 5000, 12}}, false},
        {"beside the slab", {{12000, 5000, 25}, {12000, 5000, 12}}, true},
        {"ends above the slab", {{5000, 5000, 25}, {5000, 5000, 21}}, true},
        {"crosses the slab on its second segment", {{12000, 5000, 30}, {12000, 5000, 22}, {5000, 5000, 12}}, false},
        {"leans past the slab's edge", {{12000, 5000, 30}, {12000, 5000, 22}, {11000, 5000, 12}}, true},
        {"the tip itself is not tested", {{5000, 5000, 22}, {5000, 5000, 20}}, true},
        {"onto the block", {{5000, 5000, 14}, {5000, 5000, 9}}, true},
        {"into the block", {{5000, 5000, 14}, {5000, 5000, 8}}, false},
        {"below the plate, over the block", {{5000, 5000, 3}, {5000, 5000, -5}}, false},
        {"below the plate, beside the block", {{12000, 5000, 3}, {12000, 5000, -5}}, true},
        {"above the slices", {{5000, 5000, 60}, {5000, 5000, 30}}, true},
        {"no points", {}, true},
    };
    StepScene scene;
    for (const auto& c : cases)
    {
        SupportPath path;
        path.points = c.points;
        EXPECT_EQ(scene.planner.checkPath(path), c.clear) << c.name;
    }
}

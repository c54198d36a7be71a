/*
 * Tests the planner that turns downward-facing contacts into support branches which lean, join at
 * junctions and end on the plate or on a model. The early tests call single steps directly: tip
 * points, point probes, path checks, pairing and combining. The later ones grow whole trees or
 * hand-build linked nodes and check how they are ended, shortened, merged into one path or
 * filtered. Positions are micrometres and heights are layer numbers, with layers of 0.2 mm, so a
 * branch at 45 degrees moves 200 sideways for each layer it drops. The planner reads its obstacles
 * from a slice cache, which the scenes fill before they plan.
 */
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
    // Boxes are given as two corners in millimetres. The slab from z 3 to 4 becomes layers 15 to
    // 19, which leaves layers 10 to 14 free between it and the block.
    support::ModelInfo info = treeplan::sceneOf({treeplan::box(0, 0, 0, 10, 10, 2), treeplan::box(0, 0, 3, 10, 10, 4),
                                                 treeplan::box(40, 0, 0, 50, 5, 2), treeplan::box(40, 0, 0, 45, 10, 2)});
    support::ModelSliceData cache;
    SupportParam param;
    // The planner receives the address of the cache, so the cache is declared before it and has to
    // live as long as the planner does.
    PathPlanning planner{&cache};

    explicit StepScene(SupportParam p = SupportParam())
        : param(p)
    {
        cache.sliceModel(info, param, nullptr, nullptr, 0, 10);
        planner.setSupportParam(param);
        // A run sets the node margin and the merge distance from the post size.
        std::vector<std::shared_ptr<PathNode>> roots;
        // The contact at 90 mm is far from all boxes, so this run meets no obstacle. It also
        // leaves 5 as the highest layer, which a later test reads back.
        planner.generatePaths({contact(90000, 90000, 5)}, roots, nullptr, nullptr, 0, 100);
    }

    // Makes a contact with a single point. The default normal points straight down, which makes
    // the contact one the planner accepts for a tip.
    static SupportPath contact(ClipperLib::cInt x, ClipperLib::cInt y, int layer, float normalZ = -1.0f)
    {
        SupportPath path;
        path.points.push_back({x, y, layer});
        path.normal[2] = normalZ;
        path.modelIndex = 0;
        return path;
    }
};

// Builds a tree node by hand. Pass false for junctions, as only nodes that begin at a contact
// carry the top contact flag.
NodePtr node(std::vector<SupportPoint> points, bool top = true)
{
    auto n = std::make_shared<PathNode>();
    n->points = std::move(points);
    n->topContact = top;
    return n;
}

// Turns a path into one string, so that a test compares order, count and coordinates at once and a
// failure prints both paths in full.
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

    // The coordinates 3000 and 4000 make the distance to the origin exactly 5000, so the expected
    // values below need no rounding.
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
    // A contact brings no target layer, so a node built from one keeps the value of a blank node.
    EXPECT_EQ(copy.targetLayer, -1);
    // Serials rise in order of construction, and blank was made first.
    EXPECT_LT(blank.serial(), copy.serial());

    const PathNode origin(StepScene::contact(0, 0, 5));
    // The plain distance ignores height: the two nodes are on layers 10 and 5, yet the result is
    // 5000.
    EXPECT_FLOAT_EQ(copy.distance(origin), 5000.0f);
    EXPECT_FLOAT_EQ(copy.distance(SupportPoint{0, 0, 10}), 5000.0f);
    // Five layers of 0.2 mm are 1000 micrometres, weighted by the factor.
    EXPECT_FLOAT_EQ(copy.distance(origin, 0.2f, 0.5f, true), 5500.0f);
    // The last argument picks the sign of the height term. Half of 1000 is 500, added for 5500 or
    // taken off for 4500, and the term vanishes when both are on the same layer.
    EXPECT_FLOAT_EQ(copy.distance(origin, 0.2f, 0.5f, false), 4500.0f);
    EXPECT_FLOAT_EQ(copy.distance(SupportPoint{0, 0, 10}, 0.2f, 0.5f, true), 5000.0f);

    // The order is by x and then by y. The last check matters for sorting: an element must not
    // come before itself, or std::sort has undefined behaviour.
    EXPECT_TRUE(support::pathSortFunc(&origin, &copy));
    const PathNode sameX(StepScene::contact(3000, 3999, 1));
    EXPECT_TRUE(support::pathSortFunc(&sameX, &copy));
    EXPECT_FALSE(support::pathSortFunc(&copy, &copy));
}

TEST(TreePlanner, SettingsGiveTheLeanOfTheBranches)
{
    const struct
    {
        // Angles above 45 degrees are held at 45, so 60 and 89 give a tangent of 1 as well. Below
        // that the tangent follows the angle, as 0.57735 for 30 degrees.
        float angle, tan;
    } cases[] = {{45, 1.0f}, {60, 1.0f}, {89, 1.0f}, {30, 0.57735f}, {1, 0.017455f}};
    for (const auto& c : cases)
    {
        SupportParam param;
        param.overhangAngle = c.angle;
        PathPlanning planner(nullptr);
        // A new planner already has a usable lean of 45 degrees and no node margin. The settings
        // replace the lean at once, while the margin is set by a run.
        EXPECT_FLOAT_EQ(planner.tanAngle(), 1.0f);
        EXPECT_FLOAT_EQ(planner.cotAngle(), 1.0f);
        EXPECT_EQ(planner.maxMergeDistance(), 1000);
        EXPECT_EQ(planner.nodeMargin(), 0);
        EXPECT_EQ(planner.maxLayer(), 0);
        planner.setSupportParam(param);
        EXPECT_NEAR(planner.tanAngle(), c.tan, 1e-5) << c.angle;
        EXPECT_NEAR(planner.cotAngle() * planner.tanAngle(), 1.0f, 1e-6);
    }
    const StepScene scene;
    // These values come from the run in the scene's constructor: the margin is 0.65 of the 2.0 mm
    // post, and the highest layer is that of its only contact.
    EXPECT_EQ(scene.planner.nodeMargin(), 1300);
    EXPECT_EQ(scene.planner.maxMergeDistance(), 16000);
    EXPECT_EQ(scene.planner.adjustLayers(), 10);
    EXPECT_EQ(scene.planner.maxLayer(), 5);
}

TEST(TreePlanner, TipPoints)
{
    // The tip ends three layers below the contact, or on the plate if that is nearer. Three layers
    // at 45 degrees allow a sideways move of 600, which takes 9800 to 10400 and out of the block.
    // From 5000 no move of that size gets out, so the contact is dropped.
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
        // The first contact is a control: it stands free, and it must keep its place and its
        // points whatever happens to the contact after it.
        std::vector<SupportPath> paths{StepScene::contact(60000, 60000, 8), c.contact};
        scene.planner.generateTopPaths(paths);
        ASSERT_GE(paths.size(), 1u) << c.name;
        EXPECT_EQ(text(paths[0].points), "(60000,60000,8)(60000,60000,5)") << c.name;
        EXPECT_EQ(paths.size() == 2 ? text(paths[1].points) : std::string(), c.points) << c.name;
    }
}

TEST(TreePlanner, PushPathPoint)
{
    // Direction is judged in x and y alone. From (0,0) over (100,100) to (200,200) the line is
    // straight, though the first part drops two layers and the second three, so the middle point
    // may go.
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
        // The call changes the vector in place, so each case works on a copy of its table entry.
        PathPlanning::pushPathPoint(points, c.p, c.keep);
        EXPECT_EQ(text(points), c.expected) << c.name;
    }
}

TEST(TreePlanner, InterpolationIsExactAtBothEnds)
{
    // The odd and negative coordinates would show a rounding error at the ends, where the result
    // has to equal the given point exactly.
    const SupportPoint a{1001, 2003, 10}, b{-7, 5, 3};
    EXPECT_EQ(PathPlanning::calcInterpolationPoint(a, b, 10), IntPoint(1001, 2003));
    EXPECT_EQ(PathPlanning::calcInterpolationPoint(a, b, 3), IntPoint(-7, 5));
    // Both points are on layer 10, so there is no height to divide by. The first point is
    // returned, even for a layer outside the pair.
    EXPECT_EQ(PathPlanning::calcInterpolationPoint(a, SupportPoint{-7, 5, 10}, 4), IntPoint(1001, 2003));
    const IntPoint mid = PathPlanning::calcInterpolationPoint({0, 0, 10}, {1000, -1000, 0}, 5);
    EXPECT_EQ(mid, IntPoint(500, -500));
}

TEST(TreePlanner, ValidPathPoint)
{
    // The sideways reach is 200 for each layer really dropped. Three layers give 600 along an axis
    // and about 424 in x and in y on a diagonal, which is how 44900 becomes 45324. The plate
    // limits the drop first, so ten layers asked from layer 2 count as two. A probe only has to
    // leave the outline itself: 10200 is accepted 200 away from the block.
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
        // The target layer is written even when no free point is found, so it is checked in both
        // outcomes. The position is compared only after a success.
        SupportPoint out{-1, -1, -1};
        EXPECT_EQ(scene.planner.getValidPathPoint(out, c.from, c.layers, true), c.found) << c.name;
        EXPECT_EQ(out.layer, c.out.layer) << c.name;
        if (c.found)
            EXPECT_EQ(text({out}), text({c.out})) << c.name;
    }
}

// The point itself is tried first, then the axes and then the diagonals, and the position that hit
// is returned. From (-200,-200) each axis probe stays outside the block, so the diagonal answers
// with -200 + 282 = 82. Layer 12 is the gap under the slab, while -1 and 20 lie outside the
// slices.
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
        // The start value shows that a miss leaves the output as it was.
        IntPoint hit(-1, -1);
        EXPECT_EQ(scene.planner.isHitLayerPolygon(c.p, 0.5f, c.layer, hit), c.hit) << c.p.X << "," << c.p.Y;
        EXPECT_EQ(hit, c.at) << c.p.X << "," << c.p.Y;
    }
}

// The first segment is checked too if it goes on below the tip, but the layer where the path ends
// is not. Ending on layer 9, the block's top layer, is therefore clear, while ending on 8 passes
// through 9 and fails. On the second segment of the crossing case, x has fallen from 12000 to 9900
// by layer 19, just inside the slab. The leaning case is still at 11300 on layer 15.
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

namespace
{
// Makes one-point top nodes in the order given, so a test can name the expected pair by index.
std::list<NodePtr> tops(const std::vector<SupportPoint>& points)
{
    std::list<NodePtr> out;
    for (const SupportPoint& p : points)
        out.push_back(node({p}));
    return out;
}
} // namespace

TEST(TreePlanner, Pairing)
{
    // A junction lies as many layers down as half the distance needs: 4 mm apart means 2000 to
    // each side, or 10 layers, so layer 12 leads to layer 2. With the default two base layers a
    // junction on layer 2 is accepted and one on layer 1 is not. Height between the tops counts as
    // well: 15 mm alone would be below the 16 mm limit, but 10 layers on top of it rule the pair
    // out.
    const struct
    {
        const char* name;
        std::vector<SupportPoint> tops;
        bool paired;
        int first, second; // indices of the pair
        SupportPoint junction;
    } cases[] = {
        // Within one layer's reach: one layer below, under the later candidate.
        {"close pair on one layer", {{30000, 5000, 12}, {30150, 5000, 12}}, true, 0, 1, {30150, 5000, 11}},
        {"equal positions", {{30000, 5000, 12}, {30000, 5000, 12}}, false, 0, 0, {}},
        // Farther: halfway, lowered by half the distance at 45 degrees.
        {"4 mm apart", {{30000, 5000, 12}, {34000, 5000, 12}}, true, 0, 1, {32000, 5000, 2}},
        {"16.001 mm apart", {{30000, 5000, 60}, {46001, 5000, 60}}, false, 0, 0, {}},
        {"15 mm apart but 10 layers between", {{30000, 5000, 60}, {45000, 5000, 50}}, false, 0, 0, {}},
        {"the cheapest pair wins",
         {{30000, 5000, 40}, {33000, 5000, 40}, {30000, 7000, 40}},
         true, 0, 2, {30000, 6000, 35}},
        {"junction below the base layers", {{30000, 5000, 2}, {30150, 5000, 2}}, false, 0, 0, {}},
        {"junction on the lowest base layer", {{30000, 5000, 3}, {30150, 5000, 3}}, true, 0, 1, {30150, 5000, 2}},
        // The closest pair would meet inside the block; the next one meets beside it.
        {"junction inside the model", {{9900, 5000, 10}, {9950, 5000, 10}, {10100, 5000, 10}}, true, 1, 2,
         {10100, 5000, 9}},
    };
    StepScene scene;
    for (const auto& c : cases)
    {
        const std::list<NodePtr> candidates = tops(c.tops);
        PathPlanning::NodePair pair;
        SupportPoint junction;
        const bool paired = scene.planner.getValidNodePair(pair, junction, candidates);
        EXPECT_EQ(paired, c.paired) << c.name;
        // The pair and the junction are compared only if a pair was both found and expected. A
        // mismatch has been reported by the line above.
        if (!paired || !c.paired)
            continue;
        const std::vector<NodePtr> all(candidates.begin(), candidates.end());
        EXPECT_EQ(pair.first, all[c.first]) << c.name;
        EXPECT_EQ(pair.second, all[c.second]) << c.name;
        EXPECT_EQ(text({junction}), text({c.junction})) << c.name;
    }
}

TEST(TreePlanner, PairingSearchesChunksOf250)
{
    StepScene scene;
    // 250 tops 20 mm apart (none pairable) and a 251st 1 mm from the first.
    std::vector<SupportPoint> points;
    // Tops 20 mm apart exceed the merge distance of 16 mm. The last one is near the first, but it
    // falls into the second chunk and the two are not compared.
    for (int i = 0; i < 250; ++i)
        points.push_back({100000 + 20000 * i, 100000, 50});
    points.push_back({101000, 100000, 50});
    PathPlanning::NodePair pair;
    SupportPoint junction;
    EXPECT_FALSE(scene.planner.getValidNodePair(pair, junction, tops(points)));
    // Removes the second point and keeps the first, which brings the list down to 250. The near
    // pair, now first and last, shares a chunk and is found.
    std::vector<SupportPoint> fewer(points.begin() + 1, points.end());
    fewer.insert(fewer.begin(), points.front());
    fewer.erase(fewer.begin() + 1);
    ASSERT_EQ(fewer.size(), 250u);
    EXPECT_TRUE(scene.planner.getValidNodePair(pair, junction, tops(fewer)));

    // Once a pair in the first chunk is joined the list holds 250 and the last one pairs.
    points[2] = {points[1].x + 1000, 100000, 50};
    PathPlanning::NodeList active;
    // Joining points 1 and 2 takes two entries out and puts their junction in: 251 - 2 + 1 = 250.
    // That brings the last top into the first chunk, where it pairs with the first.
    for (const SupportPoint& p : points)
        active.push_back(node({p}));
    scene.planner.groupPaths(active);
    EXPECT_TRUE(active[1]->getParent() && active[1]->getParent() == active[2]->getParent());
    ASSERT_TRUE(active[250]->getParent());
    EXPECT_EQ(active[250]->getParent(), active[0]->getParent());
    EXPECT_FALSE(active[3]->getParent());
}

TEST(TreePlanner, GroupingSkipsLowTopsAndBranchesThatHaveAJunction)
{
    StepScene scene;
    // The first two tops are close enough, but their junction would be on layer 1. The other two
    // are 1 mm apart on layer 20 and have room to meet.
    PathPlanning::NodeList active{node({{30000, 5000, 2}}), node({{30150, 5000, 2}}), node({{40000, 30000, 20}}),
                                  node({{41000, 30000, 20}})};
    scene.planner.groupPaths(active);
    EXPECT_FALSE(active[0]->getParent() || active[1]->getParent());
    const NodePtr junction = active[2]->getParent();
    ASSERT_TRUE(junction);
    EXPECT_EQ(junction, active[3]->getParent());
    // The earlier node of the pair becomes the left child. The junction starts with one point, its
    // own place, and no top contact, because the branches still have to reach it.
    EXPECT_EQ(junction->leftChild, active[2]);
    EXPECT_EQ(junction->rightChild, active[3]);
    EXPECT_FALSE(junction->topContact);
    EXPECT_EQ(junction->points.size(), 1u);
    // Grouping again pairs nothing new: both branches head for their junction already.
    scene.planner.groupPaths(active);
    EXPECT_EQ(active[2]->getParent(), junction);
    EXPECT_FALSE(junction->getParent());
}

TEST(TreePlanner, CombiningCloseBranches)
{
    // The limit is exclusive: 1000 apart with a distance of 1000 does not combine. Both branches
    // must also have come down to the layer asked for, which the one on layer 14 has not. The 1.25
    // layers of drop from 12 end on layer 10, the next whole layer below, so the branches lean no
    // more than 45 degrees.
    const struct
    {
        const char* name;
        SupportPoint a, b;
        bool combined;
        SupportPoint junction;
    } cases[] = {
        // 0.5 mm apart at layer 12: halfway, 0.25 mm lower at 45 degrees is 1.25 layers.
        {"closer than the post radius", {30000, 5000, 12}, {30500, 5000, 12}, true, {30250, 5000, 10}},
        {"on the same spot", {30000, 5000, 12}, {30000, 5000, 12}, true, {30000, 5000, 12}},
        {"one post radius apart", {30000, 5000, 12}, {31000, 5000, 12}, false, {}},
        {"one above the layer", {30000, 5000, 14}, {30500, 5000, 11}, false, {}},
    };
    for (const auto& c : cases)
    {
        StepScene scene;
        PathPlanning::NodeList active{node({c.a}), node({c.b})};
        scene.planner.combinePaths(active, 12, 1000);
        // Combining only links the two branches to their new parent. They stay in the active list,
        // since they have yet to grow down to the junction.
        ASSERT_EQ(active.size(), 2u);
        const NodePtr junction = active[0]->getParent();
        EXPECT_EQ(junction != nullptr, c.combined) << c.name;
        if (!junction)
            continue;
        EXPECT_EQ(junction, active[1]->getParent()) << c.name;
        EXPECT_EQ(junction->leftChild, active[0]);
        EXPECT_EQ(junction->rightChild, active[1]);
        EXPECT_EQ(text(junction->points), text({c.junction})) << c.name;
    }
}

// A branch that already heads for a junction may be taken over by a closer neighbour. It then has
// to be unlinked from the old junction on both sides, or the tree would hold it twice.
TEST(TreePlanner, CombiningLeavesAnEarlierJunction)
{
    StepScene scene;
    // a and c head for a junction 10 layers lower; b comes within 0.3 mm of a at layer 20.
    const NodePtr a = node({{30000, 5000, 25}, {30000, 5000, 20}});
    const NodePtr c = node({{36000, 5000, 25}, {36000, 5000, 20}});
    const NodePtr b = node({{30300, 5000, 20}});
    const NodePtr old = node({{33000, 5000, 10}}, false);
    old->leftChild = a;
    old->rightChild = c;
    a->setParent(old);
    c->setParent(old);
    PathPlanning::NodeList active{a, c, b};
    scene.planner.combinePaths(active, 20, 1000);
    const NodePtr junction = a->getParent();
    ASSERT_TRUE(junction);
    EXPECT_NE(junction, old);
    EXPECT_EQ(b->getParent(), junction);
    // c keeps heading for the old junction, which it alone reaches now.
    EXPECT_EQ(c->getParent(), old);
    // The slot of the branch that left is emptied and the other child keeps its own, so code that
    // walks the tree has to accept a missing left child.
    EXPECT_FALSE(old->leftChild);
    EXPECT_EQ(old->rightChild, c);
    // The repeated last point is expected: c gets its place on layer 20 added once more when its
    // partner leaves.
    EXPECT_EQ(text(c->points), "(36000,5000,25)(36000,5000,20)(36000,5000,20)");
}

TEST(TreePlanner, ProgressOfTheLayerLoop)
{
    StepScene scene;
    ProgressLog log;
    // 132 layers over 66 units: every second layer, never twice the same.
    std::vector<SupportPath> paths{StepScene::contact(60000, 60000, 132)};
    scene.planner.generateTopPaths(paths);
    // The tip step has added a second point three layers down. Taking it off again makes the
    // branch start on layer 132, so the loop runs over all 132 layers.
    paths[0].points.pop_back();
    scene.planner.generateMiddlePaths(paths, &ProgressLog::record, &log, 29, 95);
    ASSERT_EQ(log.values.size(), 66u);
    for (std::size_t i = 0; i < log.values.size(); ++i)
        EXPECT_EQ(log.values[i], 30 + static_cast<int>(i));

    // The whole run starts a tenth into its range.
    ProgressLog whole;
    PathPlanning::NodeList roots;
    // The range from 22 to 95 is 73 units wide, and a whole tenth of it is 7, which makes 29 the
    // first value.
    scene.planner.generatePaths({StepScene::contact(60000, 60000, 40)}, roots, &ProgressLog::record, &whole, 22, 95);
    ASSERT_FALSE(whole.values.empty());
    EXPECT_EQ(whole.values.front(), 29);
    for (std::size_t i = 1; i < whole.values.size(); ++i)
        EXPECT_GT(whole.values[i], whole.values[i - 1]);
    EXPECT_LE(whole.values.back(), 95);
    EXPECT_EQ(roots.size(), 1u);
}

TEST(TreePlanner, RunsThatPlanNothing)
{
    StepScene scene;
    const NodePtr marker = node({{1, 2, 3}});
    ProgressLog log;

    // With no contacts the run succeeds, reports nothing and leaves the caller's list alone. The
    // marker node would be missing if the list had been cleared.
    PathPlanning::NodeList roots{marker};
    EXPECT_EQ(scene.planner.generatePaths({}, roots, &ProgressLog::record, &log, 0, 100), 0);
    EXPECT_EQ(roots, PathPlanning::NodeList{marker});
    EXPECT_TRUE(log.values.empty());

    const struct
    {
        const char* name;
        // The lambdas capture nothing, so they convert to this plain function pointer. Each spoils
        // one setting of an otherwise default set.
        void (*spoil)(SupportParam&);
    } refused[] = {
        {"angle 0", [](SupportParam& p) { p.overhangAngle = 0.0f; }},
        {"layer height 0", [](SupportParam& p) { p.layerHeight = 0.0f; }},
        {"post diameter NaN", [](SupportParam& p) { p.postDiameter = std::nanf(""); }},
        {"negative tip layers", [](SupportParam& p) { p.tipLayers = -1; }},
    };
    for (const auto& c : refused)
    {
        SupportParam param;
        c.spoil(param);
        scene.planner.setSupportParam(param);
        // The marker is put back for each case, because a refused run returns non-zero and empties
        // the list, unlike a run without contacts.
        roots = {marker};
        EXPECT_NE(scene.planner.generatePaths({StepScene::contact(60000, 60000, 40)}, roots, &ProgressLog::record,
                                              &log, 0, 100),
                  0)
            << c.name;
        EXPECT_TRUE(roots.empty()) << c.name;
        EXPECT_TRUE(log.values.empty()) << c.name;
    }
}

TEST(TreePlanner, TreesReachThePlateOverEmptySlices)
{
    // This cache has not sliced anything, so there are no layers to probe and no obstacles. The
    // planner must still bring each branch down to layer 0.
    support::ModelSliceData empty;
    PathPlanning planner(&empty);
    planner.setSupportParam(SupportParam());
    std::vector<SupportPath> contacts;
    // The contacts lie at x 0, 1000, 4000, 9000 and 16000 on layers 20 to 48, so the gaps and
    // heights differ. The one at -50000 is too far off to join and starts one layer above the
    // plate.
    for (int i = 0; i < 5; ++i)
        contacts.push_back(StepScene::contact(1000 * i * i, 0, 20 + 7 * i));
    contacts.push_back(StepScene::contact(-50000, 0, 1));
    PathPlanning::NodeList roots;
    planner.generatePaths(contacts, roots, nullptr, nullptr, 0, 100);
    ASSERT_FALSE(roots.empty());
    int reached = 0;
    // Counts the nodes that still hold a contact. All six must be found, whether they stand alone
    // or hang in a shared tree.
    treeplan::forEachNode(roots, [&](const PathNode& n, const PathNode&) { reached += n.topContact ? 1 : 0; });
    EXPECT_EQ(reached, 6);
    for (const NodePtr& root : roots)
        EXPECT_EQ(root->points.back().layer, 0);
}

namespace
{
// A floor of 10 x 10 mm on the plate up to layer 19, the model a contact may end on.
struct FloorScene
{
    support::ModelInfo info = treeplan::sceneOf({treeplan::box(0, 0, 0, 10, 10, 4)});
    support::ModelSliceData cache;
    PathPlanning planner{&cache};

    // Unlike the other scene, this one plans nothing in its constructor, so the node margin stays
    // 0 until run() is called. Tests that skip run() work with that value.
    explicit FloorScene(SupportParam param = SupportParam())
    {
        cache.sliceModel(info, param, nullptr, nullptr, 0, 10);
        planner.setSupportParam(param);
    }

    PathPlanning::NodeList run(std::vector<SupportPath> contacts)
    {
        PathPlanning::NodeList roots;
        planner.generatePaths(contacts, roots, nullptr, nullptr, 0, 100);
        return roots;
    }
};
} // namespace

TEST(TreePlanner, BottomEnds)
{
    // A foot on the model takes three layers and so does the tip. The contact on layer 26 has
    // exactly six layers above its end on 20 and is kept; the one on 24 has only four and is
    // dropped. A footTop of -1 means that no separate foot is expected.
    const struct
    {
        const char* name;
        int baseLayers;
        SupportPath contact;
        bool kept;
        int footTop; // layer where the straight lowest segment begins
        bool bottomContact;
    } cases[] = {
        // Drawn towards the floor on its way down, then straight over the base layers.
        {"on the plate with a base", 2, StepScene::contact(30000, 5000, 12), true, 2, true},
        {"on the plate without a base", 0, StepScene::contact(30000, 5000, 12), true, -1, false},
        // The branch touches the floor (top layer 19) and ends on layer 20.
        {"on the model, contact 4 layers above", 2, StepScene::contact(5000, 5000, 24), false, 0, false},
        {"on the model, contact 6 layers above", 2, StepScene::contact(5000, 5000, 26), true, 23, true},
        // The base would reach the contact: it is cut back, the column stays.
        {"a short column on the plate", 2, StepScene::contact(30000, 5000, 1), true, 1, true},
    };
    for (const auto& c : cases)
    {
        SupportParam param;
        param.baseLayers = c.baseLayers;
        FloorScene scene(param);
        const PathPlanning::NodeList roots = scene.run({c.contact});
        ASSERT_EQ(roots.size(), c.kept ? 1u : 0u) << c.name;
        if (!c.kept)
            continue;
        const std::vector<SupportPoint>& pts = roots[0]->points;
        ASSERT_GE(pts.size(), 2u);
        EXPECT_EQ(pts.front(), c.contact.points.front()) << c.name;
        EXPECT_EQ(roots[0]->bottomContact, c.bottomContact) << c.name;
        // The last two points bound the lowest segment, so the one before the last tells where the
        // foot begins. Without a base, no point may lie on layers 1 or 2, where a foot would
        // start.
        if (c.footTop >= 0)
        {
            EXPECT_EQ(pts[pts.size() - 2].layer, c.footTop) << c.name << ": " << text(pts);
        }
        else
        {
            for (const SupportPoint& p : pts)
                EXPECT_TRUE(p.layer == 0 || p.layer > 2) << c.name << ": " << text(pts);
        }
    }
    FloorScene scene;
    const PathPlanning::NodeList onModel = scene.run({StepScene::contact(5000, 5000, 26)});
    ASSERT_EQ(onModel.size(), 1u);
    // Layer 23 appears twice because the tip ends and the foot begins at the same place.
    EXPECT_EQ(text(onModel[0]->points), "(5000,5000,26)(5000,5000,23)(5000,5000,23)(5000,5000,20)");
}

TEST(TreePlanner, ShortTrunkPromotesItsBranches)
{
    FloorScene scene;
    // The trunk's junction is one layer above its foot on the model, less than the foot's
    // three layers: each branch goes straight on to the foot point.
    const NodePtr trunk = node({{0, 0, 21}, {0, 0, 20}}, false);
    trunk->bottomContact = true;
    const NodePtr left = node({{-1000, 0, 30}, {-1000, 0, 27}, {0, 0, 21}});
    const NodePtr right = node({{1000, 0, 30}, {1000, 0, 27}, {0, 0, 21}});
    trunk->leftChild = left;
    trunk->rightChild = right;
    left->setParent(trunk);
    right->setParent(trunk);
    // The foot needs layers 20 to 23, but the trunk begins on 21. Each branch drops its junction
    // point and gets one on layer 23 on the line to the foot: from -1000 on layer 27, four of the
    // seven layers give -428 after rounding toward zero. The trunk itself is not stored.
    EXPECT_TRUE(scene.planner.backAdjustPath(trunk, {0, 0, 20}, 3));
    EXPECT_EQ(scene.planner.nodes(), (PathPlanning::NodeList{left, right}));
    EXPECT_EQ(text(left->points), "(-1000,0,30)(-1000,0,27)(-428,0,23)(0,0,20)");
    EXPECT_EQ(text(right->points), "(1000,0,30)(1000,0,27)(428,0,23)(0,0,20)");
    EXPECT_TRUE(left->bottomContact && right->bottomContact);

    // Branches too short themselves are let go.
    const NodePtr low = node({{0, 0, 21}, {0, 0, 20}}, false);
    // This branch starts on layer 22, below the 23 a three-layer foot needs, so nothing can be
    // promoted. The call returns false and undoes the links in both directions.
    const NodePtr stub = node({{0, 0, 22}, {0, 0, 21}});
    low->leftChild = stub;
    stub->setParent(low);
    EXPECT_FALSE(scene.planner.backAdjustPath(low, {0, 0, 20}, 3));
    EXPECT_FALSE(low->leftChild || stub->getParent());
}

TEST(TreePlanner, SingleChildChainsCollapse)
{
    FloorScene scene;
    // contact -> junction -> junction -> plate; the middle points continue the line in space.
    const NodePtr contact = node({{0, 0, 30}, {0, 0, 27}, {300, 0, 24}});
    const NodePtr middle = node({{300, 0, 24}, {600, 0, 21}}, false);
    const NodePtr root = node({{600, 0, 21}, {900, 0, 18}, {900, 0, 0}}, false);
    root->bottomContact = true;
    root->modelIndex = 4;
    middle->leftChild = contact;
    contact->setParent(middle);
    // The only child sits in the right slot here and in the left slot one level up, so both
    // positions are covered.
    root->rightChild = middle;
    middle->setParent(root);
    scene.planner.optimizePath(root);
    // The root object survives and takes over the contact's points and its top contact flag, while
    // its own bottom end and model number stay. Pointers to the root held elsewhere remain good.
    EXPECT_EQ(text(root->points), "(0,0,30)(0,0,27)(900,0,18)(900,0,0)");
    EXPECT_TRUE(root->topContact);
    EXPECT_TRUE(root->bottomContact);
    EXPECT_EQ(root->modelIndex, 4);
    EXPECT_FALSE(root->leftChild || root->rightChild);

    // A junction with two branches stays; a chain below either branch collapses.
    const NodePtr a = node({{0, 0, 30}, {0, 0, 20}});
    const NodePtr b = node({{0, 0, 20}, {500, 0, 10}}, false);
    const NodePtr c = node({{2000, 0, 30}, {500, 0, 10}});
    const NodePtr fork = node({{500, 0, 10}, {500, 0, 0}}, false);
    b->leftChild = a;
    a->setParent(b);
    fork->leftChild = b;
    fork->rightChild = c;
    b->setParent(fork);
    c->setParent(fork);
    scene.planner.optimizePath(fork);
    // The fork has two children and keeps its own path. Its left child b absorbs a but is still
    // the same node, so the fork's link to it needs no change.
    EXPECT_EQ(fork->leftChild, b);
    EXPECT_EQ(text(b->points), "(0,0,30)(0,0,20)(500,0,10)");
    EXPECT_TRUE(b->topContact);
}

TEST(TreePlanner, GrowthEndsOnTheModel)
{
    FloorScene scene;
    // A branch heading for a junction across the floor's edge touches the floor.
    const NodePtr branch = node({{12000, 5000, 30}, {12000, 5000, 22}});
    const NodePtr target = node({{8000, 5000, 12}}, false);
    target->leftChild = branch;
    branch->setParent(target);
    PathPlanning::NodeList active{branch};
    bool ended = false;
    for (int layer = 22; layer >= 1 && !ended; --layer)
    {
        scene.planner.growPaths(active, layer);
        // A branch that ends is taken out of the active list, so the test follows it through its
        // own pointer instead of the list.
        ended = branch->bottomContact;
    }
    ASSERT_TRUE(ended);
    EXPECT_TRUE(active.empty());
    // The junction it was heading for is given up, and the branch becomes a finished root of its
    // own in nodes().
    EXPECT_FALSE(branch->getParent());
    EXPECT_EQ(scene.planner.nodes(), PathPlanning::NodeList{branch});
    const SupportPoint& foot = branch->points.back();
    int model = -1;
    // On the floor's top or against its side.
    EXPECT_TRUE(scene.cache.isPointInPolygon({foot.x, foot.y}, foot.layer - 1, false, model)) << text(branch->points);
}

TEST(TreePlanner, ContactsAtTheEdgesOfTheSlices)
{
    // The scene's slices hold layers 0 to 19.
    StepScene scene;
    // These are the plate, one layer above it, the tip height of three layers, the last sliced
    // layer and a layer above all slices.
    const int layers[] = {0, 1, 3, 19, 25};
    std::vector<SupportPath> contacts;
    // A spacing of 20 mm is more than the merge distance, so each contact has to reach the plate
    // by itself.
    for (std::size_t i = 0; i < std::size(layers); ++i)
        contacts.push_back(StepScene::contact(60000 + 20000 * static_cast<int>(i), 60000, layers[i]));
    PathPlanning::NodeList roots;
    scene.planner.generatePaths(contacts, roots, nullptr, nullptr, 0, 100);
    std::vector<int> reached;
    treeplan::forEachNode(roots, [&](const PathNode& n, const PathNode& root) {
        if (n.topContact)
            reached.push_back(n.points.front().layer);
        EXPECT_EQ(root.points.back().layer, 0);
    });
    // Sorting makes the comparison independent of the order in which the planner returns its
    // roots.
    std::sort(reached.begin(), reached.end());
    EXPECT_EQ(reached, std::vector<int>(std::begin(layers), std::end(layers)));
}

TEST(TreePlanner, UncalledPairOperations)
{
    StepScene scene;
    // The nodes are 3 mm and 4 mm apart in x and y, which gives exactly 5000 before the height
    // term of 1000 is added or taken off.
    const NodePtr a = node({{30000, 5000, 20}});
    const NodePtr b = node({{33000, 9000, 15}});
    float far = 0, near = 0;
    // 5 mm apart, 5 layers of 0.2 mm between them at 45 degrees: 1 mm either way.
    scene.planner.calcDistance(far, near, a, b);
    EXPECT_FLOAT_EQ(far, 6000.0f);
    EXPECT_FLOAT_EQ(near, 4000.0f);

    // The last node has the same position as a. Equal positions do not form a pair, so the winner
    // is the third node, 2 mm away, and not the one at distance 0.
    std::list<NodePtr> candidates{a, b, node({{30000, 7000, 20}}), node({{30000, 5000, 20}})};
    PathPlanning::NodePair pair;
    ASSERT_TRUE(scene.planner.getClosestNodePair(candidates, pair));
    EXPECT_EQ(pair.first, a);
    EXPECT_EQ(pair.second, *std::next(candidates.begin(), 2));

    // Taking a node out unlinks its branches and every junction below it.
    const NodePtr low = node({{0, 0, 5}}, false);
    const NodePtr mid = node({{0, 0, 10}}, false);
    const NodePtr top = node({{0, 0, 20}});
    low->leftChild = mid;
    mid->setParent(low);
    mid->leftChild = top;
    top->setParent(mid);
    // The node in the middle has links both ways. All four pointers must be cleared, or the branch
    // above and the junction below would still lead to a node that is no longer in the tree.
    scene.planner.removePathNode(mid);
    EXPECT_FALSE(mid->leftChild || top->getParent() || low->leftChild || mid->getParent());
}

TEST(TreePlanner, FilterKeepsRootsOutsideTheClearance)
{
    FloorScene scene;
    // The first root stands free on the plate and the second ends on top of the floor. Both must
    // pass the filter, so ending on the model alone is no reason to drop a root.
    PathPlanning::NodeList roots = scene.run({StepScene::contact(40000, 5000, 30), StepScene::contact(5000, 5000, 40)});
    ASSERT_EQ(roots.size(), 2u);
    scene.planner.filterPaths();
    EXPECT_EQ(scene.planner.nodes().size(), 2u);
    // A root inside the floor's clearance all the way down is left out.
    const NodePtr hugging = node({{10500, 5000, 15}, {10500, 5000, 5}});
    // With a foot of 0 layers this call serves to put the hand-built root among the finished
    // nodes, where the filter can find it.
    EXPECT_TRUE(scene.planner.backAdjustPath(hugging, {10500, 5000, 5}, 0));
    scene.planner.filterPaths();
    EXPECT_EQ(scene.planner.nodes().size(), 2u);
    EXPECT_EQ(std::count(scene.planner.nodes().begin(), scene.planner.nodes().end(), hugging), 0);
}

TEST(TreePlanner, JunctionReachedOverTheModelIsGivenUp)
{
    FloorScene scene;
    // Two branches have just joined at a junction on layer 20, right over the floor's edge
    // (its top layer is 19): the way below touches the floor, so both end there.
    const NodePtr junction = node({{10200, 5000, 20}}, false);
    const NodePtr left = node({{9000, 5000, 30}, {9000, 5000, 27}, {10200, 5000, 20}});
    const NodePtr right = node({{11400, 5000, 30}, {11400, 5000, 27}, {10200, 5000, 20}});
    junction->leftChild = left;
    junction->rightChild = right;
    left->setParent(junction);
    right->setParent(junction);
    PathPlanning::NodeList active{junction};
    scene.planner.growPaths(active, 20);
    EXPECT_TRUE(active.empty());
    // The junction is not kept as a root. Its two branches take its place, left before right, each
    // with its own bottom end.
    EXPECT_EQ(scene.planner.nodes(), (PathPlanning::NodeList{left, right}));
    for (const NodePtr& branch : {left, right})
    {
        EXPECT_TRUE(branch->bottomContact);
        EXPECT_FALSE(branch->getParent());
        const SupportPoint& foot = branch->points.back();
        EXPECT_EQ(foot.layer, 20);
        int model = -1;
        // The foot is on layer 20, so the layer below it is asked. At x 10200 that test would miss
        // the floor, which means the feet have to be moved onto it.
        EXPECT_TRUE(scene.cache.isPointInPolygon({foot.x, foot.y}, 19, false, model)) << text(branch->points);
        // Both branches end at one common point, so they still meet although the junction is gone.
        EXPECT_EQ(text({branch->points.back()}), text({left->points.back()}));
    }
    EXPECT_FALSE(junction->leftChild || junction->rightChild);
}

// Pillar supports: tips, the column search, bases, removal, cross links, contact normals
// and the pillar pipeline of the generator.
#include "SlicerTestSupport.h"
#include "TreePlanTestSupport.h"

#include "ModelSliceData.h"
#include "PillarSupport.h"
#include "SupportGenerator.h"
#include "SupportGeneratorImpl.h"
#include "SupportLink.h"
#include "SupportMesh.h"
#include "SupportNormal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using support::PathNode;
using support::PillarSupport;
using support::SupportLink;
using support::SupportParam;
using support::SupportPath;
using support::SupportPoint;

namespace
{

// Slices a scene once with default parameters and keeps the result. Planners and linkers receive
// the cache by address, so the tests declare the scene before them and it outlives them.
struct Sliced
{
    support::ModelSliceData cache;
    explicit Sliced(const support::ModelInfo& models) { cache.sliceModel(models, SupportParam(), nullptr, nullptr, 0, 10); }
    // The highest layer where the model holds p, from the cache's own point test.
    int topAt(const ClipperLib::IntPoint& p) const
    {
        // Starting from -1 gives a point outside every layer its own answer, which the callers'
        // ASSERT_GT checks turn into a failure instead of a wrong expected layer.
        int model = -1, top = -1;
        // The scan does not stop at the first miss, so a point under an overhang yields the upper
        // part's top, not the top of the lowest solid piece.
        for (int l = 0; l < static_cast<int>(cache.layerPolygons().size()); ++l)
            if (cache.isPointInPolygon(p, l, false, model))
                top = l;
        return top;
    }
};

// Builds the input of the pipeline: a path holding just its contact point. x and y are microns and
// layer counts steps of 0.2 mm, so (5000, 5000, 50) lies at 5 mm, 5 mm, 10 mm. The normal is
// stored as given, so callers pass unit length; the default points straight down.
SupportPath contact(ClipperLib::cInt x, ClipperLib::cInt y, int layer, float nx = 0, float ny = 0, float nz = -1)
{
    SupportPath p;
    p.points.push_back({x, y, layer});
    p.normal[0] = nx;
    p.normal[1] = ny;
    p.normal[2] = nz;
    p.modelIndex = 0;
    return p;
}

// Builds a finished vertical pillar as the linker takes it, with points ordered from the top down.
// The second point sits 3 layers under the top, the same drop that makeSupportTop gives a straight
// tip with default parameters.
std::shared_ptr<PathNode> pillar(ClipperLib::cInt x, ClipperLib::cInt y, int top, int foot)
{
    auto node = std::make_shared<PathNode>();
    node->points = {{x, y, top}, {x, y, top - 3}, {x, y, foot}};
    node->modelIndex = 0;
    node->bottomContact = true;
    return node;
}

// Something tall far away, so that every layer exists and nothing is near.
support::ModelInfo farTower()
{
    // At 0.2 mm a layer, 60 mm make about 300 layers, enough for pillars that reach layer 250. The
    // box stands 300 mm out, so it cannot block links near the origin.
    return treeplan::sceneOf({treeplan::box(300, 300, 0, 302, 302, 60)});
}

} // namespace

TEST(PillarSupport, TipsAlongTheNormal)
{
    SupportParam leaning;
    leaning.tipLayers = 20;
    struct Row
    {
        const char* name;
        SupportPath path;
        SupportParam param;
        bool tip;
        SupportPoint expected;
    };
    // A tip's length is its layer count times 0.2 mm. Three layers are 0.6 mm, so a normal with x
    // 0.8 shifts the end 480 microns, to 5480, while the full 3 layers are still dropped. With 20
    // layers the shift would be 4 mm times 0.8, or 3200 microns. It is held to 2000, and the drop
    // shrinks in the same ratio: 20 * 2000 / 3200 = 12.5, expected as 13 layers, so 50 becomes 37.
    const Row rows[] = {
        {"straight down", contact(5000, 5000, 50), SupportParam(), true, {5000, 5000, 47}},
        {"leaning a little", contact(5000, 5000, 50, 0.8f, 0, -0.6f), SupportParam(), true, {5480, 5000, 47}},
        {"leaning out is held to one post diameter", contact(5000, 5000, 50, 0.8f, 0, -0.6f), leaning, true,
         {7000, 5000, 37}},
        {"on the plate", contact(5000, 5000, 0), SupportParam(), false, {}},
        {"facing sideways", contact(5000, 5000, 50, 1, 0, 0), SupportParam(), false, {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::vector<SupportPath> paths{row.path};
        PillarSupport::makeSupportTop(paths, row.param);
        // A contact that can carry no tip is erased from the vector rather than left with one
        // point, so later stages do not meet it.
        ASSERT_EQ(paths.size(), row.tip ? 1u : 0u);
        // The vector is empty here, so reading paths[0] below would be out of range.
        if (!row.tip)
            continue;
        ASSERT_EQ(paths[0].points.size(), 2u);
        EXPECT_EQ(paths[0].points[1], row.expected);
    }
}

TEST(PillarSupport, ColumnEnds)
{
    // A pedestal under the pillars, a low wall 1.2 mm beside one, a wall 0.2 mm beside another.
    Sliced scene(treeplan::sceneOf({treeplan::box(0, 0, 0, 10, 10, 2), treeplan::box(26.2f, 0, 0, 27, 10, 0.3f),
                                    treeplan::box(45.2f, 0, 0, 46, 10, 4), treeplan::box(300, 300, 0, 302, 302, 60)}));
    // The expected feet are derived from the sliced layers instead of fixed numbers, so they
    // follow however the slicer rounds a box's top.
    const int pedestal = scene.topAt({5000, 5000});
    const int wall = scene.topAt({45500, 5000});
    // These bounds keep the expected feet well above layer 0, so a landing on the model cannot be
    // mistaken for one on the plate.
    ASSERT_GT(pedestal, 3);
    ASSERT_GT(wall, 10);
    PillarSupport planner(&scene.cache);
    // One contact for each way a column can end, in the order of the checks below. The last starts
    // at layer 2, less than the 3 layers of a default tip.
    std::vector<SupportPath> paths{contact(5000, 5000, 60), contact(15000, 5000, 60), contact(25000, 5000, 60),
                                   contact(45000, 5000, 60), contact(60000, 5000, 2)};
    // The order matters: the column search continues from the tip's end, and the base stage reads
    // where the column stopped. Each stage edits the same vector in place.
    PillarSupport::makeSupportTop(paths, SupportParam());
    planner.makeSupportPath(paths, SupportParam(), nullptr, nullptr, 0, 90);
    planner.makeSupportBase(paths, SupportParam());
    // The checks below address paths by position, so a path dropped by a stage would shift all
    // that follow it.
    ASSERT_EQ(paths.size(), 5u);

    // The landing keeps the foot's base layers above the model.
    const std::vector<SupportPoint> landed{{5000, 5000, 60}, {5000, 5000, 57}, {5000, 5000, pedestal + 2},
                                           {5000, 5000, pedestal}};
    EXPECT_EQ(paths[0].points, landed);
    EXPECT_TRUE(paths[0].bottomContact);
    // A clear base zone gets a base.
    const std::vector<SupportPoint> based{{15000, 5000, 60}, {15000, 5000, 57}, {15000, 5000, 2}, {15000, 5000, 0}};
    EXPECT_EQ(paths[1].points, based);
    EXPECT_TRUE(paths[1].bottomContact);
    // A base zone crossing the model's clearance gets none.
    const std::vector<SupportPoint> bare{{25000, 5000, 60}, {25000, 5000, 57}, {25000, 5000, 0}};
    EXPECT_EQ(paths[2].points, bare);
    EXPECT_FALSE(paths[2].bottomContact);
    // Beside a wall within a tip radius the pillar ends on the sixth layer against it.
    ASSERT_EQ(paths[3].points.size(), 4u);
    // Counted downwards with the wall's top layer as the first, the sixth is wall - 5.
    EXPECT_EQ(paths[3].points[3].layer, wall - 5);
    // The foot leaves the column's axis: the wall face is at 45200, and 45300 puts the end 100
    // microns inside it, so that the pillar really meets the model.
    EXPECT_EQ(paths[3].points[3].x, 45300);
    // The last point on the axis is two layers above the foot, the same base height as in the
    // landing on the pedestal.
    EXPECT_EQ(paths[3].points[2], (SupportPoint{45000, 5000, wall - 3}));
    EXPECT_TRUE(paths[3].bottomContact);
    // A tip on the plate needs no column.
    const std::vector<SupportPoint> low{{60000, 5000, 2}, {60000, 5000, 0}};
    // A 3 layer tip from layer 2 would end at -1; it is cut at the plate, so the tip's end is
    // already the foot.
    EXPECT_EQ(paths[4].points, low);
    EXPECT_FALSE(paths[4].bottomContact);
}

TEST(PillarSupport, PillarsHuggingTheModelAreRemoved)
{
    Sliced scene(treeplan::sceneOf({treeplan::box(0, 0, 0, 10, 10, 12)}));
    PillarSupport planner(&scene.cache);
    // Only the pillar 3 mm away should survive. The empty path checks that removal copes with a
    // path that has no points to read.
    std::vector<SupportPath> paths{
        {},
        contact(10500, 5000, 55), // 0.5 mm beside the wall all the way down
        contact(13000, 5000, 55), // 3 mm away
        contact(20000, 5000, 2),  // spans one layer after its tip
    };
    for (SupportPath& p : paths)
        if (!p.points.empty())
            p.points.push_back({p.points[0].x, p.points[0].y, std::max(0, p.points[0].layer - 1 - 50)});
    // The loop put this foot at layer 0; moving it to 1 leaves a single layer below the contact,
    // which is the short case to be removed.
    paths[3].points.back().layer = 1;
    planner.removeAttachedSupport(paths, SupportParam());
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].points[0].x, 13000);
}

TEST(PillarSupport, CheckPath)
{
    Sliced scene(treeplan::sceneOf({treeplan::box(0, 0, 0, 10, 10, 4)}));
    PillarSupport planner(&scene.cache);
    const auto path = [](std::vector<SupportPoint> points) {
        SupportPath p;
        p.points = std::move(points);
        return p;
    };
    // A path without points crosses nothing and counts as clear.
    EXPECT_TRUE(planner.checkPath(SupportPath()));
    EXPECT_TRUE(planner.checkPath(path({{15000, 5000, 40}, {15000, 5000, 0}})));
    EXPECT_FALSE(planner.checkPath(path({{5000, 5000, 40}, {5000, 5000, 0}})));
    // Crossing between points must be found, not just at them. The slanted segment passes x =
    // 10000 at layer 25, above the box, but by layer 20 it is at about x = 8333, inside the
    // outline.
    EXPECT_FALSE(planner.checkPath(path({{15000, 5000, 40}, {5000, 5000, 10}, {5000, 5000, 5}})));
    // Both points lie inside the box's outline, so only their negative layers make the path clear.
    EXPECT_TRUE(planner.checkPath(path({{5000, 5000, -2}, {5000, 5000, -20}}))) << "nothing lies below the plate";
}

TEST(PillarSupport, NodesBecomeSupportsByTheirEnds)
{
    support::SupportMesh shapes;
    shapes.initialize(support::Pillar, 1.0f, 0.3f, 0.4f, 1.8f, 16);
    // The points share one x and y because the choice under test depends on the number of points,
    // the last layer and the top flag. The bottom flag is set in every row and so decides nothing
    // here.
    const auto node = [](std::vector<int> layers, bool top) {
        auto n = std::make_shared<PathNode>();
        for (int l : layers)
            n->points.push_back({0, 0, l});
        n->topContact = top;
        n->bottomContact = true;
        n->modelIndex = 0;
        return n;
    };
    struct Row
    {
        const char* name;
        std::shared_ptr<PathNode> node;
        bool touchPlatformOnly;
        bool kept;
    };
    // Ending above layer 0 means ending on the model. A two point node with a top contact is
    // dropped there even when the model may be touched, while one with four points is dropped only
    // under touchPlatformOnly. A node without a top contact is a link segment: its lower end rests
    // on another pillar, so neither rule applies to it.
    const Row rows[] = {
        {"two points onto the model", node({20, 6}, true), false, false},
        {"two points onto the plate", node({20, 0}, true), true, true},
        {"link segment onto a pillar", node({20, 6}, false), true, true},
        {"four points onto the model", node({40, 30, 5, 3}, true), false, true},
        {"four points onto the model, plate only", node({40, 30, 5, 3}, true), true, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SupportParam param;
        param.touchPlatformOnly = row.touchPlatformOnly;
        // One list for the single model; the node's modelIndex of 0 selects it.
        support::SupportLists lists(1);
        support::SupportGeneratorImpl::appendPillarSupports(shapes, {row.node}, param, lists);
        EXPECT_EQ(lists[0].size(), row.kept ? 1u : 0u);
    }
}

TEST(SupportLink, DistancesAndRise)
{
    Sliced scene(farTower());
    struct Row
    {
        const char* name;
        ClipperLib::cInt apart;
        bool linked;
    };
    // Pillars can be too close as well as too far apart. The 8 mm row is linked because neither
    // pillar has a nearer partner; FarLinksOnlyForLonelyPillars covers the opposite case.
    const Row rows[] = {
        {"2.4 mm", 2400, false}, {"3 mm", 3000, true}, {"8 mm, both lonely", 8000, true}, {"13 mm", 13000, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SupportLink link;
        link.init(&scene.cache, SupportParam());
        std::vector<std::shared_ptr<PathNode>> out;
        link.linkSupports({pillar(0, 0, 250, 0), pillar(row.apart, 0, 250, 0)}, out);
        // The linker puts the segments first and the pillars last, so whatever precedes the final
        // two nodes is a link. The other link tests rely on the same order.
        const std::size_t segments = out.size() - 2;
        EXPECT_EQ(segments > 0, row.linked);
        for (std::size_t i = 0; i < segments; ++i)
        {
            ASSERT_EQ(out[i]->points.size(), 2u);
            const int rise = out[i]->points[0].layer - out[i]->points[1].layer;
            // A far link rises at 45 degrees: 8000 microns are 40 layers of 200 microns. The near
            // link is steeper, with 30 layers or 6 mm of rise over 3 mm. Rows without links never
            // reach this check.
            EXPECT_EQ(rise, row.apart == 3000 ? 30 : static_cast<int>(std::round(row.apart / 200.0)));
            // Both ends rest on pillars and not on the model. The clear top flag also matters
            // later, since appendPillarSupports would drop a two point node with a top contact
            // that ends above the plate.
            EXPECT_FALSE(out[i]->topContact || out[i]->bottomContact);
            EXPECT_NE(out[i]->points[0].x, out[i]->points[1].x) << "a segment joins two pillars";
        }
    }
}

TEST(SupportLink, FarLinksOnlyForLonelyPillars)
{
    Sliced scene(farTower());
    SupportLink link;
    link.init(&scene.cache, SupportParam());
    std::vector<std::shared_ptr<PathNode>> out;
    // Two pairs 3 mm apart, the pairs 8 mm apart.
    link.linkSupports({pillar(0, 0, 250, 0), pillar(3000, 0, 250, 0), pillar(11000, 0, 250, 0),
                       pillar(14000, 0, 250, 0)},
                      out);
    // Four nodes are the pillars themselves, so this makes sure there are links for the loop to
    // look at.
    ASSERT_GT(out.size(), 4u);
    // Adding 4 on the left, rather than subtracting it from the unsigned size, avoids a wrap to a
    // huge bound.
    for (std::size_t i = 0; i + 4 < out.size(); ++i)
    {
        const ClipperLib::cInt a = out[i]->points[0].x, b = out[i]->points[1].x;
        EXPECT_LE(std::abs(a - b), 3000) << "the 8 mm gap between linked pillars stays open";
    }
}

TEST(SupportLink, LappedLinksKeepTheShorter)
{
    Sliced scene(farTower());
    SupportLink link;
    link.init(&scene.cache, SupportParam());
    std::vector<std::shared_ptr<PathNode>> out;
    // Seen from the first pillar the other two lie 4.3 degrees apart.
    link.linkSupports({pillar(0, 0, 250, 0), pillar(4000, 0, 250, 0), pillar(5000, 376, 250, 0)}, out);
    for (std::size_t i = 0; i + 3 < out.size(); ++i)
    {
        const bool fromFirst = out[i]->points[0].x == 0 || out[i]->points[1].x == 0;
        // 4500 lies between the second pillar's x of 4000 and the third's of 5000, so it tells
        // them apart. Links between other pairs are not restricted here.
        const bool toThird = out[i]->points[0].x >= 4500 || out[i]->points[1].x >= 4500;
        EXPECT_FALSE(fromFirst && toThird);
    }
}

TEST(SupportLink, SegmentsThroughTheModelAreLeftOut)
{
    Sliced open(farTower());
    const auto count = [](support::ModelSliceData& cache) {
        SupportLink link;
        link.init(&cache, SupportParam());
        std::vector<std::shared_ptr<PathNode>> out;
        // At 280 layers, or 56 mm, the pillars extend both below and above the wall of the second
        // scene.
        link.linkSupports({pillar(0, 0, 280, 0), pillar(3000, 0, 280, 0)}, out);
        return out.size() - 2;
    };
    // A wall between the pillars from 20 to 40 mm high.
    Sliced walled(treeplan::sceneOf({treeplan::box(1.2f, -5, 20, 1.8f, 5, 40), treeplan::box(300, 300, 0, 302, 302, 60)}));
    const std::size_t all = count(open.cache);
    const std::size_t some = count(walled.cache);
    // Links clear of the wall must remain: one blocked segment may not cancel the whole pair.
    EXPECT_GT(some, 0u);
    EXPECT_LT(some, all);
}

TEST(SupportLink, ShortPillarsLinkedOnlyToEachOtherLoseTheLink)
{
    Sliced scene(farTower());
    // 8 mm and 40 mm at 0.2 mm a layer.
    for (int height : {40, 200})
    {
        SCOPED_TRACE(height);
        SupportLink link;
        link.init(&scene.cache, SupportParam());
        std::vector<std::shared_ptr<PathNode>> out;
        link.linkSupports({pillar(0, 0, height, 0), pillar(3000, 0, height, 0)}, out);
        // The 50 merely separates the two heights tried; any value from 40 up to 199 would give
        // the same expectations, so the exact limit is not fixed by this test.
        EXPECT_EQ(out.size() > 2, height > 50);
    }
}

TEST(SupportLink, OnlyPillarsOnThePlateWhenAskedSo)
{
    Sliced scene(farTower());
    for (bool plateOnly : {true, false})
    {
        SupportParam param;
        param.touchPlatformOnly = plateOnly;
        SupportLink link;
        link.init(&scene.cache, param);
        std::vector<std::shared_ptr<PathNode>> out;
        // The second pillar's foot is at layer 20, so it stands on the model's side of the rule
        // and may take part in links only when the plate is not required.
        link.linkSupports({pillar(0, 0, 250, 0), pillar(3000, 0, 250, 20)}, out);
        EXPECT_EQ(out.size() > 2, !plateOnly);
    }
}

TEST(SupportNormal, ContactsMoveOntoTheSurface)
{
    // A slab with its underside at 10 mm.
    support::ModelInfo flat = treeplan::sceneOf({treeplan::box(0, 0, 10, 10, 10, 12)});
    // The same slab built upright and turned 90 degrees about X into place.
    auto upright = treeplan::box(0, 10, -10, 10, 12, 0);
    // The rows map (x, y, z) to (x, -z, y). The box's y range 10 to 12 becomes the height and its
    // z range -10 to 0 becomes y 0 to 10, which is the flat slab again. Its underside has the
    // local normal (0, -1, 0), so a normal left unturned would fail.
    cwmesh::Matrix4 turn(1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1);
    support::ModelInfo turned;
    turned.models.push_back(meshInfo(upright, turn));
    // One face on the plane z = x + 10, stretched twice along x: z = x / 2 + 10 in the world.
    auto slope = meshOf({{0, -10, 10}, {10, -10, 20}, {0, 10, 10}}, {0, 2, 1});
    // Normals do not stretch like points. Scaling x by 2 halves the normal's x part, giving (0.5,
    // 0, -1), or (1, 0, -2) / sqrt(5) at unit length. Multiplying by the matrix itself would give
    // (2, 0, -1) / sqrt(5), which is not perpendicular to the stretched face.
    slope->normals = {cwmesh::Vector3(1, 0, -1).normalisedCopy()};
    support::ModelInfo stretched;
    stretched.models.push_back(meshInfo(slope, cwmesh::Matrix4(2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)));
    struct Row
    {
        const char* name;
        support::ModelInfo models;
        SupportPath path;
        cwmesh::Vector3 normal;
    };
    const float s5 = 1.0f / std::sqrt(5.0f);
    // Each contact already lies on its surface. For the slope, x = 4 mm gives z = 4 / 2 + 10 = 12
    // mm, which is layer 60.
    const Row rows[] = {
        {"flat underside", flat, contact(5000, 5000, 50), {0, 0, -1}},
        {"turned about X", turned, contact(5000, 5000, 50), {0, 0, -1}},
        {"stretched slope", stretched, contact(4000, 0, 60), {s5, 0, -2 * s5}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::vector<SupportPath> paths{row.path};
        // The helper's default of -1 is already the right answer for the flat rows, so a wrong
        // value is set first to show that the normal was really replaced.
        paths[0].normal[2] = -0.5f;
        support::SupportNormal::generatePathNormal(paths, row.models, SupportParam());
        EXPECT_NEAR(paths[0].normal[0], row.normal.x, 1e-4);
        EXPECT_NEAR(paths[0].normal[1], row.normal.y, 1e-4);
        EXPECT_NEAR(paths[0].normal[2], row.normal.z, 1e-4);
        // One micron of slack allows for the trip through float millimetres; the layer has to stay
        // exact.
        EXPECT_NEAR(static_cast<double>(paths[0].points[0].x), static_cast<double>(row.path.points[0].x), 1.0);
        EXPECT_NEAR(static_cast<double>(paths[0].points[0].y), static_cast<double>(row.path.points[0].y), 1.0);
        EXPECT_EQ(paths[0].points[0].layer, row.path.points[0].layer);
    }
}

TEST(SupportNormal, PathsWithoutASurfaceKeepTheirNormal)
{
    support::ModelInfo models = treeplan::sceneOf({treeplan::box(0, 0, 10, 10, 10, 12)});
    // Model indices run through the meshes first and continue into the contour models, so with one
    // mesh this model has index 1.
    models.slcModels.push_back(slcInfo(contourModel(10.0f, 0.2f, {10, 10})));
    support::ModelInfo tiny;
    // Two vertices and two indices do not make up one triangle. The pick must get through such a
    // mesh and leave the path alone.
    tiny.models.push_back(meshInfo(meshOf({{0, 0, 0}, {1, 0, 0}}, {0, 1})));
    // The first and third contacts share a position and differ only in their model, so the contour
    // model alone accounts for the first one's result.
    std::vector<SupportPath> paths{contact(5000, 5000, 50), contact(50000, 5000, 50), contact(5000, 5000, 50)};
    paths[0].modelIndex = 1; // the contour model
    support::SupportNormal::generatePathNormal(paths, models, SupportParam());
    EXPECT_EQ(paths[0].normal[2], -1.0f) << "a contour model has no surface to pick";
    EXPECT_EQ(paths[0].points[0].x, 5000);
    EXPECT_EQ(paths[1].normal[2], -1.0f) << "nothing above the contact";
    EXPECT_EQ(paths[1].points[0].x, 50000);
    EXPECT_EQ(paths[2].normal[2], -1.0f) << "the underside faces straight down";
    std::vector<SupportPath> none{contact(500, 0, 0)};
    support::SupportNormal::generatePathNormal(none, tiny, SupportParam());
    EXPECT_EQ(none[0].normal[2], -1.0f);
}

TEST(PillarPipeline, KeptModelsProgressAndEmptyLists)
{
    // The first box floats 10 mm up and needs pillars; the second stands on the plate, 20 mm to
    // the side.
    const support::ModelInfo models = treeplan::sceneOf({treeplan::box(0, 0, 10, 10, 10, 12), treeplan::box(30, 0, 0, 40, 10, 5)});
    SupportParam param;
    param.type = support::Pillar;
    param.linkPillars = true;
    // Filled through the user pointer: the callback captures nothing, so it can be passed as a
    // plain function, and it casts its second argument back to this vector.
    std::vector<int> seen;
    support::SupportLists lists;
    ASSERT_EQ(support::SupportGenerator().generateSupport(
                  lists, {0, 1}, models, param, [](int p, void* u) { static_cast<std::vector<int>*>(u)->push_back(p); },
                  &seen),
              support::GenerateDone);
    // One list for each requested model, kept even when empty, so positions match the request.
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_FALSE(lists[0].empty());
    EXPECT_TRUE(lists[1].empty()) << "a box on the plate needs nothing";
    for (const auto& s : lists[0])
    {
        EXPECT_TRUE(s->children.empty());
        for (const cwmesh::Vector3& p : s->points)
        {
            EXPECT_GE(p.z, 0.0f);
            // The underside is at 10 mm, and 10.2 allows one layer above it.
            EXPECT_LE(p.z, 10.2f);
        }
    }
    for (int stage : {0, 15, 30, 32, 40, 100})
        EXPECT_NE(std::find(seen.begin(), seen.end(), stage), seen.end()) << stage;
    // Repeated values are allowed, but progress may not go backwards.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    support::SupportLists none;
    ASSERT_EQ(support::SupportGenerator().generateSupport(none, {1}, models, param, nullptr, nullptr),
              support::GenerateDone);
    // Lists follow the order of the request and not the model's own index: model 1 alone gives a
    // single list at position 0.
    ASSERT_EQ(none.size(), 1u);
    EXPECT_TRUE(none[0].empty());
}

// The search by height finds what a scan of every triangle finds.
TEST(SupportNormal, SameHitsAsTheFullScan)
{
    auto mesh = cwmesh::Simple3DObject::makeTorus(15.0f, 5.0f, 24, 48);
    // A 45 degree turn about X followed by a move to (30, 30, 20), so the faces get mixed heights
    // and slopes for the search to sort out.
    const cwmesh::Matrix4 placement(1, 0, 0, 30, 0, 0.7071f, -0.7071f, 30, 0, 0.7071f, 0.7071f, 20, 0, 0, 0, 1);
    support::ModelInfo models;
    models.models.push_back(meshInfo(mesh, placement));
    std::vector<cwmesh::Vector3> world;
    // pointPick takes the vertices already placed in the world, next to the mesh they come from.
    for (const cwmesh::Vector3& v : mesh->vertices)
        world.push_back(placement * v);
    std::vector<SupportPath> paths;
    // Large multipliers with a remainder scatter the contacts over 10 to 50 mm in x and y and
    // layers 0 to 199, identically on every run. For i = 1 the contact is (17919, 34729, 31).
    for (int i = 0; i < 400; ++i)
        paths.push_back(contact(10000 + (i * 7919) % 40000, 10000 + (i * 104729) % 40000, (i * 31) % 200));
    // A copy is needed because generatePathNormal moves the points, while the full scan must start
    // from the original positions.
    std::vector<SupportPath> indexed = paths;
    support::SupportNormal::generatePathNormal(indexed, models, SupportParam());
    int hits = 0;
    for (std::size_t i = 0; i < paths.size(); ++i)
    {
        const SupportPoint& p = paths[i].points[0];
        cwmesh::Vector3 hit, normal;
        const bool found = support::SupportNormal::pointPick(
            {static_cast<float>(p.x) / 1000.0f, static_cast<float>(p.y) / 1000.0f, static_cast<float>(p.layer) * 0.2f},
            *mesh, world, 2.0f, hit, normal);
        hits += found ? 1 : 0;
        // On a hit the contact's x becomes the picked x in microns; on a miss it has to stay
        // exactly where it was.
        EXPECT_EQ(indexed[i].points[0].x, found ? support::SupportGeneratorImpl::mmToMicron(hit.x) : p.x) << i;
        if (!found)
        {
            EXPECT_EQ(indexed[i].normal[2], -1.0f) << i;
        }
    }
    // Without enough real hits the comparison would pass on misses alone.
    EXPECT_GT(hits, 20);
}

// Line supports: the station grid, the runs of layers, the downward walk, the layer tests
// and the line pipeline of the generator.
#include "SlicerTestSupport.h"
#include "SupportLayoutTestSupport.h"
#include "TreePlanTestSupport.h"

#include "LineSupport.h"
#include "ModelSliceData.h"
#include "SupportGenerator.h"
#include "SupportGeneratorImpl.h"
#include "SupportMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using support::LineSupport;
using support::SupportLayout;
using support::SupportParam;
using support::SupportPath;

namespace
{

// A support area with one model-0 part on each of the given layers.
SupportLayout::SupportArea areaOn(int layers, const std::vector<int>& on, const ClipperLib::Paths& part)
{
    SupportLayout::SupportArea area(static_cast<std::size_t>(layers));
    for (int layer : on)
    {
        SupportLayout::ModelArea model;
        model.modelIndex = 0;
        SupportLayout::PartArea p;
        p.area = part;
        model.parts.push_back(p);
        area[static_cast<std::size_t>(layer)].push_back(model);
    }
    return area;
}

// The slices of boxes, kept apart from the generator's cache.
struct Sliced
{
    support::ModelSliceData cache;
    // The default record slices at 0.2 mm, so a height of 10 mm lies near layer 50 in the tests
    // below.
    explicit Sliced(const support::ModelInfo& models) { cache.sliceModel(models, SupportParam(), nullptr, nullptr, 0, 10); }
    int layers() const { return static_cast<int>(cache.layerPolygons().size()); }
    // The layers where the model holds p, from the cache's own point test.
    std::vector<int> modelLayers(const ClipperLib::IntPoint& p) const
    {
        // Filled in ascending order, so front() is the model's lowest layer at p and back() its
        // highest; the tests take expected layers from here rather than from heights divided by
        // 0.2.
        std::vector<int> out;
        int model = -1;
        for (int l = 0; l < layers(); ++l)
            if (cache.isPointInPolygon(p, l, false, model))
                out.push_back(l);
        return out;
    }
};

// Something tall far away, so that the walk has layers to test and finds nothing near.
support::ModelInfo farTower()
{
    // 20 mm at 0.2 mm a layer gives about 100 layers, enough for areas on layer 50, and 200 mm to
    // the side it stays clear of the 10 mm areas.
    return treeplan::sceneOf({treeplan::box(200, 200, 0, 202, 202, 20)});
}

// The LineSupport works on the cache by pointer, so the Sliced that owns it has to outlive the
// result. Box and space are in micrometres and add up to the station pitch, 2200 by default.
LineSupport lines(support::ModelSliceData& cache, std::int64_t box = 2000, std::int64_t space = 200)
{
    LineSupport out(&cache);
    out.setBoxLength(box);
    out.setStationSpace(space);
    return out;
}

} // namespace

TEST(LineSupport, StationGridSharesTheLeftover)
{
    Sliced scene(farTower());
    LineSupport line = lines(scene.cache);
    std::vector<SupportPath> paths;
    line.generateSupport(paths, areaOn(scene.layers(), {50}, {rect(0, 0, 10000, 10000)}), nullptr, nullptr, 0, 100);
    std::set<ClipperLib::cInt> xs, ys;
    for (const SupportPath& p : paths)
    {
        ASSERT_EQ(p.points.size(), 2u);
        xs.insert(p.points[0].x);
        ys.insert(p.points[0].y);
        EXPECT_EQ(p.points[0].layer, 50);
        EXPECT_EQ(p.points[1].layer, 0);
        EXPECT_EQ(p.points[1].x, p.points[0].x);
        EXPECT_TRUE(p.topContact && p.bottomContact);
        EXPECT_EQ(p.modelIndex, 0);
        EXPECT_EQ(p.normal[2], -1.0f);
    }
    // Four pitches of 2200 fit in 10000 and leave 1200, halved to 600 before the first station and
    // after the last; five stations each way make 25 paths.
    const std::set<ClipperLib::cInt> stations{600, 2800, 5000, 7200, 9400};
    EXPECT_EQ(xs, stations);
    EXPECT_EQ(ys, stations);
    EXPECT_EQ(paths.size(), 25u);
}

TEST(LineSupport, NoPitchNoStations)
{
    Sliced scene(farTower());
    // The pitches are 2000 - 2000 = 0, 0 + 0 = 0 and -100 + 50 = -50; none of them moves on to a
    // next station, so no path may come back.
    for (const auto& sizes : {std::make_pair(2000, -2000), std::make_pair(0, 0), std::make_pair(-100, 50)})
    {
        SCOPED_TRACE(sizes.second);
        LineSupport line = lines(scene.cache, sizes.first, sizes.second);
        std::vector<SupportPath> paths;
        line.generateSupport(paths, areaOn(scene.layers(), {50}, {rect(0, 0, 10000, 10000)}), nullptr, nullptr, 0,
                             100);
        EXPECT_TRUE(paths.empty());
    }
}

TEST(LineSupport, RunsAndColumns)
{
    Sliced scene(farTower());
    // A ring whose hole holds the single station's centre, and a plain square holding it.
    const ClipperLib::Paths ring{rect(0, 0, 1000, 1000), {{200, 200}, {200, 800}, {800, 800}, {800, 200}}};
    // No whole pitch of 2200 fits in 1000, so the one station sits at 500, 500. Its 2000 box meets
    // both shapes, but its centre is in the ring's hole and inside the square.
    const ClipperLib::Paths square{rect(0, 0, 1000, 1000)};
    struct Row
    {
        const char* name;
        std::vector<int> ringLayers, squareLayers;
        std::vector<int> tops;
    };
    // Where the box only touches, a run of layers gives one path from its middle: 20 to 24 gives
    // 22. The run needs an empty layer above to end it, so one that reaches the last layer gives
    // nothing. Where the centre is inside, the path starts on that layer, 11 winning over 10, and
    // such a layer also discards the touching run just below it, 20 to 22.
    const Row rows[] = {
        {"square touching layers 20-24", {20, 21, 22, 23, 24}, {}, {22}},
        {"run open at the last layer", {scene.layers() - 2, scene.layers() - 1}, {}, {}},
        {"centre inside on 10 and 11, the higher reaches the plate", {}, {10, 11}, {11}},
        {"a run closed by a layer with the centre inside gives no path", {20, 21, 22}, {23}, {23}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SupportLayout::SupportArea area = areaOn(scene.layers(), row.ringLayers, ring);
        for (int layer : row.squareLayers)
            area[static_cast<std::size_t>(layer)] = areaOn(scene.layers(), {layer}, square)[static_cast<std::size_t>(layer)];
        LineSupport line = lines(scene.cache);
        std::vector<SupportPath> paths;
        line.generateSupport(paths, area, nullptr, nullptr, 0, 100);
        std::vector<int> tops;
        for (const SupportPath& p : paths)
        {
            EXPECT_EQ(p.points.back().layer, 0);
            tops.push_back(p.points[0].layer);
        }
        EXPECT_EQ(tops, row.tops);
    }
}

TEST(LineSupport, ColumnsNeedThreeLayersAboveTheModel)
{
    // The tall tower supplies layers above the 4 mm box; the areas up to six layers over its top
    // would otherwise have no layer to lie on.
    Sliced scene(treeplan::sceneOf({treeplan::box(0, 0, 0, 10, 10, 4), treeplan::box(200, 200, 0, 202, 202, 20)}));
    const std::vector<int> model = scene.modelLayers({5000, 5000});
    ASSERT_FALSE(model.empty());
    const int top = model.back();
    struct Row
    {
        int above;
        bool column;
    };
    for (const Row& row : {Row{1, false}, Row{2, false}, Row{3, true}, Row{6, true}})
    {
        SCOPED_TRACE(row.above);
        LineSupport line = lines(scene.cache);
        std::vector<SupportPath> paths;
        line.generateSupport(paths, areaOn(scene.layers(), {top + row.above}, {rect(4000, 4000, 6000, 6000)}),
                             nullptr, nullptr, 0, 100);
        ASSERT_EQ(paths.size(), row.column ? 1u : 0u);
        if (row.column)
        {
            EXPECT_EQ(paths[0].points[1].layer, top) << "the column stands on the model";
        }
    }
}

TEST(LineSupport, ModelSearchRanges)
{
    // A 0.4 mm plate on the build plate and a slab above it.
    Sliced scene(treeplan::sceneOf({treeplan::box(0, 0, 0, 10, 10, 0.4f), treeplan::box(0, 0, 10, 10, 10, 12)}));
    const std::vector<int> model = scene.modelLayers({5000, 5000});
    ASSERT_FALSE(model.empty());
    // adjacent_find stops at the last layer before the first gap: for 0, 1, 50, 51 that is 1. The
    // slab provides the gap.
    const int plateTop = model.front() == 0 ? *std::adjacent_find(model.begin(), model.end(),
                                                                  [](int a, int b) { return b != a + 1; })
                                            : -1;
    const int slabBottom = *std::find_if(model.begin(), model.end(), [&](int l) { return l > plateTop + 1; });
    LineSupport line(&scene.cache);
    const std::pair<int, int> none{-1, -1};
    // The pair is the model's index, then the layer found; true searches downwards and false
    // upwards, and the start layer itself is searched.
    EXPECT_EQ(line.intersect({5000, 5000}, 5, true, 1), std::make_pair(0, plateTop));
    EXPECT_EQ(line.intersect({5000, 5000}, 0, true, 1), std::make_pair(0, 0));
    EXPECT_EQ(line.intersect({5000, 5000}, -3, true, 1), none);
    EXPECT_EQ(line.intersect({5000, 5000}, -3, false, 1), none);
    EXPECT_EQ(line.intersect({5000, 5000}, scene.layers(), true, 1), none);
    EXPECT_EQ(line.intersect({5000, 5000}, plateTop + 2, false, 1), std::make_pair(1, slabBottom));
    EXPECT_EQ(line.intersect({50000, 5000}, 5, true, 1), none);
}

TEST(LineSupport, LayerTestsOutOfRange)
{
    Sliced scene(farTower());
    LineSupport line = lines(scene.cache);
    // Must come before the layer tests, which read the area stored here. That area has 5 layers,
    // so 5 is the first index past its end although the tower's slices go on higher.
    line.optimizeSupportArea(areaOn(5, {2}, {rect(0, 0, 1000, 1000)}));
    int model = -1;
    EXPECT_TRUE(line.isPointInLayerPolygon({500, 500}, 2, model));
    EXPECT_EQ(model, 0);
    for (int layer : {-1, -100, 5})
    {
        SCOPED_TRACE(layer);
        EXPECT_FALSE(line.isPointInLayerPolygon({500, 500}, layer, model));
        EXPECT_FALSE(line.isIntersectLayerPolygon({500, 500}, 500, layer, model));
    }
}

TEST(LineSupport, SquareAgainstPart)
{
    std::vector<support::PathPolygon> parts;
    // The outline and its hole become one part; across its middle it is solid from 0 to 3000 and
    // from 7000 to 10000.
    support::ModelSliceData::updatePathPolygons(
        {rect(0, 0, 10000, 10000), {{3000, 3000}, {3000, 7000}, {7000, 7000}, {7000, 3000}}}, parts);
    ASSERT_EQ(parts.size(), 1u);
    const support::PathPolygon& part = parts[0];
    struct Row
    {
        const char* name;
        ClipperLib::IntPoint min, max;
        bool meets;
    };
    // Crossing edges alone cannot decide: a square inside the solid and one around the part meet
    // it without any crossing, while one inside the hole does not meet it. A shared edge counts as
    // meeting.
    const Row rows[] = {
        {"across the outer edge", {-500, 4000}, {500, 5000}, true},
        {"inside the solid", {1000, 1000}, {2000, 2000}, true},
        {"around the whole part", {-1000, -1000}, {11000, 11000}, true},
        {"inside the hole", {4000, 4000}, {6000, 6000}, false},
        {"across the hole's edge", {2500, 4000}, {3500, 5000}, true},
        {"apart", {12000, 0}, {13000, 1000}, false},
        {"touching the outer edge", {10000, 0}, {11000, 1000}, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(LineSupport::isIntersectPolygon(row.min, row.max, part), row.meets);
    }
    EXPECT_FALSE(LineSupport::isIntersectPolygon({0, 0}, {1, 1}, support::PathPolygon()));
}

TEST(LineSupport, NoAreaReportsOnlyTheTwoEnds)
{
    Sliced scene(farTower());
    LineSupport line = lines(scene.cache);
    std::vector<int> seen;
    std::vector<SupportPath> paths;
    line.generateSupport(paths, SupportLayout::SupportArea(5), [](int p, void* u) { static_cast<std::vector<int>*>(u)->push_back(p); },
                         &seen, 62, 95);
    EXPECT_EQ(seen, (std::vector<int>{65, 95}));
    EXPECT_TRUE(paths.empty());
}

TEST(LinePipeline, StationPathsBecomeColumns)
{
    support::SupportMesh shapes;
    shapes.initialize(1.0f);
    const auto path = [](std::vector<int> layers, int model) {
        SupportPath p;
        for (int l : layers)
            p.points.push_back({1000, 2000, l});
        p.modelIndex = model;
        return p;
    };
    struct Row
    {
        const char* name;
        SupportPath path;
        bool touchPlatformOnly;
        bool column;
    };
    // The rising row turns touchPlatformOnly off, so an end above the plate cannot be what refuses
    // it. The two rows on the model share one path and differ only in that switch.
    const Row rows[] = {
        {"no model", path({20, 0}, -1), true, false},
        {"one point", path({20}, 0), true, false},
        {"same layer", path({20, 20}, 0), true, false},
        {"rising", path({8, 20}, 0), false, false},
        {"on the model, plate only", path({20, 8}, 0), true, false},
        {"on the model", path({20, 8}, 0), false, true},
        {"on the plate", path({20, 0}, 0), true, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SupportParam param;
        param.touchPlatformOnly = row.touchPlatformOnly;
        support::SupportLists lists(1);
        support::SupportGeneratorImpl::appendLineSupports(shapes, {row.path}, param, lists);
        ASSERT_EQ(lists[0].size(), row.column ? 1u : 0u);
    }
    // The lower end is passed first here and second in the call for sunk, yet points[0] is the top
    // both times. Layer 20 gives 20 x 0.2 + 0.1 = 4.1, half a layer above its own height; a foot
    // on layer 0 stays at 0.
    const auto column = support::SupportGeneratorImpl::createLineSupport(shapes, {1000, 2000, 0}, {1000, 2000, 20},
                                                                         SupportParam());
    ASSERT_TRUE(column);
    ASSERT_EQ(column->points.size(), 2u);
    EXPECT_FLOAT_EQ(column->points[0].z, 4.1f);
    EXPECT_FLOAT_EQ(column->points[1].z, 0.0f);
    EXPECT_EQ(column->topContact + column->bottomContact + column->previewError, 0);
    EXPECT_EQ(column->meshes.size(), 1u);
    EXPECT_TRUE(column->children.empty());
    // The foot on layer 8 is lowered instead of raised: 8 x 0.2 - 0.1 = 1.5.
    const auto sunk = support::SupportGeneratorImpl::createLineSupport(shapes, {0, 0, 20}, {0, 0, 8}, SupportParam());
    EXPECT_FLOAT_EQ(sunk->points[1].z, 1.5f) << "half a layer into the model";
    // Ends on one layer leave no height, so no column comes back even though they lie apart
    // across.
    EXPECT_FALSE(support::SupportGeneratorImpl::createLineSupport(shapes, {0, 0, 8}, {5, 5, 8}, SupportParam()));
}

TEST(LinePipeline, KeptModelsProgressAndRepeats)
{
    const support::ModelInfo models =
        treeplan::sceneOf({treeplan::box(0, 0, 10, 10, 10, 12), treeplan::box(30, 0, 10, 40, 10, 12)});
    SupportParam param;
    param.type = support::Line;
    param.stationSpace = 0.2f;
    param.postDiameter = 1.5f;
    std::vector<int> seen;
    support::SupportLists lists;
    // Cached data outlasts a SupportGenerator object, so what earlier tests left is cleared
    // through a temporary one before progress is recorded.
    support::SupportGenerator().clearCachedData();
    ASSERT_EQ(support::SupportGenerator().generateSupport(
                  lists, {1}, models, param, [](int p, void* u) { static_cast<std::vector<int>*>(u)->push_back(p); },
                  &seen),
              support::GenerateDone);
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_FALSE(lists[0].empty());
    for (const auto& s : lists[0])
    {
        ASSERT_EQ(s->points.size(), 2u);
        // The other slab ends at x = 10 and the kept one starts at 30, so 29 tells them apart with
        // 1 mm to spare.
        EXPECT_GT(s->points[0].x, 29.0f) << "under the kept model";
        EXPECT_FLOAT_EQ(s->points[0].x, s->points[1].x) << "columns are vertical";
        EXPECT_FLOAT_EQ(s->points[0].y, s->points[1].y);
        EXPECT_FLOAT_EQ(s->points[1].z, 0.0f);
        // The underside at 10 mm is near layer 50, whose column top is at 50 x 0.2 + 0.1 = 10.1;
        // 0.25 allows one layer of 0.2 either way.
        EXPECT_NEAR(s->points[0].z, 10.1f, 0.25f);
        ASSERT_EQ(s->meshes.size(), 1u);
        EXPECT_EQ(s->meshes[0].first->name, "Cuboid");
    }
    for (int stage : {0, 25, 60, 62, 95, 100})
        EXPECT_NE(std::find(seen.begin(), seen.end(), stage), seen.end()) << stage;
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    support::SupportLists again;
    // The cache is not cleared this time, so data left by the first run must not change the
    // points.
    support::SupportGenerator().generateSupport(again, {1}, models, param, nullptr, nullptr);
    ASSERT_EQ(again.size(), 1u);
    ASSERT_EQ(again[0].size(), lists[0].size());
    for (std::size_t i = 0; i < again[0].size(); ++i)
        EXPECT_EQ(again[0][i]->points, lists[0][i]->points);
}

// Support points on sliced meshes: every overhang is reached by a nearby contact, no contact
// lies inside the model, and the same input gives the same points.
#include "QualityMeshes.h"
#include "SlicerTestSupport.h"
#include "SupportLayoutTestSupport.h"

#include "GluPoly2Tri.h"
#include "ModelSliceData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

using support::SupportLayout;
using support::SupportParam;
using support::SupportPath;

namespace
{

using quality::kScenes;
using quality::Scene;

// Contacts refer to layers by index, so they are kept with the very slices they were computed
// from.
struct LayoutRun
{
    support::SliceData slices;
    std::vector<SupportPath> contacts;
};

// Slices the mesh and lays out its contacts with default settings apart from tipInset. Cache and
// layout objects are new for each call, so two runs share no members.
LayoutRun layout(const std::shared_ptr<cwmesh::Mesh>& mesh, bool tipInset = true)
{
    support::ModelInfo info;
    info.models.push_back(meshInfo(mesh));
    info.models[0].aabb = mesh->aabb;
    SupportParam param;
    param.tipInset = tipInset;
    support::ModelSliceData cache;
    cache.sliceModel(info, param, nullptr, nullptr, 0, 100);
    LayoutRun run;
    run.slices = cache.sliceData();
    SupportLayout().makeLayout(run.slices, param, {info.models[0].aabb}, run.contacts);
    return run;
}

// Joins the polygons of all models in one layer, so that edges between touching models do not
// count as outlines. The layer index must be in range.
ClipperLib::Paths layerOutline(const support::SliceData& s, std::size_t layer)
{
    ClipperLib::Paths all;
    for (const support::ModelData& m : s.layers[layer].models)
        all.insert(all.end(), m.polygons.begin(), m.polygons.end());
    return merged(all);
}

// Offsets by delta micrometres: positive widens the outline, negative shrinks it and makes parts
// narrower than twice the amount vanish.
ClipperLib::Paths grown(const ClipperLib::Paths& p, int delta)
{
    ClipperLib::Paths out;
    support::Polygon::offset(p, delta, out);
    return out;
}

bool inside(const ClipperLib::Paths& p, const ClipperLib::IntPoint& q)
{
    return support::Polygon::isPointInPolygons(p, q);
}

// Default settings: 0.2 mm layers at 45 degrees step 200 micrometres per layer, the opening
// 50, spacing 3600, post and margin 2000; a contact carries 1800 / 200 = 9 layers above it.
constexpr int kStep = 200;
constexpr int kOpening = 50;
constexpr int kMargin = 2000;
constexpr double kSpace = 3600.0;
constexpr int kCarriedLayers = 9;

// A sample point on an overhang whose nearest usable contact is too far away; the distance is 1e18
// when no contact qualifies.
struct Miss
{
    std::size_t layer;
    ClipperLib::IntPoint at;
    double distance;
};

// Works out the overhangs independently of the layout code, samples them on a grid and measures
// the distance to the nearest contact. Layer 0 is skipped because it has no layer below.
std::vector<Miss> coverageMisses(const LayoutRun& run)
{
    std::vector<Miss> misses;
    const std::size_t n = run.slices.layers.size();
    for (std::size_t i = 1; i < n; ++i)
    {
        const ClipperLib::Paths below = layerOutline(run.slices, i - 1);
        ClipperLib::Paths overhang;
        // What reaches more than 200 + 50 = 250 micrometres beyond the layer below counts as
        // overhang. Shrinking it by 100 then drops slivers under 200 wide.
        support::Polygon::difference(layerOutline(run.slices, i), grown(below, kStep + kOpening), overhang);
        const ClipperLib::Paths samples = grown(overhang, -100);
        if (samples.empty())
            continue;
        const ClipperLib::Paths nearBelow = grown(below, kMargin + kOpening);
        std::vector<ClipperLib::IntPoint> reach;
        for (const SupportPath& c : run.contacts)
        {
            const int layer = c.points[0].layer;
            // A contact serves its own layer and the nine above: one on layer 5 counts for layers
            // 5 to 14.
            if (layer <= static_cast<int>(i) && layer + kCarriedLayers >= static_cast<int>(i))
                reach.push_back({c.points[0].x, c.points[0].y});
        }
        const support::AABB2i box = support::Polygon::aabb(samples);
        // Starts on a multiple of 500, so layers share one grid. The remainder takes the sign of
        // minX: 1200 starts at 1000 and -1200 at -1000, and no grid point within the box is
        // skipped.
        for (ClipperLib::cInt x = box.minX - box.minX % 500; x <= box.maxX; x += 500)
            for (ClipperLib::cInt y = box.minY - box.minY % 500; y <= box.maxY; y += 500)
            {
                const ClipperLib::IntPoint q{x, y};
                if (!inside(samples, q))
                    continue;
                double best = 1e18;
                for (const ClipperLib::IntPoint& r : reach)
                    best = std::min(best, std::hypot(double(r.X - x), double(r.Y - y)));
                // Close to the layer below, which carries part of the load, 3600 + 2000 = 5600 is
                // allowed; farther out only 1.1 * 3600 = 3960.
                const double allowed = inside(nearBelow, q) ? kSpace + kMargin : 1.1 * kSpace;
                if (best > allowed)
                    misses.push_back({i, q, best});
            }
    }
    return misses;
}

} // namespace

TEST(SupportPointQuality, EveryOverhangHasAContactNearby)
{
    for (const Scene& s : kScenes)
    {
        SCOPED_TRACE(s.name);
        const LayoutRun run = layout(s.make());
        ASSERT_FALSE(run.contacts.empty());
        const std::vector<Miss> misses = coverageMisses(run);
        for (const Miss& m : misses)
            ADD_FAILURE() << "layer " << m.layer << " at (" << m.at.X << ", " << m.at.Y
                          << "): nearest contact " << m.distance;
    }
}

// Checked with and without tipInset, since the two settings place points differently.
TEST(SupportPointQuality, NoContactInsideTheModel)
{
    for (const bool tipInset : {true, false})
        for (const Scene& s : kScenes)
        {
            SCOPED_TRACE(std::string(s.name) + (tipInset ? "" : ", points along the skeleton"));
            const LayoutRun run = layout(s.make(), tipInset);
            EXPECT_FALSE(run.contacts.empty());
            for (const SupportPath& c : run.contacts)
            {
                const std::size_t i = static_cast<std::size_t>(c.points[0].layer);
                // Layer i - 1 is read further down, so a contact on layer 0 must stop the test
                // here. A negative layer turns into a huge index and fails the next check.
                ASSERT_GE(i, 1u);
                ASSERT_LT(i, run.slices.layers.size());
                const ClipperLib::IntPoint q{c.points[0].x, c.points[0].y};
                // The 20 micrometres leave room for points on the outline itself.
                EXPECT_TRUE(inside(grown(layerOutline(run.slices, i), 20), q))
                    << "layer " << i << " (" << q.X << ", " << q.Y << ") outside its slice";
                // A contact may overlap the rim of the layer below by up to 50 + 10 = 60
                // micrometres, but no deeper.
                EXPECT_FALSE(inside(grown(layerOutline(run.slices, i - 1), -(kOpening + 10)), q))
                    << "layer " << i << " (" << q.X << ", " << q.Y << ") above the layer below";
            }
        }
}

TEST(SupportPointQuality, SameInputSamePoints)
{
    for (const Scene& s : kScenes)
    {
        SCOPED_TRACE(s.name);
        const auto mesh = s.make();
        const LayoutRun a = layout(mesh);
        const LayoutRun b = layout(mesh);
        // The stages one by one on the calling thread give the same list as well.
        SupportLayout steps;
        // The order is fixed: parameters first, then opened slices, areas and points, each stage
        // reading the previous result. The defaults must match what layout() uses, including
        // tipInset.
        steps.initParam(SupportParam(), {mesh->aabb});
        support::SliceData opened;
        steps.preProcessSliceData(a.slices, opened);
        SupportLayout::SupportArea area;
        steps.makeSupportArea(opened, area);
        std::vector<SupportPath> c;
        steps.makeSupportPoint(area, c);
        // The cast gives both list entries one type, as c is not const while b.contacts is.
        for (const std::vector<SupportPath>* other :
             {&b.contacts, static_cast<const std::vector<SupportPath>*>(&c)})
        {
            // Equal sizes are required before indexing. Points are then compared exactly and in
            // order, without a tolerance.
            ASSERT_EQ(a.contacts.size(), other->size());
            for (std::size_t k = 0; k < a.contacts.size(); ++k)
            {
                EXPECT_EQ(a.contacts[k].points, (*other)[k].points);
                EXPECT_EQ(a.contacts[k].modelIndex, (*other)[k].modelIndex);
            }
        }
    }
}

/*
 * Checks the slice cache against one small scene built from a mesh cube, a mesh ring and a contour
 * model. The tests slice the scene, change the model description or the settings, slice again with
 * the same cache, and then query outlines, grown outlines, layer boxes or point hits. Whether a
 * call did slicing work is read from the progress callback, since a hit reports nothing. Outline
 * coordinates are micrometres while settings and placements are millimetres, so 0.65 of a 2.0 mm
 * post shows up as 1300. Slicing has to come before the queries, because these read what the last
 * call left in the cache.
 */
#include "SlicerTestSupport.h"

#include "ModelSliceData.h"
#include "Singleton.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

using support::ModelSliceData;
using support::SupportParam;

namespace
{

// Collects what the progress callback reports. The function is static so that it fits a plain
// function pointer, and the log itself travels through the user pointer.
struct ProgressLog
{
    std::vector<int> values;
    static void record(int percent, void* user) { static_cast<ProgressLog*>(user)->values.push_back(percent); }
};

// A 10 mm cube at x 0..10 and a 1 mm tall square ring (20 mm, walls of 5 mm) at x 30..50,
// plus a 4 mm square contour model at x 60..64.
struct Scene
{
    std::shared_ptr<cwmesh::Mesh> block = cube();
    std::shared_ptr<cwmesh::Mesh> ring = frame();
    std::shared_ptr<cwmesh::slc_data_t> contours = contourModel(0.0f, 0.5f, {4, 4});
    support::ModelInfo info;

    Scene()
    {
        // The order here decides the model numbers the point tests return: cube 0, ring 1, then
        // the contour model as 2, because contour models are counted after the mesh models.
        info.models = {meshInfo(block), meshInfo(ring, placement(30, 0, 0))};
        info.slcModels = {slcInfo(contours, placement(60, 0, 0))};
    }

    static std::shared_ptr<cwmesh::Mesh> frame()
    {
        // The vertices are moved by half the ring's width, so its corner is at the local origin
        // and a placement at x 30 covers x 30 to 50, with the hole at x 35 to 45.
        auto mesh = cwmesh::Simple3DObject::makeHollowCuboid(20.0f, 5.0f);
        for (cwmesh::Vector3& v : mesh->vertices)
            v += cwmesh::Vector3(10.0f, 10.0f, 0.0f);
        return mesh;
    }
};

// Slices and tells whether that sliced (a cache hit reports no progress).
bool sliced(ModelSliceData& cache, const support::ModelInfo& info, const SupportParam& param)
{
    // Each call uses a fresh log, so an empty one speaks for this call alone. The bounds 10 and 60
    // are the progress range passed in, and each reported value has to stay inside it.
    ProgressLog log;
    cache.sliceModel(info, param, &ProgressLog::record, &log, 10, 60);
    for (const int v : log.values)
    {
        EXPECT_GE(v, 10);
        EXPECT_LE(v, 60);
    }
    return !log.values.empty();
}

} // namespace

TEST(SupportSliceCache, WhenToSliceAgain)
{
    struct Case
    {
        const char* name;
        std::function<void(Scene&, SupportParam&)> change;
        bool slices;
    };
    // The layer height is compared with a tolerance between 0.0005 and 0.002 mm, whereas a matrix
    // element counts as changed even at 1e-6. Meshes are told apart by object and not by shape: a
    // second cube() with the same geometry still forces slicing.
    const Case cases[] = {
        {"nothing changed", [](Scene&, SupportParam&) {}, false},
        {"layer height + 0.0005", [](Scene&, SupportParam& p) { p.layerHeight += 0.0005f; }, false},
        {"layer height - 0.0005", [](Scene&, SupportParam& p) { p.layerHeight -= 0.0005f; }, false},
        {"layer height + 0.002", [](Scene&, SupportParam& p) { p.layerHeight += 0.002f; }, true},
        {"layer height - 0.002", [](Scene&, SupportParam& p) { p.layerHeight -= 0.002f; }, true},
        {"mesh models in another order",
         [](Scene& s, SupportParam&) { std::swap(s.info.models[0], s.info.models[1]); }, true},
        {"one matrix element", [](Scene& s, SupportParam&) { s.info.models[1].matrix[0][1] = 1e-6f; }, true},
        {"contour model moved", [](Scene& s, SupportParam&) { s.info.slcModels[0].matrix[1][3] = 0.001f; }, true},
        {"another mesh object", [](Scene& s, SupportParam&) { s.info.models[0].mesh = cube(); }, true},
        {"a model less", [](Scene& s, SupportParam&) { s.info.models.pop_back(); }, true},
        {"only the boxes", [](Scene& s, SupportParam&) { s.info.aabb = cwmesh::AABB::invalid; }, false},
        {"only the post size", [](Scene&, SupportParam& p) { p.postDiameter = 4.0f; }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Scene scene;
        SupportParam param;
        ModelSliceData cache;
        // The first call has to slice, otherwise a missing progress report from the second would
        // prove nothing about the change.
        ASSERT_TRUE(sliced(cache, scene.info, param));
        c.change(scene, param);
        EXPECT_EQ(sliced(cache, scene.info, param), c.slices);
    }
}

TEST(SupportSliceCache, EntriesFollowTheCurrentOrder)
{
    Scene scene;
    ModelSliceData cache;
    cache.sliceModel(scene.info, SupportParam(), nullptr, nullptr, 0, 100);
    std::swap(scene.info.models[0], scene.info.models[1]);
    cache.sliceModel(scene.info, SupportParam(), nullptr, nullptr, 0, 100);
    // Model 0 is now the ring at x 30..50: a point in its wall is model 0's.
    int model = -1;
    EXPECT_TRUE(cache.isPointInPolygon({32000, 10000}, 2, false, model));
    EXPECT_EQ(model, 0);
    EXPECT_TRUE(cache.isPointInPolygon({5000, 5000}, 2, false, model));
    EXPECT_EQ(model, 1);
    // This point is tested on layer 0 and belongs to model 2, since both meshes are numbered
    // before the contour model whatever their own order.
    EXPECT_TRUE(cache.isPointInPolygon({61000, 1000}, 0, false, model));
    EXPECT_EQ(model, 2);
}

TEST(SupportSliceCache, ClearancesAndClear)
{
    Scene scene;
    SupportParam param; // base layers 2, base 3.6 mm, post 2.0 mm
    ModelSliceData cache;
    cache.sliceModel(scene.info, param, nullptr, nullptr, 0, 100);
    // The cube starts at x 0, so the smallest x of the first grown outline is the clearance with a
    // minus sign. The lambda reads the cache anew on each call and therefore sees later updates.
    const auto grownMinX = [&](size_t layer) { return cache.offsetPolygons()[layer][0].aabb.minX; };
    EXPECT_EQ(grownMinX(0), -1800); // half the base diameter on the base layers
    EXPECT_EQ(grownMinX(1), -1800);
    EXPECT_EQ(grownMinX(2), -1300); // 0.65 of the post diameter above them
    EXPECT_EQ(cache.layerPolygons()[2][0].aabb.minX, 0);

    param.postDiameter = 4.0f;
    // A new post size causes no slicing, yet the grown outlines must follow it: 0.65 of 4.0 mm is
    // 2600. The base layers keep 1800 because the base diameter is unchanged.
    EXPECT_FALSE(sliced(cache, scene.info, param));
    EXPECT_EQ(grownMinX(0), -1800);
    EXPECT_EQ(grownMinX(2), -2600);
    // With three base layers, layer 2 moves from the post rule to the base rule: half of 5.0 mm
    // gives 2500. Layer 3 is now the first one with the post's 2600.
    param.baseLayers = 3;
    param.baseDiameter = 5.0f;
    EXPECT_FALSE(sliced(cache, scene.info, param));
    EXPECT_EQ(grownMinX(2), -2500);
    EXPECT_EQ(grownMinX(3), -2600);

    cache.clear();
    EXPECT_TRUE(cache.sliceData().layers.empty());
    EXPECT_TRUE(cache.layerPolygons().empty());
    // Clearing must also forget what was sliced. If the old scene still counted as a match, this
    // call would be a hit and leave the cache without layers.
    EXPECT_TRUE(sliced(cache, scene.info, param));
}

TEST(SupportSliceCache, PointTests)
{
    Scene scene;
    ModelSliceData cache;
    cache.sliceModel(scene.info, SupportParam(), nullptr, nullptr, 0, 100);
    struct Case
    {
        ClipperLib::IntPoint p;
        int layer;
        bool useOffset;
        bool inside;
    };
    // The grown cases use the distance to the ring's edge at x 30000. The point at 28500 is 1500
    // away: outside the 1300 of layer 2 but inside the 1800 of layer 0. In the hole, 36000 is 1000
    // from the wall and so is covered.
    const Case cases[] = {
        {{30000, 10000}, 2, false, true},  // the ring's outer contour
        {{35000, 10000}, 2, false, false}, // its hole's contour
        {{40000, 10000}, 2, false, false}, // in the hole
        {{32000, 2000}, 2, false, true},   // in the wall
        {{29000, 10000}, 2, false, false},
        {{29000, 10000}, 2, true, true},  // within 1.3 mm of it above the base layers
        {{28500, 10000}, 2, true, false},
        {{28500, 10000}, 0, true, true},  // within 1.8 mm on a base layer
        {{36000, 10000}, 2, true, true},  // the hole shrinks by the clearance
        {{40000, 10000}, 2, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.p.X << "," << c.p.Y << " layer " << c.layer << (c.useOffset ? " grown" : ""));
        int model = -1;
        EXPECT_EQ(cache.isPointInPolygon(c.p, c.layer, c.useOffset, model), c.inside);
        EXPECT_EQ(model, c.inside ? 1 : -1); // untouched on a miss
    }
    int model = -1;
    // The float argument selects the overload that takes a clearance in millimetres. 29600 is 400
    // from the ring and within 0.5 mm, 29400 is 600 away and misses, and 34400 lies in the wall
    // itself.
    EXPECT_TRUE(cache.isPointInPolygon({29600, 10000}, 3, 0.5f, model));
    EXPECT_EQ(model, 1);
    EXPECT_FALSE(cache.isPointInPolygon({29400, 10000}, 3, 0.5f, model));
    EXPECT_TRUE(cache.isPointInPolygon({34400, 10000}, 3, 0.5f, model));
}

TEST(SupportSliceCache, LayersOutOfRange)
{
    Scene scene;
    ModelSliceData cache;
    cache.sliceModel(scene.info, SupportParam(), nullptr, nullptr, 0, 100);
    const int count = static_cast<int>(cache.layerPolygons().size());
    ASSERT_EQ(count, 50);
    for (const int layer : {-1, count, std::numeric_limits<int>::min()})
    {
        SCOPED_TRACE(layer);
        int model = -1;
        // Both overloads print their own message, spelled differently, so both calls run inside
        // one capture. The capture ends before the checks, which keeps failure output visible.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(cache.isPointInPolygon({5000, 5000}, layer, false, model));
        EXPECT_FALSE(cache.isPointInPolygon({5000, 5000}, layer, 1.0f, model));
        const std::string printed = testing::internal::GetCapturedStdout();
        const std::string total = "), total (" + std::to_string(count) + ")\n";
        EXPECT_NE(printed.find("line support out of range: layer (" + std::to_string(layer) + total), std::string::npos)
            << printed;
        EXPECT_NE(printed.find("line support outofrange: layer (" + std::to_string(layer) + total), std::string::npos)
            << printed;
        EXPECT_EQ(model, -1);
        EXPECT_TRUE(cache.layerAABB(layer, 100).isEmpty());
    }
    const support::AABB2i box = cache.layerAABB(0, 100);
    // The box spans the models of the layer plus the margin: x from 0 to 64000 and y from 0 to
    // 20000, each widened by 100.
    EXPECT_EQ(box, (support::AABB2i{-100, -100, 64100, 20100}));
    // Layers 5 up hold only the cube: the ring and the contour model end below.
    EXPECT_EQ(cache.layerAABB(5, 0), (support::AABB2i{0, 0, 10000, 10000}));
}

TEST(SupportSliceCache, LayerBoxWithoutOutlinesStaysEmpty)
{
    Scene scene;
    scene.info.models[0].matrix = placement(0, 0, 2.0f); // the cube floats from 2 mm up
    scene.info.models.pop_back();
    scene.info.slcModels.clear();
    ModelSliceData cache;
    cache.sliceModel(scene.info, SupportParam(), nullptr, nullptr, 0, 100);
    // 2 mm of air at 0.2 mm a layer gives 10 layers without outlines below the cube's 50. Layer 3
    // therefore exists but is empty, and the margin of 500 must not turn its box into a real one.
    ASSERT_EQ(cache.layerPolygons().size(), 60u);
    const support::AABB2i box = cache.layerAABB(3, 500);
    EXPECT_GT(box.minX, box.maxX);
    EXPECT_GT(box.minY, box.maxY);
}

TEST(SupportSliceCache, UnusableLayerHeightEmptiesTheCache)
{
    Scene scene;
    ModelSliceData cache;
    cache.sliceModel(scene.info, SupportParam(), nullptr, nullptr, 0, 100);
    // Each turn starts with a filled cache, from the call above or from the good height at the end
    // of the previous turn, so leftover layers would be noticed.
    for (const float h : {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0001f})
    {
        SupportParam param;
        param.layerHeight = h;
        ProgressLog log;
        cache.sliceModel(scene.info, param, &ProgressLog::record, &log, 0, 100);
        EXPECT_TRUE(log.values.empty());
        EXPECT_TRUE(cache.sliceData().layers.empty()) << h;
        EXPECT_TRUE(cache.layerPolygons().empty()) << h;
        int model = -1;
        // The capture only keeps the out-of-range message of the emptied cache out of the test
        // output.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(cache.isPointInPolygon({5000, 5000}, 0, false, model));
        testing::internal::GetCapturedStdout();
        // A good height afterwards slices again.
        EXPECT_TRUE(sliced(cache, scene.info, SupportParam()));
    }
}

TEST(SupportSliceCache, EmptyModelDescription)
{
    ModelSliceData cache;
    cache.sliceModel(support::ModelInfo(), SupportParam(), nullptr, nullptr, 0, 100);
    EXPECT_TRUE(cache.sliceData().layers.empty());
    EXPECT_TRUE(cache.layerAABB(0, 0).isEmpty());
    EXPECT_EQ(support::Singleton<ModelSliceData>::instance(), support::Singleton<ModelSliceData>::instance());
}

/*
 * Pins the defaults of the support records, the unit conversions of SupportGeneratorImpl, the
 * thread-safe first use of Singleton and the limits that isUsableSupportParam applies. Support
 * points hold x and y in microns and the height as a layer number, so the conversions need the
 * layer height to move to and from millimetres. Apart from the singleton test, which runs two
 * threads against a shared instance, the tests work on local values and tables of cases.
 */
#include "ModelInfo.h"
#include "Singleton.h"
#include "SupportGeneratorImpl.h"
#include "SupportParam.h"
#include "SupportPath.h"
#include "SupportStructure.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <chrono>
#include <thread>

using support::SupportGeneratorImpl;
using support::SupportParam;
using support::SupportPoint;
using support::isUsableSupportParam;

// The values are written out again here, so a changed default shows up as a failure and must be
// changed in both places.
TEST(SupportRecords, ParamDefaults)
{
    const support::SupportParam p;
    EXPECT_EQ(p.type, support::Tree);
    EXPECT_FLOAT_EQ(p.overhangAngle, 45.0f);
    EXPECT_FLOAT_EQ(p.stationSpace, 3.6f);
    EXPECT_FLOAT_EQ(p.layerHeight, 0.2f);
    EXPECT_TRUE(p.tipInset);
    EXPECT_TRUE(p.touchPlatformOnly);
    EXPECT_FALSE(p.linkPillars);
    EXPECT_FALSE(p.hasBallDiameter);
    EXPECT_FALSE(p.skipLayerOpening);
    EXPECT_FLOAT_EQ(p.baseZOffset, 0.1f);
    EXPECT_FLOAT_EQ(p.postDiameter, 2.0f);
    EXPECT_FLOAT_EQ(p.tipDiameter, 0.6f);
    EXPECT_FLOAT_EQ(p.ballDiameter, 0.8f);
    EXPECT_FLOAT_EQ(p.baseDiameter, 3.6f);
    EXPECT_EQ(p.segments, 16);
    EXPECT_EQ(p.tipLayers, 3);
    EXPECT_EQ(p.baseLayers, 2);
    EXPECT_FLOAT_EQ(p.liftHeight, 0.0f);
    // The numeric values of the enumerators are fixed too, so reordering them fails here.
    EXPECT_EQ(static_cast<int>(support::Line), 1);
    EXPECT_EQ(static_cast<int>(support::Pillar), 2);
}

TEST(SupportRecords, NewRecordsAreEmpty)
{
    const support::SupportPath path;
    EXPECT_TRUE(path.points.empty());
    EXPECT_EQ(path.normal[0], 0.0f);
    EXPECT_EQ(path.normal[1], 0.0f);
    EXPECT_EQ(path.normal[2], 0.0f);
    EXPECT_TRUE(path.topContact);
    EXPECT_FALSE(path.bottomContact);
    EXPECT_EQ(path.modelIndex, -1);

    const support::ModelInfo info;
    EXPECT_TRUE(info.models.empty());
    EXPECT_TRUE(info.slcModels.empty());
    EXPECT_EQ(info.aabb.min, cwmesh::Vector3::zero);
    EXPECT_EQ(info.aabb.max, cwmesh::Vector3::zero);

    const support::SupportStructure s;
    EXPECT_EQ(s.previewError, 0);
    EXPECT_EQ(s.topContact, 0);
    EXPECT_EQ(s.bottomContact, 0);
    EXPECT_TRUE(s.points.empty() && s.meshes.empty() && s.children.empty());
}

TEST(SupportRecords, StructureReleasesItsChildren)
{
    std::weak_ptr<support::SupportStructure> child;
    {
        auto root = std::make_shared<support::SupportStructure>();
        root->children.push_back(std::make_shared<support::SupportStructure>());
        // A weak pointer watches the child without owning it. Once root goes out of scope the
        // child has no owner left and must be gone, which a cycle of shared pointers would
        // prevent.
        child = root->children.front();
        EXPECT_FALSE(child.expired());
    }
    EXPECT_TRUE(child.expired());
}

TEST(SupportUnits, MillimetresToPoint)
{
    struct Case
    {
        cwmesh::Vector3 mm;
        float layerHeight;
        SupportPoint expected;
    };
    // x and y are scaled by 1000, get 0.5 added and are then truncated, so negative halves behave
    // differently from positive ones: -50.5 mm gives -50500 + 0.5 = -50499.5 and ends as -50499.
    // The layer gets no half: 0.39 / 0.2 = 1.95 gives layer 1, not 2.
    const Case cases[] = {
        {{1.2345f, 0.0f, 0.0f}, 0.2f, {1235, 0, 0}},
        {{-0.0006f, 0.0f, 0.0f}, 0.2f, {0, 0, 0}},        // the half is added before truncation
        {{-1.2345f, 2.0f, 0.0f}, 0.2f, {-1234, 2000, 0}}, // truncation goes toward zero
        {{0.0f, 0.0f, 0.39f}, 0.2f, {0, 0, 1}},
        {{0.0f, 0.0f, 0.4f}, 0.1f, {0, 0, 4}},
        {{100.0f, -50.5f, 10.0f}, 0.05f, {100000, -50499, 200}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mm.x << " " << c.mm.y << " " << c.mm.z << " / " << c.layerHeight);
        EXPECT_EQ(SupportGeneratorImpl::convertVector3ToPoint(c.mm, c.layerHeight), c.expected);
    }
}

TEST(SupportUnits, LayersToMillimetres)
{
    struct Case
    {
        int layer;
        float height;
        float offset;
        float expected;
    };
    // The height is layer times layer height plus offset, held at zero from below: 5 * 0.2 + 0.1 =
    // 1.1, whereas -3 * 0.2 = -0.6 becomes 0.
    const Case cases[] = {
        {0, 0.2f, -0.1f, 0.0f}, // a foot on the plate never goes below it
        {0, 0.2f, 0.0f, 0.0f},  {1, 0.2f, 0.0f, 0.2f},  {5, 0.2f, 0.1f, 1.1f},
        {5, 0.2f, -0.1f, 0.9f}, {-3, 0.2f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.layer << " x " << c.height << " + " << c.offset);
        EXPECT_FLOAT_EQ(SupportGeneratorImpl::layerToMM(c.layer, c.height, c.offset), c.expected);
    }
    const cwmesh::Vector3 v = SupportGeneratorImpl::convertPointToVector3({1235, -500, 0}, 0.2f, -0.1f);
    EXPECT_FLOAT_EQ(v.x, 1.235f);
    EXPECT_FLOAT_EQ(v.y, -0.5f);
    // An exact comparison works because the offset of -0.1 on layer 0 is cut to precisely zero.
    EXPECT_EQ(v.z, 0.0f);
    EXPECT_FLOAT_EQ(SupportGeneratorImpl::convertPointToVector3({0, 0, 10}, 0.2f, 0.1f).z, 2.1f);
}

TEST(SupportUnits, Interpolation)
{
    // Coordinates that float cannot hold exactly: the ends must still come back unchanged.
    const SupportPoint a{123456789, -987654321, 10};
    const SupportPoint b{-33333333, 44444447, 2};
    struct Case
    {
        SupportPoint a, b;
        int layer;
        ClipperLib::IntPoint expected;
    };
    // The third value of a point is its layer. The result lies at the share of the layers covered
    // from a: layer 5 between 10 and 0 is halfway, so (1000, -1000) gives (500, -500). When both
    // ends are on one layer that share would need a division by zero, so the first point is
    // returned.
    const Case cases[] = {
        {a, b, 10, {a.x, a.y}},
        {a, b, 2, {b.x, b.y}},
        {{0, 0, 10}, {1000, -1000, 0}, 5, {500, -500}},
        {{0, 0, 3}, {10, 10, 0}, 1, {6, 6}}, // 20/3 truncated toward zero
        {{0, 0, 3}, {-10, -10, 0}, 1, {-6, -6}},
        {{7, 8, 4}, {100, 100, 4}, 9, {7, 8}}, // both ends on one layer: a
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "layer " << c.layer);
        const ClipperLib::IntPoint p = SupportGeneratorImpl::calcInterpolationPoint(c.a, c.b, c.layer);
        EXPECT_EQ(p.X, c.expected.X);
        EXPECT_EQ(p.Y, c.expected.Y);
    }
}

namespace
{
// Slow to build, so two first users are both inside instance() at once.
struct SlowToBuild
{
    // Counts constructor runs. It is atomic because a faulty singleton could build two objects at
    // the same moment.
    static std::atomic<int> built;
    SlowToBuild()
    {
        ++built;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
};
std::atomic<int> SlowToBuild::built{0};
} // namespace

TEST(SupportSingleton, FirstUseFromTwoThreadsBuildsOneInstance)
{
    std::atomic<bool> go{false};
    SlowToBuild* seen[2] = {nullptr, nullptr};
    auto user = [&](int i) {
        // Both threads wait here until go is set, so that they reach instance() as close together
        // as possible. Without it the first could finish before the second starts, and the race
        // would not be tried.
        while (!go)
            std::this_thread::yield();
        // Each thread writes its own slot, and the slots are read after both joins, so the array
        // needs no lock.
        seen[i] = support::Singleton<SlowToBuild>::instance();
    };
    std::thread t0(user, 0), t1(user, 1);
    go = true;
    t0.join();
    t1.join();
    EXPECT_EQ(SlowToBuild::built, 1);
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(support::Singleton<SlowToBuild>::instance(), seen[0]);
}

TEST(SupportRecords, ParamCheck)
{
    // Comparisons with NaN are false, so a check that merely rejects values below or above a limit
    // would let it through. That is why it has rows of its own.
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    struct Row
    {
        const char* name;
        // The lambdas convert to plain function pointers and so cannot capture, which is why nan
        // and inf are passed in as arguments.
        void (*change)(SupportParam&, float, float);
        bool usable;
    };
    // Rows change one setting from the defaults and sit on a limit or just beyond it. Limits are
    // inclusive: 3 and 360 segments pass, 2 and 361 do not. Zero is fine for the tip diameter and
    // for the number of tip layers, but not for the post diameter.
    const Row rows[] = {
        {"defaults", [](SupportParam&, float, float) {}, true},
        {"layer height 0.01", [](SupportParam& p, float, float) { p.layerHeight = 0.01f; }, true},
        {"layer height 0.009", [](SupportParam& p, float, float) { p.layerHeight = 0.009f; }, false},
        {"layer height nan", [](SupportParam& p, float n, float) { p.layerHeight = n; }, false},
        {"angle 1", [](SupportParam& p, float, float) { p.overhangAngle = 1.0f; }, true},
        {"angle 90", [](SupportParam& p, float, float) { p.overhangAngle = 90.0f; }, true},
        {"angle 0.5", [](SupportParam& p, float, float) { p.overhangAngle = 0.5f; }, false},
        {"angle 91", [](SupportParam& p, float, float) { p.overhangAngle = 91.0f; }, false},
        {"station space 0.1", [](SupportParam& p, float, float) { p.stationSpace = 0.1f; }, true},
        {"station space 0.05", [](SupportParam& p, float, float) { p.stationSpace = 0.05f; }, false},
        {"post 0", [](SupportParam& p, float, float) { p.postDiameter = 0.0f; }, false},
        {"post 1000", [](SupportParam& p, float, float) { p.postDiameter = 1000.0f; }, true},
        {"post 1001", [](SupportParam& p, float, float) { p.postDiameter = 1001.0f; }, false},
        {"tip 0", [](SupportParam& p, float, float) { p.tipDiameter = 0.0f; }, true},
        {"tip -0.1", [](SupportParam& p, float, float) { p.tipDiameter = -0.1f; }, false},
        {"base -1", [](SupportParam& p, float, float) { p.baseDiameter = -1.0f; }, false},
        {"base z offset inf", [](SupportParam& p, float, float i) { p.baseZOffset = i; }, false},
        {"lift nan", [](SupportParam& p, float n, float) { p.liftHeight = n; }, false},
        {"ball 0 unused", [](SupportParam& p, float, float) { p.ballDiameter = 0.0f; }, true},
        {"ball 0 used", [](SupportParam& p, float, float) {
             // The ball diameter is checked only when the ball is switched on, so the same zero
             // passes in the row before.
             p.hasBallDiameter = true;
             p.ballDiameter = 0.0f;
         }, false},
        {"segments 3", [](SupportParam& p, float, float) { p.segments = 3; }, true},
        {"segments 2", [](SupportParam& p, float, float) { p.segments = 2; }, false},
        {"segments 360", [](SupportParam& p, float, float) { p.segments = 360; }, true},
        {"segments 361", [](SupportParam& p, float, float) { p.segments = 361; }, false},
        {"tip layers 10000", [](SupportParam& p, float, float) { p.tipLayers = 10000; }, true},
        {"base layers 10001", [](SupportParam& p, float, float) { p.baseLayers = 10001; }, false},
        {"tip layers 0", [](SupportParam& p, float, float) { p.tipLayers = 0; }, true},
        {"tip layers -1", [](SupportParam& p, float, float) { p.tipLayers = -1; }, false},
        {"base layers -1", [](SupportParam& p, float, float) { p.baseLayers = -1; }, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A fresh parameter set per row keeps one row's change from reaching the next.
        SupportParam param;
        row.change(param, nan, inf);
        EXPECT_EQ(isUsableSupportParam(param), row.usable);
    }
}

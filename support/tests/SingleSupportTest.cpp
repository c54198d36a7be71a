// Supports placed one at a time at picked points: tree, line and pillar.
#include "TreePlanTestSupport.h"

#include "ModelSliceData.h"
#include "Singleton.h"
#include "SupportGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using cwmesh::Vector3;
using support::SupportGenerator;
using support::SupportParam;
using support::SupportStructurePtr;

namespace
{

const Vector3 down{0, 0, -1};
const Vector3 up{0, 0, 1};

// A 10 x 10 mm slab whose underside hangs at z over an empty plate.
support::ModelInfo slabAt(float z)
{
    return treeplan::sceneOf({treeplan::box(0, 0, z, 10, 10, z + 2)});
}

// The slab at 8 mm over a 2 mm block on the plate.
support::ModelInfo slabOverBlock()
{
    return treeplan::sceneOf({treeplan::box(0, 0, 8, 10, 10, 10), treeplan::box(0, 0, 0, 10, 10, 2)});
}

// The slab at 10 mm over a block filling 5 to 8 mm under part of it.
support::ModelInfo slabOverObstacle()
{
    return treeplan::sceneOf({treeplan::box(0, 0, 10, 10, 10, 12), treeplan::box(0, 0, 5, 10, 10, 8)});
}

cwmesh::AABB boxOf(const support::ModelInfo& models)
{
    cwmesh::AABB box = models.models.front().aabb;
    for (const support::MeshInfo& m : models.models)
        box.merge(m.aabb);
    return box;
}

SupportStructurePtr tree(const support::ModelInfo& models, Vector3 a, Vector3 b, bool top, bool bottom,
                         const SupportParam& param = SupportParam())
{
    return SupportGenerator().generateSingleTreeSupport(models, a, b, top, bottom, param);
}

support::SingleLineResult line(const support::ModelInfo& models, Vector3 point, bool downward, float height,
                               const SupportParam& param = SupportParam())
{
    return SupportGenerator().generateSingleLineSupport(models, boxOf(models), point, downward, height, param);
}

SupportStructurePtr pillar(const support::ModelInfo& models, Vector3 a, Vector3 na, Vector3 b, Vector3 nb, bool top,
                           bool bottom, const SupportParam& param = SupportParam())
{
    return SupportGenerator().generateSinglePillarSupport_2(models, a, na, b, nb, top, bottom, param);
}

SupportStructurePtr pillarUnder(const support::ModelInfo& models, Vector3 point, Vector3 normal,
                                const SupportParam& param = SupportParam())
{
    return SupportGenerator().generateSinglePillarSupport_1(models, point, normal, param);
}

void expectPoints(const support::SupportStructure& s, const std::vector<Vector3>& expected, float tolerance = 0.001f)
{
    ASSERT_EQ(s.points.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_NEAR(s.points[i].x, expected[i].x, tolerance) << "point " << i;
        EXPECT_NEAR(s.points[i].y, expected[i].y, tolerance) << "point " << i;
        EXPECT_NEAR(s.points[i].z, expected[i].z, tolerance) << "point " << i;
    }
}

std::string flags(const support::SupportStructure& s)
{
    return std::to_string(s.previewError) + std::to_string(s.topContact) + std::to_string(s.bottomContact);
}

} // namespace

TEST(SingleSupport, TreeRefusals)
{
    struct Row
    {
        const char* name;
        Vector3 a, b;
        bool top, bottom;
    };
    const Row rows[] = {
        // 1.2 mm of tips do not fit into 0.5 mm.
        {"tips do not fit", {5, 5, 5}, {5, 5, 4.5f}, true, true},
        {"equal heights", {5, 5, 5}, {6, 5, 5}, false, false},
        {"heights within the tolerance", {5, 5, 5}, {6, 5, 4.9995f}, false, false},
        {"runs through the block", {5, 5, 10}, {5, 5, 0}, true, true},
    };
    const support::ModelInfo models = slabOverObstacle();
    for (const Row& row : rows)
        EXPECT_FALSE(tree(models, row.a, row.b, row.top, row.bottom)) << row.name;
    // Beside the block the same drop is fine.
    EXPECT_TRUE(tree(models, {15, 5, 10}, {15, 5, 0}, true, true));
}

TEST(SingleSupport, TreeToThePlateHasTipAndFootOnTheLine)
{
    const support::ModelInfo models = slabAt(10);
    // Straight down: the tip ends tipLayers (0.6 mm) lower, the foot at baseLayers (0.4 mm).
    SupportStructurePtr s = tree(models, {5, 5, 10}, {5, 5, 0}, true, true);
    ASSERT_TRUE(s);
    expectPoints(*s, {{5, 5, 10}, {5, 5, 9.4f}, {5, 5, 0.4f}, {5, 5, 0}});
    EXPECT_EQ(flags(*s), "011");
    EXPECT_FALSE(s->meshes.empty());

    // Leaning, and picked bottom first: the same support, its inner points on the segment.
    const Vector3 u{5, 5, 10};
    const Vector3 l{8, 5.5f, 0};
    const SupportStructurePtr leaning = tree(models, l, u, true, true);
    ASSERT_TRUE(leaning);
    ASSERT_EQ(leaning->points.size(), 4u);
    EXPECT_EQ(leaning->points.front(), u);
    EXPECT_EQ(leaning->points.back(), l);
    for (std::size_t i : {1u, 2u})
    {
        const Vector3& p = leaning->points[i];
        const float t = (u.z - p.z) / (u.z - l.z);
        EXPECT_NEAR(p.x, u.x + t * (l.x - u.x), 0.002f) << i;
        EXPECT_NEAR(p.y, u.y + t * (l.y - u.y), 0.002f) << i;
    }
    EXPECT_NEAR(leaning->points[1].z, 9.4f, 0.001f);
    EXPECT_NEAR(leaning->points[2].z, 0.4f, 0.001f);

    // A foot that would reach above the tip's end is left out.
    SupportParam tallFoot;
    tallFoot.baseLayers = 10;
    s = tree(slabAt(1.6f), {5, 5, 1.6f}, {5, 5, 0}, true, true, tallFoot);
    ASSERT_TRUE(s);
    expectPoints(*s, {{5, 5, 1.6f}, {5, 5, 1.0f}, {5, 5, 0}});
}

TEST(SingleSupport, TreeEndsFollowTheFlags)
{
    const support::ModelInfo models = slabOverBlock();
    struct Row
    {
        bool top, bottom;
        std::vector<Vector3> points;
    };
    // From the slab at 8 mm down onto the block top at 2 mm: a foot on a model sits tipLayers up.
    const Row rows[] = {
        {false, false, {{5, 5, 8}, {5, 5, 2}}},
        {true, false, {{5, 5, 8}, {5, 5, 7.4f}, {5, 5, 2}}},
        {false, true, {{5, 5, 8}, {5, 5, 2.6f}, {5, 5, 2}}},
        {true, true, {{5, 5, 8}, {5, 5, 7.4f}, {5, 5, 2.6f}, {5, 5, 2}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.top) + std::to_string(row.bottom));
        const SupportStructurePtr s = tree(models, {5, 5, 8}, {5, 5, 2}, row.top, row.bottom);
        ASSERT_TRUE(s);
        expectPoints(*s, row.points);
        EXPECT_EQ(s->topContact, row.top ? 1 : 0);
        EXPECT_EQ(s->bottomContact, row.bottom ? 1 : 0);
    }
}

TEST(SingleSupport, LineHeights)
{
    const support::ModelInfo overBlock = slabOverBlock();
    const support::ModelInfo low = treeplan::sceneOf({treeplan::box(0, 0, 0, 10, 10, 2)});

    // Down from a face at 8 mm over an empty plate: to the plate, meeting no model.
    support::SingleLineResult r = line(slabAt(8), {5, 5, 8}, true, 12);
    ASSERT_TRUE(r.structure);
    expectPoints(*r.structure, {{5, 5, 8}, {5, 5, 0}});
    EXPECT_EQ(r.modelIndex, -1);
    EXPECT_EQ(flags(*r.structure), "000");
    EXPECT_FALSE(r.structure->meshes.empty());

    // Down onto the block: it stops on top of the layer it meets.
    r = line(overBlock, {5, 5, 8}, true, 10);
    ASSERT_TRUE(r.structure);
    EXPECT_EQ(r.modelIndex, 1);
    ASSERT_GE(r.layer, 0);
    EXPECT_NEAR(r.structure->points[1].z, (r.layer + 1) * 0.2f, 0.001f);
    EXPECT_NEAR(r.structure->points[1].z, 2.0f, 0.2f + 0.001f);
    EXPECT_NEAR(r.structure->points[0].z, 8.0f, 0.001f);

    // Up from the block to the slab: it stops at the bottom of the layer it meets.
    r = line(overBlock, {5, 5, 2}, false, 10);
    ASSERT_TRUE(r.structure);
    EXPECT_EQ(r.modelIndex, 0);
    EXPECT_NEAR(r.structure->points[0].z, r.layer * 0.2f, 0.001f);
    EXPECT_NEAR(r.structure->points[0].z, 8.0f, 0.2f + 0.001f);
    EXPECT_EQ(flags(*r.structure), "000");

    // Up with nothing above: up to the given height, shown as an error.
    r = line(low, {5, 5, 2}, false, 20);
    ASSERT_TRUE(r.structure);
    expectPoints(*r.structure, {{5, 5, 20}, {5, 5, 2}});
    EXPECT_EQ(r.modelIndex, -1);
    EXPECT_EQ(flags(*r.structure), "100");
}

TEST(SingleSupport, LineRefusals)
{
    struct Row
    {
        const char* name;
        support::ModelInfo models;
        Vector3 point;
        bool downward;
        float height;
    };
    const Row rows[] = {
        {"half a layer above the block", slabOverBlock(), {5, 5, 2.1f}, true, 10},
        {"the height within a layer above the point", treeplan::sceneOf({treeplan::box(0, 0, 0, 10, 10, 2)}),
         {5, 5, 2}, false, 2.15f},
        {"no models", support::ModelInfo(), {5, 5, 8}, true, 10},
    };
    for (const Row& row : rows)
    {
        const support::SingleLineResult r = SupportGenerator().generateSingleLineSupport(
            row.models, cwmesh::AABB({0, 0, 0}, {10, 10, 10}), row.point, row.downward, row.height, SupportParam());
        EXPECT_FALSE(r.structure) << row.name;
        EXPECT_EQ(r.modelIndex, -1) << row.name;
    }
}

// Outside the box of the models nothing can be met: the line reaches the plate and
// belongs to no model, rather than to the first model on its lowest layer.
TEST(SingleSupport, LineOutsideTheBoxMeetsNothing)
{
    const support::ModelInfo models = slabOverBlock();
    const support::SingleLineResult r = line(models, {40, 5, 8}, true, 10);
    ASSERT_TRUE(r.structure);
    EXPECT_EQ(r.modelIndex, -1);
    expectPoints(*r.structure, {{40, 5, 8}, {40, 5, 0}});
}

TEST(SingleSupport, TwoPointPillar)
{
    const support::ModelInfo models = slabAt(10);
    // Straight down to the plate: a tip under the top, none at the plate.
    SupportStructurePtr s = pillar(models, {5, 5, 10}, down, {5, 5, 0}, up, true, true);
    ASSERT_TRUE(s);
    expectPoints(*s, {{5, 5, 10}, {5, 5, 9.4f}, {5, 5, 0}});
    EXPECT_EQ(flags(*s), "011");
    EXPECT_FALSE(s->meshes.empty());

    // A tip along a slanted normal leans out one post diameter at most: 2.5 mm along
    // (0.8, 0, -0.6) with 20 tip layers.
    SupportParam tall;
    tall.tipLayers = 20;
    s = pillar(models, {5, 5, 10}, {0.8f, 0, -0.6f}, {5, 5, 0}, up, true, true, tall);
    ASSERT_TRUE(s);
    expectPoints(*s, {{5, 5, 10}, {7, 5, 7.5f}, {5, 5, 0}});

    // Leaning 40 degrees is within the overhang angle, 50 degrees is not.
    const float run40 = 10.0f * std::tan(40.0f * 3.14159265f / 180.0f);
    const float run50 = 10.0f * std::tan(50.0f * 3.14159265f / 180.0f);
    EXPECT_TRUE(pillar(models, {5, 5, 10}, down, {5 + run40, 5, 0}, up, true, true));
    EXPECT_FALSE(pillar(models, {5, 5, 10}, down, {5 + run50, 5, 0}, up, true, true));
    EXPECT_FALSE(pillar(models, {5, 5, 10}, down, {5, 5, 10}, up, true, true)) << "one point";
    // Through the block under the slab.
    EXPECT_FALSE(pillar(slabOverObstacle(), {5, 5, 10}, down, {5, 5, 0}, up, true, true));
}

TEST(SingleSupport, ShortPillarTipsRunAlongIt)
{
    // 1 mm between the slab and a block leaves no room for two tips along the normals:
    // with both flags the top tip takes half of it along the pillar.
    const support::ModelInfo models =
        treeplan::sceneOf({treeplan::box(0, 0, 10, 10, 10, 12), treeplan::box(0, 0, 0, 10, 10, 9)});
    const SupportStructurePtr s = pillar(models, {5, 5, 9}, up, {5, 5, 10}, down, true, true);
    ASSERT_TRUE(s);
    expectPoints(*s, {{5, 5, 10}, {5, 5, 9.5f}, {5, 5, 9}});
}

TEST(SingleSupport, PillarUnderOnePoint)
{
    const support::ModelInfo models = slabAt(10);
    struct Row
    {
        const char* name;
        Vector3 normal;
        // Horizontal offset of the tip end: the planned normal's x times the 0.6 mm tip.
        float tipOffset;
    };
    const Row rows[] = {
        {"facing down", down, 0.0f},
        // Leaning more than 45 degrees: planned with (0.45, 0, -0.44) normalised, about (0.715, 0, -0.699).
        {"steep", {0.9f, 0, -0.44f}, 0.6f * 0.715f},
        {"within 45 degrees", {0.6f, 0, -0.8f}, 0.6f * 0.6f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const SupportStructurePtr s = pillarUnder(models, {5, 5, 10}, row.normal);
        ASSERT_TRUE(s);
        ASSERT_GE(s->points.size(), 3u);
        // The top reaches a layer into the slab; the foot stands on the plate.
        EXPECT_NEAR(s->points.front().z, 10.2f, 0.001f);
        EXPECT_NEAR(s->points.front().x, 5.0f, 0.001f);
        EXPECT_NEAR(s->points[1].x - s->points[0].x, row.tipOffset, 0.002f);
        EXPECT_NEAR(s->points.back().z, 0.0f, 0.001f);
        EXPECT_EQ(flags(*s), "011");
        EXPECT_FALSE(s->meshes.empty());
    }
    EXPECT_FALSE(pillarUnder(models, {5, 5, 10}, up)) << "a face looking up gets no pillar";
}

TEST(SingleSupport, PillarUnderOnePointNearThePlate)
{
    const support::ModelInfo models = slabAt(10);
    support::ModelSliceData* const cache = support::Singleton<support::ModelSliceData>::instance();
    SupportGenerator().clearCachedData();
    EXPECT_FALSE(pillarUnder(models, {5, 5, 0.005f}, down));
    EXPECT_TRUE(cache->sliceData().layers.empty()) << "refused before slicing";
    // Planned, though a contact on the lowest layer needs no pillar.
    EXPECT_FALSE(pillarUnder(models, {5, 5, 0.009f}, down));
    EXPECT_FALSE(cache->sliceData().layers.empty()) << "planned";
}

// Points and normals that are not finite, or far beyond any plate, a zero normal and a
// record the check refuses: every kind refuses, where the same request otherwise succeeds.
TEST(SingleSupport, BadInput)
{
    const support::ModelInfo models = slabAt(10);
    using Make = std::function<bool(Vector3 point, Vector3 normal, const SupportParam&)>;
    const std::pair<const char*, Make> kinds[] = {
        {"tree", [&](Vector3 p, Vector3, const SupportParam& param) {
             return bool(tree(models, p, {5, 5, 0}, true, true, param));
         }},
        {"line", [&](Vector3 p, Vector3, const SupportParam& param) {
             return bool(line(models, p, true, 12, param).structure);
         }},
        {"pillar between two points", [&](Vector3 p, Vector3 n, const SupportParam& param) {
             return bool(pillar(models, p, n, {5, 5, 0}, up, true, true, param));
         }},
        {"pillar under a point", [&](Vector3 p, Vector3 n, const SupportParam& param) {
             return bool(pillarUnder(models, p, n, param));
         }},
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    SupportParam flat;
    flat.layerHeight = 0.0f;
    SupportParam noPost;
    noPost.postDiameter = nan;
    struct Row
    {
        const char* name;
        Vector3 point;
        Vector3 normal;
        SupportParam param;
        bool pointOnly;
    };
    const Row rows[] = {
        {"NaN point", {nan, 5, 10}, down, SupportParam(), true},
        {"infinite height", {5, 5, inf}, down, SupportParam(), true},
        {"far beyond the plate", {5, 1e30f, 10}, down, SupportParam(), true},
        {"zero layer height", {5, 5, 10}, down, flat, true},
        {"no post diameter", {5, 5, 10}, down, noPost, true},
        {"zero normal", {5, 5, 10}, {0, 0, 0}, SupportParam(), false},
        {"NaN normal", {5, 5, 10}, {0, nan, -1}, SupportParam(), false},
    };
    for (const auto& kind : kinds)
    {
        SCOPED_TRACE(kind.first);
        EXPECT_TRUE(kind.second({5, 5, 10}, down, SupportParam())) << "the sound request";
        const bool takesNormals = std::string(kind.first).rfind("pillar", 0) == 0;
        for (const Row& row : rows)
        {
            if (!row.pointOnly && !takesNormals)
                continue;
            EXPECT_FALSE(kind.second(row.point, row.normal, row.param)) << row.name;
        }
    }
}

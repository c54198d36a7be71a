/*
 * Feeds hand-made layer slices and settings to SupportLayout and checks what it derives:
 * distances, base layers, progress stages, and the areas of each layer that need support.
 * Coordinates are whole micrometres, while settings and boxes are in millimetres. initParam has to
 * come before makeSupportArea or preProcessSliceData when these are called directly, because the
 * opening and overhang distances come from it. makeArea and makeLayout take the settings
 * themselves and run the stages in order, so those tests start from a fresh object.
 */
#include "SupportLayoutTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using support::SupportLayout;
using support::SupportParam;

namespace
{

// The carried square shared by the cases, 20 mm a side. Its right edge at 20000 is where the
// overhangs below start.
const ClipperLib::Path kBase = rect(0, 0, 20000, 20000);

// Areas of the layers without the opening of the clean-up, at the default settings.
SupportLayout::SupportArea areasOf(const support::SliceData& slices, SupportParam param = SupportParam())
{
    SupportLayout layout;
    // No clean-up runs between initParam and makeSupportArea, so narrow pieces in a case reach the
    // area stage as they were drawn and that stage alone has to deal with them.
    layout.initParam(param, {});
    SupportLayout::SupportArea area;
    layout.makeSupportArea(slices, area);
    return area;
}

bool inArea(const ClipperLib::Paths& area, ClipperLib::cInt x, ClipperLib::cInt y)
{
    return support::Polygon::isPointInPolygons(area, {x, y});
}

struct ProgressLog
{
    std::vector<int> values;
    // The layout takes a plain function pointer, so the log travels as the user pointer. It must
    // be the address of a ProgressLog that outlives the run.
    static void record(int percent, void* user)
    {
        static_cast<ProgressLog*>(user)->values.push_back(percent);
    }
};

} // namespace

TEST(SupportLayoutParam, DerivedDistances)
{
    struct Case
    {
        float layerHeight;
        float overhangAngle;
        // A layer of 0.05 mm gives 50 x 0.05 / 0.2 = 12.5, hence 13. One of 0.04 mm gives 10,
        // raised to 12, and one of 0.3 mm gives 75, cut to 50.
        int openingDist;
        // At 60 degrees 1.732 x 200 = 346.4 is cut to 346; at 1 degree 0.01746 x 200 = 3.49 is cut
        // to 3.
        int overhangDist;
    };
    // Opening: 50 at 0.2 mm layers, scaled, halves away from zero, kept within 12..50.
    // Overhang step: tan(angle) x layer height in micrometres, truncated (89.9 as a float is
    // 89.9000015).
    const Case cases[] = {
        {0.04f, 45.0f, 12, 40}, {0.05f, 45.0f, 13, 50},    {0.1f, 45.0f, 25, 100}, {0.2f, 45.0f, 50, 200},
        {0.3f, 45.0f, 50, 300}, {0.2f, 89.9f, 50, 114596}, {0.2f, 60.0f, 50, 346}, {0.2f, 1.0f, 50, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.layerHeight) + " mm, " + std::to_string(c.overhangAngle) + " deg");
        SupportParam p;
        p.layerHeight = c.layerHeight;
        p.overhangAngle = c.overhangAngle;
        SupportLayout layout;
        layout.initParam(p, {});
        EXPECT_EQ(layout.openingDist(), c.openingDist);
        EXPECT_EQ(layout.overhangDist(), c.overhangDist);
        // The cast comes before the multiplication: 114596 squared is about 1.3e10, more than a
        // 32-bit int holds.
        EXPECT_EQ(layout.overhangArea(), static_cast<std::int64_t>(c.overhangDist) * c.overhangDist);
    }
}

TEST(SupportLayoutParam, OverhangAtNinetyDegreesTakesTheLimit)
{
    // 90 degrees in float radians lies just past the pole: the tangent is hugely negative.
    for (const float angle : {90.0f, std::nextafter(90.0f, 0.0f)})
    {
        SupportParam p;
        p.overhangAngle = angle;
        SupportLayout layout;
        layout.initParam(p, {});
        // Both angles must end at the same cap of 10,000,000 micrometres. Just below 90 degrees
        // the tangent runs into the millions, so the step would pass the cap by far; at 90 its
        // sign would turn the step negative.
        EXPECT_EQ(layout.overhangDist(), 10000000) << angle;
        EXPECT_EQ(layout.overhangArea(), 100000000000000LL) << angle;
    }
}

TEST(SupportLayoutParam, BaseLayersFromTheBoxes)
{
    SupportParam p; // base offset 0.1 mm, 0.2 mm layers
    const std::vector<cwmesh::AABB> boxes{
        {{0, 0, 0.0f}, {1, 1, 1}},  // 0.1 / 0.2 = 0.5, away from zero: 1
        {{0, 0, 2.05f}, {1, 1, 3}}, // 10.75: 11
        {{0, 0, -5.0f}, {1, 1, 1}}, // negative: 0
        {{0, 0, 0.9f}, {1, 1, 1}},  // 5
    };
    SupportLayout layout;
    layout.initParam(p, boxes);
    // Each value is (base offset + bottom of the box) / layer height, rounded and not below 0. For
    // the third box (0.1 - 5.0) / 0.2 = -24.5 becomes 0. The results stand in the order of the
    // boxes.
    EXPECT_EQ(layout.baseLayers(), (std::vector<std::int32_t>{1, 11, 0, 5}));
}

TEST(SupportLayoutParam, ProgressStages)
{
    struct Case
    {
        int start, end;
        // Start and end of three stages in a row, each starting where the one before ended, with
        // borders at 10 and 75 percent of the range. For 10..20 the second border is 10 + 7.5 =
        // 17.5, cut to 17.
        std::vector<int> stages;
    };
    const Case cases[] = {
        {10, 20, {10, 11, 11, 17, 17, 20}},
        {0, 100, {0, 10, 10, 75, 75, 100}},
        {5, 5, {5, 5, 5, 5, 5, 5}},
    };
    for (const Case& c : cases)
    {
        SupportLayout layout;
        // The stages follow from the range alone, so neither a callback nor initParam is needed
        // here.
        layout.setProgressCallback(nullptr, nullptr, c.start, c.end);
        EXPECT_EQ(layout.progressStages(), c.stages) << c.start << ".." << c.end;
    }
}

TEST(SupportArea, OnePartOverTheLayerBelow)
{
    const ClipperLib::Paths base{kBase};
    struct Case
    {
        const char* name;
        ClipperLib::Paths below;
        ClipperLib::Paths layer;
        bool empty;
        // Set when nothing on the layer below carries the part. The whole part then needs support,
        // so the island's expected bounds are its own, 0 to 20000.
        bool isolated;
        // Expected bounds of the area when it is not empty.
        ClipperLib::cInt minX, maxX;
    };
    // At the default settings the overhang step is 200 and the opening 50. An edge at 20150 stays
    // short of 20200, a sliver 90 wide is under 2 x 50 = 100, and 210 x 190 = 39900 just misses
    // the smallest area of 200 x 200 = 40000.
    const Case cases[] = {
        {"resting wholly on the layer below", base, base, true, false, 0, 0},
        {"an island with nothing below", {rect(50000, 0, 60000, 10000)}, {kBase}, false, true, 0, 20000},
        {"an overhang shorter than the overhang step", base, {rect(0, 0, 20150, 20000)}, true, false, 0, 0},
        {"a sliver narrower than twice the opening", base, merged({kBase, rect(20000, 5000, 25000, 5090)}),
         true, false, 0, 0},
        // 210 x 190 micrometres: deeper than the overhang step, smaller than its square.
        {"a piece below the smallest area", base, merged({kBase, rect(20000, 5000, 20210, 5190)}), true,
         false, 0, 0},
        // Near zone up to 20200, far zone from 22000: only the far portion stays.
        {"a straight overhang 10 mm deep", base, {rect(0, 0, 30000, 20000)}, false, false, 22000, 30000},
        // Wholly within the margin of the carried part: stays whole beyond the near zone.
        {"an overhang within the area margin", base, {rect(0, 0, 21500, 20000)}, false, false, 20200, 21500},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto area = areasOf(oneModel({c.below, c.layer}));
        ASSERT_EQ(area.size(), 2u);
        // The lowest layer has no layer beneath to be compared with, so its entry stays empty
        // while still keeping its place in the list.
        EXPECT_TRUE(area[0].empty());
        ASSERT_EQ(area[1].size(), 1u);
        ASSERT_EQ(area[1][0].parts.size(), 1u);
        const SupportLayout::PartArea& part = area[1][0].parts[0];
        EXPECT_EQ(part.area.empty(), c.empty);
        EXPECT_EQ(part.info.isolated, c.isolated);
        // The info keeps the full outline of the part even when its support area is empty.
        // Comparing areas leaves the order and starting point of the vertices open.
        EXPECT_DOUBLE_EQ(absArea(part.info.polygons), absArea(c.layer));
        if (!c.empty)
        {
            const support::AABB2i box = support::Polygon::aabb(part.area);
            // The bounds come out of offsets on whole micrometres, so 2 either way is left for
            // rounding.
            EXPECT_NEAR(box.minX, c.minX, 2);
            EXPECT_NEAR(box.maxX, c.maxX, 2);
        }
    }
}

TEST(SupportArea, LShapedPieceKeepsItsFarPortionsApart)
{
    // A strip 1 mm wide along the right side of the carried square, widening at its top
    // into a region 10 mm deep.
    const ClipperLib::Paths layer =
        merged({kBase, rect(20000, 0, 21000, 14000), rect(20000, 14000, 30000, 20000)});
    const auto area = areasOf(oneModel({{kBase}, layer}));
    const ClipperLib::Paths& a = area[1][0].parts[0].area;
    struct Probe
    {
        const char* name;
        ClipperLib::cInt x, y;
        bool inside;
    };
    // The far portion starts at x 22000 and y 14000. The strip probe at (20600, 13000) is 1400 and
    // 1000 away from that corner, about 1720, within the margin of 2000 and so dropped. The one at
    // (20600, 6000) is over 8000 away and stays, being past the near zone that ends at 20200.
    const Probe probes[] = {
        {"far portion of the deep region", 26000, 17000, true},
        {"strip far from the deep region", 20600, 6000, true},
        {"strip within 2 mm of the far portion", 20600, 13000, false},
        {"deep region near the carried part", 21000, 17000, false},
        {"near zone of the carried part", 20100, 6000, false},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(inArea(a, p.x, p.y), p.inside) << p.name;
}

TEST(SupportArea, APartRestingOnAnotherModelIsCarried)
{
    support::SliceData s;
    // Model 0 has nothing of its own on this layer, but model 1 reaches 5 mm past the later square
    // on each side. The part is carried only if the layer below is taken over both models
    // together.
    s.layers.push_back(support::LayerData{{entry(0, {}), entry(1, {rect(-5000, -5000, 25000, 25000)})}});
    s.layers.push_back(support::LayerData{{entry(0, {kBase}), entry(1, {})}});
    const auto area = areasOf(s);
    ASSERT_EQ(area[1].size(), 2u);
    ASSERT_EQ(area[1][0].parts.size(), 1u);
    EXPECT_TRUE(area[1][0].parts[0].area.empty());
    // A model without polygons on a layer still gets its entry, with no parts.
    EXPECT_EQ(area[1][1].modelIndex, 1);
    EXPECT_TRUE(area[1][1].parts.empty());
}

TEST(SupportArea, NinetyDegreesNeedsNoSupport)
{
    SupportParam p;
    p.overhangAngle = 90.0f;
    // On layer 1 the square has nothing beneath it, as layer 0 lies 30 mm to its right. On layer 2
    // the slice juts out by 40 mm. Neither may give an area at this angle.
    const auto area =
        areasOf(oneModel({{rect(50000, 0, 51000, 1000)}, {kBase}, {rect(0, 0, 60000, 20000)}}), p);
    for (std::size_t layer = 1; layer < area.size(); ++layer)
        for (const auto& model : area[layer])
            for (const auto& part : model.parts)
                EXPECT_TRUE(part.area.empty()) << "layer " << layer;

    std::vector<support::SupportPath> points;
    // The same through the full pipeline, with layer 0 empty so that the model starts in mid-air.
    SupportLayout().makeLayout(oneModel({{}, {kBase}, {rect(0, 0, 60000, 20000)}}), p, {}, points);
    EXPECT_TRUE(points.empty());
}

TEST(SupportArea, NarrowAngleStillFindsTheOverhang)
{
    SupportParam p;
    p.overhangAngle = 89.9f; // a step of 114.6 mm: a 10 mm overhang holds itself up
    const auto area = areasOf(oneModel({{kBase}, {rect(0, 0, 30000, 20000)}}), p);
    EXPECT_TRUE(area[1][0].parts[0].area.empty());
    // A large step helps only where carried material lies next to the overhang. An island has
    // none, so it must still be marked as isolated.
    const auto island = areasOf(oneModel({{}, {kBase}}), p);
    EXPECT_TRUE(island[1][0].parts[0].info.isolated);
}

TEST(SupportArea, OddSlicesGiveEmptyResults)
{
    struct Case
    {
        const char* name;
        support::SliceData slices;
        std::size_t layers;
    };
    // Three layers that exist but list no models: the result must still have three entries, one
    // per layer.
    support::SliceData noEntries;
    noEntries.layers.resize(3);
    support::SliceData someLayers;
    someLayers.layers.push_back(support::LayerData{{entry(0, {kBase})}});
    someLayers.layers.push_back(support::LayerData{});
    // Model 1 appears here for the first time, in second place, while the layer below has no
    // entries at all. Matching models between layers by position would go wrong here.
    someLayers.layers.push_back(support::LayerData{{entry(0, {}), entry(1, {kBase})}});
    const Case cases[] = {
        {"no layers", support::SliceData(), 0},
        {"one layer", oneModel({{kBase}}), 1},
        {"layers without entries", noEntries, 3},
        {"a model on some layers only", someLayers, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SupportLayout::SupportArea area;
        SupportLayout().makeArea(c.slices, SupportParam(), area);
        ASSERT_EQ(area.size(), c.layers);
        if (!area.empty())
        {
            EXPECT_TRUE(area[0].empty());
        }
        std::vector<support::SupportPath> points;
        SupportLayout().makeLayout(c.slices, SupportParam(), {}, points);
        // Only model 1 of the last case starts in mid-air (on layer 2).
        EXPECT_EQ(points.empty(), std::string(c.name) != "a model on some layers only");
    }
}

TEST(SupportArea, CleanUpRemovesSliversAndKeepsOrder)
{
    // Model 1's spike is 80 micrometres wide: the opening by 50 removes it.
    support::SliceData in;
    // The indices 3 and 7 differ from the positions 0 and 1, so a clean-up that put the position
    // in place of the model index would show.
    in.layers.push_back(
        support::LayerData{{entry(3, {kBase}), entry(7, merged({kBase, rect(20000, 100, 30000, 180)}))}});
    support::SliceData out;
    SupportLayout layout;
    layout.initParam(SupportParam(), {});
    layout.preProcessSliceData(in, out);
    ASSERT_EQ(out.layers.size(), 1u);
    ASSERT_EQ(out.layers[0].models.size(), 2u);
    EXPECT_EQ(out.layers[0].models[0].modelIndex, 3);
    EXPECT_EQ(out.layers[0].models[1].modelIndex, 7);
    for (const auto& m : out.layers[0].models)
    {
        const support::AABB2i box = support::Polygon::aabb(m.polygons);
        // The opening shrinks and then grows by the same distance, so the square must come back
        // with its edge at exactly 20000. The area check below would also notice corners left
        // rounded.
        EXPECT_EQ(box.maxX, 20000);
        EXPECT_DOUBLE_EQ(absArea(m.polygons), 20000.0 * 20000.0);
    }
}

TEST(SupportArea, SkipLayerOpeningLimitsTheCleanUpToTheBase)
{
    support::SliceData in = oneModel({{kBase}, {kBase}, {kBase}, {kBase}});
    SupportParam p;
    p.skipLayerOpening = true;
    struct Case
    {
        const char* name;
        std::vector<cwmesh::AABB> boxes;
        std::size_t openedLayers;
    };
    const Case cases[] = {
        // (0.1 + 0.3) / 0.2 = 2: layers 0 and 1 are below the base layer.
        {"a base layer of 2", {{{0, 0, 0.3f}, {1, 1, 1}}}, 2},
        // The line pipeline hands no boxes: the base layer counts as 0.
        {"no base layer", {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SupportLayout layout;
        layout.initParam(p, c.boxes);
        support::SliceData out;
        layout.preProcessSliceData(in, out);
        ASSERT_EQ(out.layers.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i)
        {
            ASSERT_EQ(out.layers[i].models.size(), 1u);
            // From the base layer on, a layer keeps its model entry but comes out without
            // polygons. With a base layer of 2, layers 0 and 1 hold the square and layers 2 and 3
            // are empty; with 0, all four are empty.
            EXPECT_EQ(out.layers[i].models[0].polygons.empty(), i >= c.openedLayers) << "layer " << i;
        }
    }
    SupportLayout::SupportArea area;
    // makeArea is given no boxes, so this is the second case again, and the result must still have
    // one entry per layer.
    SupportLayout().makeArea(in, p, area);
    EXPECT_EQ(area.size(), 4u);
}

TEST(SupportArea, RefusedSettingsGiveNothingAndReportTheEnd)
{
    const support::SliceData slices = oneModel({{}, {kBase}});
    struct Case
    {
        const char* name;
        // Each row spoils one field of otherwise default settings, so the refusal can come from
        // that field alone.
        void (*change)(SupportParam&);
    };
    const Case cases[] = {
        {"zero layer height", [](SupportParam& p) { p.layerHeight = 0.0f; }},
        {"angle not a number", [](SupportParam& p) { p.overhangAngle = std::nanf(""); }},
        {"station space too small", [](SupportParam& p) { p.stationSpace = 0.05f; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SupportParam p;
        c.change(p);
        ProgressLog log;
        SupportLayout lines;
        lines.setProgressCallback(&ProgressLog::record, &log, 20, 40);
        // Starts with one entry, so that the check below shows a refusal clearing the old result.
        SupportLayout::SupportArea area{{}};
        lines.makeArea(slices, p, area);
        EXPECT_TRUE(area.empty());
        // A refused run reports the end of its range once and nothing else, so a caller that gave
        // it 20 to 40 of a longer run still moves on to 40.
        EXPECT_EQ(log.values, (std::vector<int>{40}));

        log.values.clear();
        SupportLayout tree;
        tree.setProgressCallback(&ProgressLog::record, &log, 20, 40);
        std::vector<support::SupportPath> points;
        tree.makeLayout(slices, p, {}, points);
        EXPECT_TRUE(points.empty());
        EXPECT_EQ(log.values, (std::vector<int>{40}));
    }
}

TEST(SupportArea, ProgressRisesThroughTheStages)
{
    // Enough layers for the layer stages to share the work between threads.
    std::vector<ClipperLib::Paths> layers(60, ClipperLib::Paths{kBase});
    // Layer 60 juts out 20 mm past the square, a hundred times the overhang step of 200
    // micrometres, so the run has to produce points.
    layers.push_back({rect(0, 0, 40000, 20000)});
    ProgressLog log;
    SupportLayout layout;
    layout.setProgressCallback(&ProgressLog::record, &log, 10, 20);
    std::vector<support::SupportPath> points;
    layout.makeLayout(oneModel(layers), SupportParam(), {}, points);
    EXPECT_FALSE(points.empty());
    ASSERT_FALSE(log.values.empty());
    EXPECT_GE(log.values.front(), 10);
    EXPECT_EQ(log.values.back(), 20);
    // Neighbours may be equal, as 61 layers share a range of ten whole percents, but a report from
    // one thread must not fall behind an earlier one.
    for (std::size_t i = 1; i < log.values.size(); ++i)
        EXPECT_LE(log.values[i - 1], log.values[i]);
    // The clean-up ends at 11 and the areas at 17.
    EXPECT_NE(std::find(log.values.begin(), log.values.end(), 11), log.values.end());
    EXPECT_NE(std::find(log.values.begin(), log.values.end(), 17), log.values.end());
}

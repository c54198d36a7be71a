/*
 * Checks where support points land on rings and along paths, how crowded points are thinned, how
 * supported squares leave the layers above, and what a whole layout run returns. The point maker
 * tests pass a hand-made outline to a layout from layoutWith, run the call through made, which
 * compares the returned count with the appended paths, and reduce the result to x/y spots. The
 * expected spots follow from the default spacing of 3600 micrometres and its half of 1800, so
 * changing those defaults moves the numbers. Fractions in the expected spots are cut off, not
 * rounded.
 */
#include "SupportLayoutTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <utility>

using support::SupportLayout;
using support::SupportParam;
using support::SupportPath;

namespace
{

using Spot = std::pair<ClipperLib::cInt, ClipperLib::cInt>;

// Tests that call a point maker directly take their layout from here, so initParam has already run
// with the wanted parameters. The last test calls makeLayout, which is given the parameters
// itself, on a bare SupportLayout.
SupportLayout layoutWith(SupportParam p = SupportParam())
{
    SupportLayout layout;
    layout.initParam(p, {});
    return layout;
}

// Reads only the first point of each path, so every path needs at least one. Passing from = 1
// skips an earlier path placed in front of the tested ones.
std::vector<Spot> spots(const std::vector<SupportPath>& paths, std::size_t from = 0)
{
    std::vector<Spot> out;
    for (std::size_t i = from; i < paths.size(); ++i)
        out.emplace_back(paths[i].points.front().x, paths[i].points.front().y);
    return out;
}

// Order is dropped but repeats still count, so a corner emitted twice fails against an expected
// set that holds it once.
std::multiset<Spot> spotSet(const std::vector<SupportPath>& paths)
{
    const std::vector<Spot> s = spots(paths);
    return {s.begin(), s.end()};
}

// A regular polygon of n vertices around (cx, cy), counter-clockwise, rounded to microns.
ClipperLib::Path circle(double cx, double cy, double r, int n)
{
    ClipperLib::Path p;
    for (int i = 0; i < n; ++i)
    {
        // Vertex 0 lies at angle 0, so radius 5000 around (50000, 50000) starts at (55000, 50000).
        // The start is not repeated at the end.
        const double a = 2.0 * 3.141592653589793 * i / n;
        p.push_back({static_cast<ClipperLib::cInt>(std::lround(cx + r * std::cos(a))),
                     static_cast<ClipperLib::cInt>(std::lround(cy + r * std::sin(a)))});
    }
    return p;
}

// The perimeter as the spacing rule measures it: segment lengths summed in float.
float perimeter(const ClipperLib::Path& ring)
{
    // The running sum stays in float and in ring order on purpose: a double sum could land on the
    // other side of a whole number of spacings and predict a different count.
    float sum = 0.0f;
    for (std::size_t i = 0; i < ring.size(); ++i)
    {
        const ClipperLib::IntPoint& a = ring[i];
        // The modulo adds the closing edge from the last vertex back to the first.
        const ClipperLib::IntPoint& b = ring[(i + 1) % ring.size()];
        sum += static_cast<float>(std::hypot(static_cast<double>(b.X - a.X), static_cast<double>(b.Y - a.Y)));
    }
    return sum;
}

// One-point paths at the given spots, as the point makers leave them.
std::vector<SupportPath> pathsAt(const std::vector<Spot>& at)
{
    std::vector<SupportPath> out;
    for (const Spot& s : at)
    {
        SupportPath p;
        p.points.push_back({s.first, s.second, 0});
        out.push_back(p);
    }
    return out;
}

// Runs a point maker and checks that its count matches the paths it appended.
std::vector<SupportPath> made(const std::function<int(std::vector<SupportPath>&)>& maker)
{
    std::vector<SupportPath> out = pathsAt({{-1, -1}}); // an earlier path stays untouched
    const int count = maker(out);
    // The count covers new paths only: 12 added points leave 13 paths and must return 12. The next
    // check fails if the maker cleared the list or inserted in front of the earlier path.
    EXPECT_EQ(static_cast<std::size_t>(count), out.size() - 1);
    EXPECT_EQ(out.front().points.front().x, -1);
    out.erase(out.begin());
    return out;
}

} // namespace

// A side of 9400 gives (1800 + 9400) / 3600 = 3.1, cut to 3 steps of 3133.3, so two points stand
// between its corners. On the sides that run back towards zero the coordinate itself is cut: 9400
// - 3133.3 = 6266.7 becomes 6266.
TEST(SupportPoint, SquareRingGetsCornersAndEvenSides)
{
    SupportLayout layout = layoutWith();
    const auto out =
        made([&](auto& o) { return layout.makeOuterPolygonsSupportPoint({rect(0, 0, 9400, 9400)}, o); });
    // Four corners and two points on each side at a third of its length.
    const std::multiset<Spot> expected{{0, 0},       {9400, 0},    {9400, 9400}, {0, 9400},
                                       {3133, 0},    {6266, 0},    {9400, 3133}, {9400, 6266},
                                       {6266, 9400}, {3133, 9400}, {0, 6266},    {0, 3133}};
    // Compared without order, so the test does not fix whether corners or side points are emitted
    // first.
    EXPECT_EQ(spotSet(out), expected);
    for (const SupportPath& p : out)
    {
        ASSERT_EQ(p.points.size(), 1u);
        EXPECT_TRUE(p.topContact);
        EXPECT_FALSE(p.bottomContact);
    }
}

TEST(SupportPoint, RingWithoutCornersCountFormula)
{
    struct Case
    {
        double radius;
        int sides;
    };
    // Edges far shorter than the post: no corner candidates.
    const Case cases[] = {{5000.0, 360}, {20000.0, 720}, {400.0, 60}, {900.0, 90}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.radius);
        const ClipperLib::Path ring = circle(50000, 50000, c.radius, c.sides);
        const float length = perimeter(ring);
        // Adding half a spacing before the cut rounds to the nearest whole number of spacings.
        // Radius 5000 has a perimeter near 31415, which gives 9.2 and so 9 points; radius 400
        // gives 1.2 and so a single one.
        const int n = static_cast<int>((1800.0f + length) / 3600.0f);
        SupportLayout layout = layoutWith();
        // With no corner to hold on to, the corner-aware maker must give the same result as the
        // plain ring maker.
        for (const bool viaCorners : {false, true})
        {
            const auto out = made(
                [&](auto& o)
                {
                    return viaCorners ? layout.makeOuterPolygonsSupportPoint({ring}, o)
                                      : layout.makePolygonSupportPoint(ring, o);
                });
            ASSERT_EQ(static_cast<int>(out.size()), std::max(n, 1));
            EXPECT_EQ(spots(out).front(), Spot(ring[0].X, ring[0].Y));
            // A perimeter step apart: neighbouring chords all alike.
            for (std::size_t i = 1; i < out.size(); ++i)
            {
                const double chord = std::hypot(double(out[i].points[0].x - out[i - 1].points[0].x),
                                                double(out[i].points[0].y - out[i - 1].points[0].y));
                // Points spread evenly on a circle lie 2 r sin(pi / n) apart: about 3420 for 9
                // points on radius 5000, with 50 allowed for rounding. A ring with one point never
                // gets here.
                EXPECT_NEAR(chord, 2.0 * c.radius * std::sin(3.141592653589793 / n), 0.01 * c.radius);
            }
        }
    }
}

// The length left between the gaps is divided into (1800 + length) / 3600 steps, cut to a whole
// number. With both gaps a line of 10000 leaves 9400, so 3 steps of 3133.3 start at 300 and give
// 300, 3433, 6566 and 9700.
TEST(SupportPoint, SpacingAlongAPath)
{
    struct Case
    {
        const char* name;
        ClipperLib::cInt length;
        // A gap of 300 puts a point that far from its end. With -1 no point is placed at that end,
        // though the even steps are still measured up to it.
        float head, tail;
        // Empty where a single step spans the whole line: 3000 without gaps gives (1800 + 3000) /
        // 3600 = 1.3, cut to 1, which has no inner point.
        std::vector<ClipperLib::cInt> at;
    };
    // Defaults: spacing 3600, half 1800.
    const Case cases[] = {
        {"both gaps, shorter than the gaps and a spacing: the middle", 2000, 300, 300, {1000}},
        {"both gaps", 10000, 300, 300, {300, 3433, 6566, 9700}},
        {"head gap only", 10000, 300, -1, {300, 3533, 6766}},
        {"tail gap only", 10000, -1, 300, {3233, 6466, 9700}},
        {"no gaps", 10000, -1, -1, {3333, 6666}},
        {"no gaps, too short", 3000, -1, -1, {}},
    };
    SupportLayout layout = layoutWith();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The same line once more with a repeated point in its middle.
        const ClipperLib::Path lines[] = {{{0, 0}, {c.length, 0}},
                                          {{0, 0}, {c.length / 2, 0}, {c.length / 2, 0}, {c.length, 0}}};
        // The repeated point adds an edge of length 0. It must not shift the points after it, so
        // both lines share one expected list.
        for (const ClipperLib::Path& line : lines)
        {
            const auto out = made(
                [&](auto& o) {
                    return layout.makePathSupportPoint(line, 0, static_cast<int>(line.size()) - 1, c.head,
                                                       c.tail, o);
                });
            std::vector<ClipperLib::cInt> xs;
            for (const Spot& s : spots(out))
            {
                xs.push_back(s.first);
                EXPECT_EQ(s.second, 0);
            }
            EXPECT_EQ(xs, c.at);
        }
    }
}

// Zero length is a case apart from the step rule: a line of 3000 without gaps gets no point, yet a
// line of no length gets exactly one, with or without gaps.
TEST(SupportPoint, ZeroLengthYieldsOnePoint)
{
    // Placed away from the origin, so that a point left at zero coordinates cannot pass.
    const ClipperLib::Path spot{{7000, 8000}};
    const ClipperLib::Path same{{7000, 8000}, {7000, 8000}, {7000, 8000}};
    struct Case
    {
        const char* name;
        std::function<int(SupportLayout&, std::vector<SupportPath>&)> maker;
    };
    const Case cases[] = {
        {"ring of one point", [&](SupportLayout& l, auto& o) { return l.makePolygonSupportPoint(spot, o); }},
        {"ring of repeated points",
         [&](SupportLayout& l, auto& o) { return l.makePolygonSupportPoint(same, o); }},
        {"rings with corners",
         [&](SupportLayout& l, auto& o) { return l.makeOuterPolygonsSupportPoint({same}, o); }},
        {"path of one point, both gaps",
         [&](SupportLayout& l, auto& o) { return l.makePathSupportPoint(spot, 0, 0, 300, 300, o); }},
        {"path of repeated points, no gaps",
         [&](SupportLayout& l, auto& o) { return l.makePathSupportPoint(same, 0, 2, -1, -1, o); }},
        {"path of repeated points, head gap",
         [&](SupportLayout& l, auto& o) { return l.makePathSupportPoint(same, 0, 2, 300, -1, o); }},
        {"path with corners of one point",
         [&](SupportLayout& l, auto& o) { return l.makeOuterPathSupportPoint(spot, 0, 0, 1800, o); }},
        {"path with corners of repeated points",
         [&](SupportLayout& l, auto& o) { return l.makeOuterPathSupportPoint(same, 0, 2, 1800, o); }},
    };
    // Both settings are run because the tip inset changes how close points may stand before they
    // are thinned, as the thinning test below shows.
    for (const bool tipInset : {true, false})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (tipInset ? ", tip inset" : ""));
            SupportParam p;
            p.tipInset = tipInset;
            SupportLayout layout = layoutWith(p);
            const auto out = made([&](auto& o) { return c.maker(layout, o); });
            EXPECT_EQ(spots(out), (std::vector<Spot>{{7000, 8000}}));
        }
}

// With no length or a zero step the walk makes no headway, and ordering comparisons with NaN are
// false, so a loop waiting to pass the end might never stop. Each call has to return with nothing
// appended.
TEST(SupportPoint, EmittingAlongNothingEnds)
{
    SupportLayout layout = layoutWith();
    const ClipperLib::Path same{{5, 5}, {5, 5}};
    struct Case
    {
        const char* name;
        ClipperLib::Path line;
        float offset, step;
    };
    const Case cases[] = {
        {"zero-length polyline", same, 0.0f, 100.0f},
        {"zero-length polyline, zero step", same, 0.0f, 0.0f},
        {"a step that is not a number", {{0, 0}, {1000, 0}}, 0.0f, std::nanf("")},
        {"no points", {}, 0.0f, 100.0f},
    };
    for (const Case& c : cases)
    {
        const auto out =
            made([&](auto& o) { return layout.dumpSupportPoint(c.line, 0, c.offset, c.step, 3, o); });
        EXPECT_TRUE(out.empty()) << c.name;
    }
}

// Each point is measured against those already kept, not those dropped: in the row 0, 1500, 3000
// the middle one goes, and 3000 then stays because it is 3000 from the first. The limit is strict,
// so a pair exactly 2000 apart survives.
TEST(SupportPoint, ThinningCrowdedPoints)
{
    struct Case
    {
        const char* name;
        bool tipInset;
        std::vector<Spot> at;
        std::vector<Spot> kept;
    };
    // Post 2 mm.
    const Case cases[] = {
        {"pair 1.5 mm apart", false, {{0, 0}, {1500, 0}}, {{0, 0}}},
        {"pair 1.5 mm apart, tip inset", true, {{0, 0}, {1500, 0}}, {{0, 0}, {1500, 0}}},
        {"three in a row", false, {{0, 0}, {1500, 0}, {3000, 0}}, {{0, 0}, {3000, 0}}},
        {"three in a row, tip inset", true, {{0, 0}, {1500, 0}, {3000, 0}}, {{0, 0}, {1500, 0}, {3000, 0}}},
        {"pair 2 mm apart", false, {{0, 0}, {0, 2000}}, {{0, 0}, {0, 2000}}},
        {"the first always stays", false, {{1500, 0}, {0, 0}, {3000, 0}}, {{1500, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SupportParam p;
        p.tipInset = c.tipInset;
        SupportLayout layout = layoutWith(p);
        // Earlier paths outside the tail are left alone, even when close.
        std::vector<SupportPath> out = pathsAt({{100, 0}});
        const std::vector<SupportPath> tail = pathsAt(c.at);
        out.insert(out.end(), tail.begin(), tail.end());
        // The second argument says how many paths at the end may be thinned. The path at (100, 0)
        // is not even compared with them, or the point at (0, 0) would be lost.
        const int kept = layout.removeOvercloseTailPoints(out, static_cast<int>(c.at.size()), 2000);
        EXPECT_EQ(kept, static_cast<int>(c.kept.size()));
        ASSERT_EQ(out.size(), c.kept.size() + 1);
        EXPECT_EQ(spots(out, 1), c.kept);
        EXPECT_EQ(spots(out)[0], Spot(100, 0));
    }
}

TEST(SupportPoint, SupportedSquaresAreCutFromTheLayersAbove)
{
    struct Case
    {
        const char* name;
        bool isolated;
        int pointLayer;
        // Both ends are included, so 11 to 19 means 9 layers. The pair 0 and -1 matches no layer,
        // for a point with nothing above it.
        int firstCut, lastCut;
        ClipperLib::cInt half;
    };
    // Defaults: 5.4 mm squares on the next 9 layers of carried parts, 2 mm squares on the
    // next 5 of free-hanging ones.
    const Case cases[] = {
        {"carried parts", false, 10, 11, 19, 2700},
        {"free-hanging parts", true, 10, 11, 15, 1000},
        {"a point on the last layer", false, 25, 0, -1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Layers run from 0 to 25, so a point on layer 25 is on the last one.
        SupportLayout::SupportArea area(26);
        for (auto& layer : area)
        {
            SupportLayout::PartArea part;
            part.area = {rect(0, 0, 40000, 40000)};
            part.info.isolated = c.isolated;
            layer.push_back(SupportLayout::ModelArea{0, {part}});
        }
        SupportLayout layout = layoutWith();
        const std::vector<SupportPath> paths = pathsAt({{20000, 20000}});
        layout.updateSupportedArea(area, c.pointLayer, paths, 1);
        for (int i = 0; i < 26; ++i)
        {
            const ClipperLib::Paths& a = area[static_cast<std::size_t>(i)][0].parts[0].area;
            const bool cut = i >= c.firstCut && i <= c.lastCut;
            // A half side of 2700 removes 4 x 2700 x 2700 = 29160000 from the 40000 x 40000 part.
            // Area alone would not show where the hole lies, so the probes below check 100 inside
            // and 100 outside its right edge.
            EXPECT_EQ(absArea(a), cut ? 40000.0 * 40000.0 - 4.0 * c.half * c.half : 40000.0 * 40000.0) << i;
            if (cut)
            {
                EXPECT_FALSE(support::Polygon::isPointInPolygons(a, {20000 + c.half - 100, 20000})) << i;
                EXPECT_TRUE(support::Polygon::isPointInPolygons(a, {20000 + c.half + 100, 20000})) << i;
            }
        }
    }
}

TEST(SupportPoint, PartThinnerThanTheTipGetsThinStripPointsOnly)
{
    // A strip 500 micrometres wide (below 2 x 300) along the edge of a larger part.
    const ClipperLib::Paths strip{rect(0, 0, 20000, 500)};
    SupportLayout::PartInfo info;
    info.polygons = {rect(0, 0, 20000, 20000)};
    SupportLayout layout = layoutWith();
    // Copied before the first call, so the second maker starts from the same part whatever the
    // first does to its own.
    SupportLayout::PartInfo infoCopy = info;
    const auto out = made([&](auto& o) { return layout.makeSupportPoint(strip, info, o); });
    const auto thin =
        made([&](auto& o) { return layout.makeOuterThinAreaSupportPoint(strip, infoCopy, o, false); });
    ASSERT_FALSE(out.empty());
    // Compared in order, so an extra point from any other maker fails the test as well.
    EXPECT_EQ(spots(out), spots(thin));
    for (const Spot& s : spots(out))
        EXPECT_TRUE(s.first >= 0 && s.first <= 20000 && s.second >= 0 && s.second <= 500)
            << s.first << "," << s.second;
}

// Model 4 has the same outline on every layer and needs no support, so any path with its index is
// an error. Model 2 first appears on layer 1, and its empty entry on layer 0 leaves nothing
// beneath it.
TEST(SupportPoint, LayerLoopStampsEveryPath)
{
    // An island of model 2 starting on layer 1 over nothing, and model 4 resting on itself.
    support::SliceData slices;
    slices.layers.push_back(support::LayerData{{entry(2, {}), entry(4, {rect(0, 0, 10000, 10000)})}});
    for (int i = 0; i < 3; ++i)
        slices.layers.push_back(support::LayerData{
            {entry(2, {rect(30000, 0, 45000, 12000)}), entry(4, {rect(0, 0, 10000, 10000)})}});
    for (const bool tipInset : {true, false})
    {
        SCOPED_TRACE(tipInset ? "tip inset" : "no tip inset");
        SupportParam p;
        p.tipInset = tipInset;
        std::vector<SupportPath> out;
        SupportLayout().makeLayout(slices, p, {}, out);
        ASSERT_FALSE(out.empty());
        for (const SupportPath& path : out)
        {
            ASSERT_EQ(path.points.size(), 1u);
            // Only the island's first layer needs points: the layers above rest on it.
            EXPECT_EQ(path.points[0].layer, 1);
            EXPECT_EQ(path.modelIndex, 2);
            EXPECT_EQ(path.normal[0], 0.0f);
            EXPECT_EQ(path.normal[1], 0.0f);
            EXPECT_EQ(path.normal[2], -1.0f);
            EXPECT_TRUE(support::Polygon::isPointInPolygons({rect(30000, 0, 45000, 12000)},
                                                            {path.points[0].x, path.points[0].y}));
        }
        std::vector<SupportPath> again;
        // A fresh layout with the same input must repeat the spots in the same order, not just as
        // a set.
        SupportLayout().makeLayout(slices, p, {}, again);
        EXPECT_EQ(spots(again), spots(out));
    }
}

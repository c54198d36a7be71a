/*
 * Exercises the polygon helpers, the point operators, PolyOrderFix and BoostGeo on small integer
 * rings whose results can be worked out by hand. Coordinates are microns, so 1000 stands for 1 mm.
 * Outer contours run counter-clockwise and have positive area, holes run clockwise and have
 * negative area, and many checks rely on that sign. Several output arguments hold something before
 * the call, which shows whether the callee appends or replaces. The tests share builders but no
 * state, so they can run in whatever order.
 */
#include "AABB2i.h"
#include "BoostGeo.h"
#include "IntPointOps.h"
#include "PolyOrderFix.h"
#include "Polygon.h"
#include "PolygonTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;
using support::Polygon;

namespace
{
// Square of 3 mm with a 1 mm hole in its middle, as the clipper hands parts over.
Paths squareWithHole()
{
    // The outer ring comes first and the hole second, turned clockwise. BoundaryRules picks the
    // hole out as part[1], so this order matters.
    return {square(0, 0, 3000), square(1000, 1000, 1000, false)};
}
} // namespace

// A point on a ring counts as inside that ring. On the outer contour this puts it in the part, but
// on the hole's contour it puts it in the hole and so out of the part. With a single part,
// isPointInPart and isPointInPolygons must agree.
TEST(PolygonPointTests, BoundaryRules)
{
    const Paths part = squareWithHole();
    struct Case
    {
        IntPoint p;
        bool inPart;
    };
    const Case cases[] = {
        {{0, 1500}, true},     // on the outer contour
        {{3000, 3000}, true},  // outer corner
        {{1000, 1500}, false}, // on the hole's contour
        {{2000, 2000}, false}, // hole corner
        {{1500, 1500}, false}, // inside the hole
        {{500, 500}, true},    // in the material
        {{-1, 1500}, false},
        {{3001, 0}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.p.X << "," << c.p.Y);
        EXPECT_EQ(Polygon::isPointInPart(part, c.p), c.inPart);
        EXPECT_EQ(Polygon::isPointInPolygons(part, c.p), c.inPart);
    }
    // The same point that the table expects outside the part is inside the hole's ring taken
    // alone, which is why the part excludes it.
    EXPECT_TRUE(Polygon::isPointInPolygon(part[1], {1000, 1500}));
    EXPECT_FALSE(Polygon::isPointInPart({}, {0, 0}));
}

// The island covers 1250 to 1750 within a hole from 1000 to 2000. (1500, 1500) therefore lies in
// material again, while (1100, 1100) lies in the gap between hole and island. An answer taken from
// the first outer ring and its hole alone would get the island wrong.
TEST(PolygonPointTests, IslandInAHoleIsItsOwnPart)
{
    Paths polys = squareWithHole();
    polys.push_back(square(1250, 1250, 500));
    EXPECT_TRUE(Polygon::isPointInPolygons(polys, {1500, 1500}));
    EXPECT_FALSE(Polygon::isPointInPolygons(polys, {1100, 1100}));
}

TEST(PolygonSplit, PartsAndTheirOrder)
{
    struct Case
    {
        const char* name;
        Paths input;
        // Expected ring count of the parts in output order: one outer contour plus its holes.
        std::vector<size_t> pathsPerPart;
    };
    Paths withIsland = squareWithHole();
    withIsland.push_back(square(1250, 1250, 500));
    const Case cases[] = {
        {"two disjoint squares", {square(0, 0, 1000), square(5000, 0, 1000)}, {1, 1}},
        {"square with hole", squareWithHole(), {2}},
        {"island in the hole", withIsland, {1, 2}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Paths> parts{Paths{square(0, 0, 1)}}; // split appends
        Polygon::split(c.input, parts);
        // The extra one is the square put in beforehand. A wrong count has to stop the test here,
        // because the loop indexes parts by the expected size.
        ASSERT_EQ(parts.size(), c.pathsPerPart.size() + 1);
        for (size_t i = 0; i < c.pathsPerPart.size(); ++i)
        {
            EXPECT_EQ(parts[i + 1].size(), c.pathsPerPart[i]);
            // A part starts with its outer contour, and the rings after it are holes, so the sign
            // of the area tells whether the order within the part is right.
            EXPECT_GT(ClipperLib::Area(parts[i + 1][0]), 0.0);
            for (size_t h = 1; h < parts[i + 1].size(); ++h)
                EXPECT_LT(ClipperLib::Area(parts[i + 1][h]), 0.0);
        }
    }
    // The island's part comes before the part that encloses it.
    std::vector<Paths> parts;
    Polygon::split(withIsland, parts);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_DOUBLE_EQ(ClipperLib::Area(parts[0][0]), 500.0 * 500.0);
}

TEST(PolygonBooleans, FillRulesAndResults)
{
    const Path a = square(0, 0, 2000);
    const Path b = square(1000, 1000, 2000);
    const Path big = square(-5000, -5000, 20000);
    struct Case
    {
        const char* name;
        // union_ also has a form with two arguments. This pointer type selects the one that takes
        // subject, clip and output.
        void (*op)(const Paths&, const Paths&, Paths&);
        Paths subject, clip;
        // Each of a and b covers 4e6 and they share a 1000 by 1000 corner, 1e6. That gives 4 + 4 -
        // 1 = 7e6 for the union, 4 - 1 = 3e6 for the difference, and 4 + 4 - 2 = 6e6 under
        // even-odd, where the shared corner drops out of both squares.
        double area;
    };
    const Case cases[] = {
        {"intersection", &Polygon::intersect, {a}, {b}, 1e6},
        {"union", &Polygon::union_, {a}, {b}, 7e6},
        {"difference", &Polygon::difference, {a}, {b}, 3e6},
        // Even-odd: where the subject's squares overlap, there is no material.
        {"intersection, even-odd", &Polygon::intersect, {a, b}, {big}, 6e6},
        {"difference, even-odd", &Polygon::difference, {a, b}, {}, 6e6},
        // Non-zero: overlapping squares of one orientation merge.
        {"union, non-zero", &Polygon::union_, {a, b}, {}, 7e6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The unit square must be gone after the call. If the operation appended instead of
        // replacing, the total would be off by 1.
        Paths out{square(0, 0, 1)};
        c.op(c.subject, c.clip, out);
        EXPECT_DOUBLE_EQ(totalArea(out), c.area);
    }
    // Paths the clipper refuses (too few points, no area) are left out without a fuss.
    const Paths degenerate{{{0, 0}, {10, 10}}, {{0, 0}, {5, 5}, {10, 10}}, {}};
    Paths out;
    Polygon::union_(degenerate, out);
    EXPECT_TRUE(out.empty());
    // A refused path must not spoil the call for the others: the valid square comes through with
    // its full 4e6.
    Polygon::union_(degenerate, Paths{a}, out);
    EXPECT_DOUBLE_EQ(totalArea(out), 4e6);

    Paths self{a, b};
    Polygon::union_(self, self); // output may alias the input
    // The squares overlap, so they must merge into one outline, not stay two rings.
    ASSERT_EQ(self.size(), 1u);
    EXPECT_DOUBLE_EQ(totalArea(self), 7e6);
}

TEST(PolygonOffset, ShrinkGrowAndBands)
{
    Paths out;
    // With two distances the rings are moved by the first and then by the second: the side goes
    // from 10000 to 8000 and back to 10000, so the area is 1e8 again.
    Polygon::offset(Paths{square(0, 0, 10000)}, -1000, 1000, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].size(), 4u); // right-angled corners come back as corners
    EXPECT_DOUBLE_EQ(ClipperLib::Area(out[0]), 1e8);
    const support::AABB2i box = Polygon::aabb(out);
    EXPECT_EQ(box.minX, 0);
    EXPECT_EQ(box.maxY, 10000);

    // Shrinking by 1000 takes 2000 off a height of 1500, so nothing is left for the second step to
    // grow. This is how the pair of offsets removes thin features.
    const Path strip{{0, 0}, {10000, 0}, {10000, 1500}, {0, 1500}};
    // out still holds the square from the first call, so finding it empty also shows that old
    // content is discarded.
    Polygon::offset(Paths{strip}, -1000, 1000, out);
    EXPECT_TRUE(out.empty());

    // The side grows by 500 at both ends, from 10000 to 11000, and mitred corners keep the result
    // an exact square.
    Polygon::offset(Paths{square(0, 0, 10000)}, 500, out);
    EXPECT_DOUBLE_EQ(totalArea(out), 11000.0 * 11000.0);

    // Closed line: a band of half-width 500 on both sides of the ring, with a hole.
    Polygon::offset(square(0, 0, 10000), 500, out);
    // Passing a single Path selects the line form. It yields the outer ring of side 11000 and a
    // hole of side 9000.
    ASSERT_EQ(out.size(), 2u);
    // totalArea adds signed areas, so the hole subtracts itself: 121e6 - 81e6 = 40e6.
    EXPECT_DOUBLE_EQ(totalArea(out), 11000.0 * 11000.0 - 9000.0 * 9000.0);
}

// Dropping a point depends on more than its distance to the chord. The point 2 um off a long chord
// stays, whereas (1003, 4) goes because it is sqrt(9 + 16) = 5 um from the kept (1000, 0).
// Expected rings are compared point by point, so the starting point must not move either.
TEST(PolygonCleanUp, OptimizePolygonsWithTenMicrons)
{
    struct Case
    {
        const char* name;
        Path ring;
        Path expected;
    };
    const Path sq = square(0, 0, 1000);
    const Case cases[] = {
        {"right-angled corners stay", sq, sq},
        {"point on the line between its neighbours", {{0, 0}, {500, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, sq},
        {"point 5 um from the last kept point", {{0, 0}, {1000, 0}, {1003, 4}, {1000, 1000}, {0, 1000}}, sq},
        {"point 2 um off a 1 mm chord",
         {{0, 0}, {500, -2}, {1000, 0}, {1000, 1000}, {0, 1000}},
         {{0, 0}, {500, -2}, {1000, 0}, {1000, 1000}, {0, 1000}}},
        // A run of small deviations adds up until it reaches the tolerance.
        // (60, 1) alone deviates less than the tolerance from (0, 0)-(80, 0), but the run
        // before it has already used up most of it.
        {"summed deviations",
         {{0, 0}, {20, 1}, {40, 0}, {60, 1}, {80, 0}, {80, 80}, {0, 80}},
         {{0, 0}, {60, 1}, {80, 0}, {80, 80}, {0, 80}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Paths polys{c.ring};
        Polygon::optimizePolygons(polys, 10, 10);
        ASSERT_EQ(polys.size(), 1u);
        EXPECT_EQ(polys[0], c.expected);
    }
    // Paths left with fewer than three points go, the others keep their order.
    Paths polys{{{0, 0}, {5, 0}, {0, 5}}, sq, {{0, 0}, {2000, 0}}, square(5000, 0, 1000)};
    // The small triangle has its corners within 10 um of one another and cannot keep three points,
    // and the second line has two to begin with. Both are erased, so sq and the last square move
    // up to indexes 0 and 1.
    Polygon::optimizePolygons(polys, 10, 10);
    ASSERT_EQ(polys.size(), 2u);
    EXPECT_EQ(polys[0], sq);
    EXPECT_EQ(polys[1], square(5000, 0, 1000));
}

// Unlike optimizePolygons, which erases such paths from the set, the call for one ring leaves it
// alone below three points, even when the points coincide or lie closer than the limits.
TEST(PolygonCleanUp, RingsTooShortToSimplifyStayAsTheyAre)
{
    const Path rings[] = {{}, {{7, 7}}, {{0, 0}, {3, 0}}, {{0, 0}, {0, 0}}};
    for (const Path& ring : rings)
    {
        Path p = ring;
        Polygon::optimizePolygon(p, 50, 10);
        EXPECT_EQ(p, ring) << ring.size() << " points";
    }
}

TEST(PolygonCleanUp, RemoveTinyPolygonAtTheThreshold)
{
    // The limit is compared with the absolute area and is inclusive: 10 x 10 = 100 stays in either
    // orientation, 9 x 9 = 81 goes in either orientation.
    Paths polys{square(0, 0, 10), square(0, 0, 9, false), square(0, 0, 10, false), square(0, 0, 9)};
    Polygon::removeTinyPolygon(polys, 100);
    ASSERT_EQ(polys.size(), 2u);
    EXPECT_DOUBLE_EQ(ClipperLib::Area(polys[0]), 100.0);
    EXPECT_DOUBLE_EQ(ClipperLib::Area(polys[1]), -100.0);

    Paths mixed{{{0, 0}}, square(0, 0, 1), {{0, 0}, {1, 1}}};
    // The number is the least point count a path needs to stay, so the paths with one and two
    // points go.
    Polygon::removeInvalidPath(mixed, 3);
    ASSERT_EQ(mixed.size(), 1u);
    EXPECT_EQ(mixed[0], square(0, 0, 1));
}

TEST(PolygonMeasures, BoxesAndLengths)
{
    const Path sq = square(0, 0, 1000);
    EXPECT_TRUE(Polygon::aabb(Path{}).isEmpty());
    EXPECT_TRUE(Polygon::aabb(Paths{}).isEmpty());
    support::AABB2i one;
    // The first point merged into an empty box must become both its minimum and its maximum, with
    // no trace of the empty state left in the limits.
    one.merge(IntPoint{5, -7});
    EXPECT_TRUE(one == (support::AABB2i{5, -7, 5, -7}));
    EXPECT_TRUE(Polygon::aabb(Paths{sq, square(-10, 2000, 10)}) == (support::AABB2i{-10, 0, 1000, 2010}));

    EXPECT_DOUBLE_EQ(Polygon::length(sq, true), 4000.0);
    EXPECT_DOUBLE_EQ(Polygon::length(sq, false), 3000.0);
    EXPECT_DOUBLE_EQ(Polygon::length(Path{{4, 4}}, false), 0.0);
    EXPECT_DOUBLE_EQ(Polygon::length(Path{{0, 0}, {3, 4}}, false), 5.0);
    // With two indexes the length is measured forward along the closed ring. Equal indexes mean a
    // full round, 4000, not zero, and 3 to 1 wraps through point 0 for two sides, 2000.
    EXPECT_DOUBLE_EQ(Polygon::length(sq, 2, 2), 4000.0);
    EXPECT_DOUBLE_EQ(Polygon::length(sq, 0, 2), 2000.0);
    EXPECT_DOUBLE_EQ(Polygon::length(sq, 3, 1), 2000.0);

    // Twice the signed triangle area, 10 * 10 = 100, positive for a counter-clockwise turn.
    // Swapping two corners flips the sign.
    EXPECT_DOUBLE_EQ(Polygon::signedArea2({0, 0}, {10, 0}, {0, 10}), 100.0);
    EXPECT_DOUBLE_EQ(Polygon::signedArea2({0, 0}, {0, 10}, {10, 0}), -100.0);
}

TEST(PolygonPointOperators, Arithmetic)
{
    using namespace support;
    const IntPoint a{10, -10};
    // Results truncate toward zero on both axes: 10 / 3 gives 3 and -10 / 3 gives -3, not -4.
    // Scaling does the same, 7.5 to 7 and -7.5 to -7.
    EXPECT_EQ(a / 3, (IntPoint{3, -3}));
    EXPECT_EQ(-a, (IntPoint{-10, 10}));
    EXPECT_EQ(a + IntPoint(1, 2), (IntPoint{11, -8}));
    EXPECT_EQ(a - IntPoint(1, 2), (IntPoint{9, -12}));
    EXPECT_EQ(IntPoint(3, -3) * 2.5, (IntPoint{7, -7}));
    IntPoint b = a;
    b += IntPoint{5, 5};
    b -= IntPoint{1, 1};
    EXPECT_EQ(b, (IntPoint{14, -6}));
    b *= 0.5;
    EXPECT_EQ(b, (IntPoint{7, -3}));
    b /= 2;
    EXPECT_EQ(b, (IntPoint{3, -1}));
    // X decides first and Y breaks ties. Equal points must not be less than each other, or the
    // operator would be no valid ordering for sorting and ordered containers.
    EXPECT_TRUE(IntPoint(1, 5) < IntPoint(2, 0));
    EXPECT_TRUE(IntPoint(1, 0) < IntPoint(1, 1));
    EXPECT_FALSE(IntPoint(1, 1) < IntPoint(1, 1));
}

TEST(PolygonOrderFix, NestedClockwiseRings)
{
    // The rings are listed out of nesting order on purpose: the first lies inside the second and
    // contains the third. Direction must follow depth, so depths 0 and 2 become counter-clockwise
    // and depth 1 stays clockwise, wherever the ring stands in the list.
    Paths contours{square(500, 500, 2000, false), square(0, 0, 3000, false), square(1000, 1000, 1000, false),
                   square(5000, 0, 1000, true)};
    const Paths before = contours;
    support::PolyOrderFix fix;
    fix.fixPointOrder(contours);
    EXPECT_LT(ClipperLib::Area(contours[0]), 0.0); // hole
    EXPECT_GT(ClipperLib::Area(contours[1]), 0.0); // outer square
    EXPECT_GT(ClipperLib::Area(contours[2]), 0.0); // island in the hole
    EXPECT_GT(ClipperLib::Area(contours[3]), 0.0); // separate, already right
    // Only the direction changes, and each contour stays where it was.
    for (size_t i = 0; i < contours.size(); ++i)
        EXPECT_EQ(Polygon::aabb(contours[i]), Polygon::aabb(before[i]));
    // The object is reusable.
    Paths again{square(0, 0, 100, false)};
    fix.fixPointOrder(again);
    EXPECT_GT(ClipperLib::Area(again[0]), 0.0);
}

TEST(PolygonBoostGeo, CoveredByRing)
{
    const Path lShape{{0, 0}, {3000, 0}, {3000, 1000}, {1000, 1000}, {1000, 3000}, {0, 3000}};
    Path lShapeCw = lShape;
    // The outer ring is also tried clockwise, because the answer must not depend on the direction
    // of the rings.
    std::reverse(lShapeCw.begin(), lShapeCw.end());
    struct Case
    {
        const char* name;
        Path inner, outer;
        bool covered;
    };
    // Testing corners alone would not be enough. The triangle has its three corners in the arms of
    // the L, but the middle of its long edge, (1500, 1500), lies in the notch where x and y both
    // exceed 1000.
    const Case cases[] = {
        {"inside", square(100, 100, 500), lShape, true},
        {"inside, both clockwise", square(100, 100, 500, false), lShapeCw, true},
        {"touching the boundary", square(0, 0, 1000), lShape, true},
        {"corners inside, edge outside", {{500, 2500}, {500, 500}, {2500, 500}}, lShape, false},
        {"partly outside", square(2500, 500, 1000), lShape, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(support::BoostGeo::isCoveredByRing(c.inner, c.outer), c.covered) << c.name;
}

TEST(PolygonBoostGeo, PolylineClippedByParts)
{
    Paths out{{{1, 1}, {2, 2}}}; // kept: the result is appended
    // The line at y = 1500 crosses the first part on both sides of its hole, meets nothing in the
    // empty part and crosses the last square once: three pieces, in the order of the parts.
    const std::vector<Paths> parts{squareWithHole(), {}, {square(10000, 1000, 1000)}};
    support::BoostGeo::intersectLinestrPolys({{-1000, 1500}, {12000, 1500}}, parts, out);
    ASSERT_EQ(out.size(), 4u);
    using Span = std::pair<ClipperLib::cInt, ClipperLib::cInt>;
    // The direction of a clipped piece is left open, so its ends are sorted before comparing.
    const auto spanX = [](const Path& p) {
        return Span(std::min(p.front().X, p.back().X), std::max(p.front().X, p.back().X));
    };
    EXPECT_EQ(spanX(out[1]), Span(0, 1000));
    EXPECT_EQ(spanX(out[2]), Span(2000, 3000));
    EXPECT_EQ(spanX(out[3]), Span(10000, 11000));

    const Paths set{square(0, 0, 1), square(5, 5, 1)};
    const auto view = support::paths2MultiLinestr(set);
    ASSERT_EQ(view.size(), 2u);
    // The view refers to the paths in set and does not copy them, so set has to outlive it.
    EXPECT_EQ(&view[1].get(), &set[1]);
    support::BgMultiLinestring lines;
    lines.push_back(support::BgLinestring{{1, 2}, {3, 4}});
    Paths moved{square(0, 0, 1)};
    support::pathsAppendBgMultiLinestr(moved, lines);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[1], (Path{{1, 2}, {3, 4}}));
}

TEST(PolygonSvg, WritesLinesAndReportsFailure)
{
    const std::string dir = testing::TempDir();
    const int id = static_cast<int>(getpid());
    // The name is built printf style: "%s" takes the directory and the literal "svg-" follows. The
    // process id keeps parallel test runs from overwriting each other's files. The lambda below
    // must put together the same name.
    Polygon::saveSvg({square(0, 0, 1000)}, true, 0.01f, "%ssvg-%d-%s.svg", dir.c_str(), id, "closed");
    Polygon::saveSvg({square(0, 0, 1000)}, false, 0.01f, "%ssvg-%d-%s.svg", dir.c_str(), id, "open");
    const auto lines = [&](const char* which) {
        const std::string name = dir + "svg-" + std::to_string(id) + "-" + which + ".svg";
        std::ifstream in(name);
        std::stringstream text;
        text << in.rdbuf();
        // The file is deleted once read, so the lambda can be called a single time per drawing.
        std::remove(name.c_str());
        const std::string s = text.str();
        EXPECT_NE(s.find("<svg width=\"1000\" height=\"1000\" version=\"1.1\""), std::string::npos) << s;
        size_t count = 0;
        for (size_t at = s.find("<line"); at != std::string::npos; at = s.find("<line", at + 1))
            ++count;
        return count;
    };
    // The closed drawing has an edge for all four sides, the open one lacks the edge from the last
    // point back to the first.
    EXPECT_EQ(lines("closed"), 4u);
    EXPECT_EQ(lines("open"), 3u);

    // A regular file used as if it were a directory makes opening the path under it fail, whatever
    // the user's rights.
    const std::string file = dir + "svg-" + std::to_string(id) + "-plain";
    std::ofstream(file) << "x";
    EXPECT_THROW(Polygon::saveSvg({square(0, 0, 1)}, true, 1.0f, "%s/under.svg", file.c_str()), std::runtime_error);
    // This Linux device can be opened, but writes to it fail as on a full disk, so the error has
    // to be noticed after opening.
    EXPECT_THROW(Polygon::saveSvg({square(0, 0, 1)}, true, 1.0f, "/dev/full"), std::runtime_error);
    std::remove(file.c_str());
}

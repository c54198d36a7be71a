/*
 * Exercises the polygon tessellator through its different output forms and checks the results
 * mainly by area, since the choice of triangles is its own affair. Contours are built as flat
 * coordinates plus end positions, and the returned indices refer to the input vertices first and
 * to newly added ones after them. Further tests cover appending to earlier output, the error flag
 * for malformed input, the unpacking of fans and strips, and two threads working at once. A return
 * value of true means failure.
 */
#include "GluPoly2Tri.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

using namespace cwmesh;

namespace
{
// Input in the form getIndex takes: coords holds x, y, z per vertex with z = 0, and ends holds,
// for each contour, the vertex count up to and including it. Two squares give the ends 4 and 8.
struct Contours
{
    std::vector<double> coords;
    std::vector<std::int32_t> ends;

    Contours& add(std::initializer_list<std::pair<double, double>> points)
    {
        for (const auto& p : points)
            coords.insert(coords.end(), {p.first, p.second, 0.0});
        ends.push_back(static_cast<std::int32_t>(coords.size() / 3));
        return *this;
    }
    std::uint32_t count() const { return static_cast<std::uint32_t>(coords.size() / 3); }
};

struct Point
{
    double x, y;
};

// Looks an index up the way the tessellator numbers it: with 4 input vertices, 0 to 3 are in
// coords and 4 is the first entry of added.
Point pointOf(const Contours& in, const std::vector<double>& added, std::int32_t index)
{
    const std::uint32_t n = in.count();
    const double* p = static_cast<std::uint32_t>(index) < n ? &in.coords[3 * index] : &added[3 * (index - n)];
    return {p[0], p[1]};
}

// Total area of the triangles; also checks that every index refers to a known vertex.
double coveredArea(const Contours& in, const std::vector<double>& added, const std::vector<std::int32_t>& tris)
{
    const std::int32_t known = static_cast<std::int32_t>(in.count() + added.size() / 3);
    double area = 0;
    for (std::size_t i = 0; i + 2 < tris.size(); i += 3)
    {
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_GE(tris[i + k], 0);
            EXPECT_LT(tris[i + k], known);
        }
        const Point a = pointOf(in, added, tris[i]), b = pointOf(in, added, tris[i + 1]),
                    c = pointOf(in, added, tris[i + 2]);
        // Half the absolute cross product, so a triangle's turning direction doesn't matter, but
        // overlapping triangles add up and show as too large an area.
        area += std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
    }
    return area;
}
} // namespace

TEST(GluPoly2TriTest, TriangulatesWithOddWinding)
{
    struct Case
    {
        const char* name;
        Contours contours;
        double area;
        std::size_t newVertices;
    };
    // All squares run counter-clockwise, holes included, so a hole comes from the nesting depth
    // and not from its direction. The areas are 16 - 4 = 12 with the hole and 36 - 16 + 4 = 24
    // with the island. The figure eight consists of two triangles of area 1 meeting at the added
    // vertex (1, 1).
    const Case cases[] = {
        {"square", Contours().add({{0, 0}, {4, 0}, {4, 4}, {0, 4}}), 16, 0},
        {"squareWithHole", Contours().add({{0, 0}, {4, 0}, {4, 4}, {0, 4}}).add({{1, 1}, {3, 1}, {3, 3}, {1, 3}}),
         12, 0},
        {"holeWithIsland",
         Contours()
             .add({{0, 0}, {6, 0}, {6, 6}, {0, 6}})
             .add({{1, 1}, {5, 1}, {5, 5}, {1, 5}})
             .add({{2, 2}, {4, 2}, {4, 4}, {2, 4}}),
         24, 0},
        {"figureEight", Contours().add({{0, 0}, {2, 2}, {2, 0}, {0, 2}}), 2, 1},
    };
    // One object serves all cases, so state left over from one call would show up in the next.
    GluPoly2Tri tess;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<double> added;
        std::vector<std::int32_t> tris;
        EXPECT_FALSE(tess.getIndex(c.contours.coords.data(), c.contours.count(), c.contours.ends, added, tris));
        EXPECT_EQ(added.size(), 3 * c.newVertices);
        EXPECT_NEAR(coveredArea(c.contours, added, tris), c.area, 1e-9);
    }
}

TEST(GluPoly2TriTest, CrossingVertexIsNumberedAfterTheInput)
{
    const Contours eight = Contours().add({{0, 0}, {2, 2}, {2, 0}, {0, 2}});
    GluPoly2Tri tess;
    std::vector<p2t_vex_info_t> infos;
    std::vector<std::int32_t> tris;
    EXPECT_FALSE(tess.getIndex(eight.coords.data(), eight.count(), eight.ends, infos, tris));
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_DOUBLE_EQ(infos[0].x, 1.0);
    EXPECT_DOUBLE_EQ(infos[0].y, 1.0);
    // The weights describe the new vertex as a blend of existing ones, which requires them to add
    // up to 1.
    EXPECT_NEAR(infos[0].weight[0] + infos[0].weight[1] + infos[0].weight[2] + infos[0].weight[3], 1.0, 1e-6);
    // The input uses the indices 0 to 3, so the crossing must appear as 4.
    EXPECT_NE(std::find(tris.begin(), tris.end(), 4), tris.end());
}

TEST(GluPoly2TriTest, SecondCallAppends)
{
    const Contours square = Contours().add({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    GluPoly2Tri tess;
    std::vector<double> added;
    std::vector<std::int32_t> tris;
    tess.getIndex(square.coords.data(), square.count(), square.ends, added, tris);
    ASSERT_EQ(tris.size(), 6u);
    const std::vector<std::int32_t> first = tris;
    tess.getIndex(square.coords.data(), square.count(), square.ends, added, tris);
    ASSERT_EQ(tris.size(), 12u);
    // The second call must add behind the first result without touching it.
    EXPECT_TRUE(std::equal(first.begin(), first.end(), tris.begin()));

    std::vector<std::int32_t> raw, fans, strips;
    // This overload returns loose triangles, fans and strips separately. How the square is divided
    // among them is left open; only the total of two triangles after conversion is checked.
    EXPECT_FALSE(tess.getIndex(square.coords.data(), square.count(), square.ends, added, raw, fans, strips));
    std::vector<std::int32_t> converted = raw;
    GluPoly2Tri::convertIndex(converted, fans, strips);
    EXPECT_EQ(converted.size(), 6u);
}

TEST(GluPoly2TriTest, MalformedInputSetsTheErrorFlag)
{
    const Contours square = Contours().add({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    std::vector<double> nan = square.coords;
    // Element 4 is the y of the second vertex.
    nan[4] = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        const double* coords;
        std::uint32_t count;
        std::vector<std::int32_t> ends;
    };
    // The ends must not be empty, negative or falling, and the last one must equal the vertex
    // count; 3 is too short and 8 too long for the 4 vertices here.
    const Case cases[] = {
        {"noEnds", square.coords.data(), 4, {}},
        {"endShort", square.coords.data(), 4, {3}},
        {"endPast", square.coords.data(), 4, {8}},
        {"falling", square.coords.data(), 4, {3, 2, 4}},
        {"negative", square.coords.data(), 4, {-1, 4}},
        {"nullCoords", nullptr, 4, {4}},
        {"nan", nan.data(), 4, {4}},
    };
    GluPoly2Tri tess;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<double> added;
        std::vector<std::int32_t> tris;
        EXPECT_TRUE(tess.getIndex(c.coords, c.count, c.ends, added, tris));
    }
    // A following sound call clears the flag.
    std::vector<double> added;
    std::vector<std::int32_t> tris;
    EXPECT_FALSE(tess.getIndex(square.coords.data(), 4, square.ends, added, tris));
}

TEST(GluPoly2TriTest, ConvertsFansAndStrips)
{
    struct Case
    {
        std::vector<std::int32_t> fans, strips, expected;
    };
    // Each run is a count followed by that many indices. A fan shares its first index among all
    // its triangles, while a strip swaps two corners in every second triangle to keep the
    // direction: 0, 1, 2, 3 gives (0, 1, 2) and (2, 1, 3). A run of two indices gives nothing, and
    // fans are written before strips.
    const Case cases[] = {
        {{5, 0, 1, 2, 3, 4}, {}, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
        {{}, {5, 0, 1, 2, 3, 4}, {0, 1, 2, 2, 1, 3, 2, 3, 4}},
        {{2, 0, 1, 3, 5, 6, 7}, {}, {5, 6, 7}},
        {{9, 1, 2, 3}, {}, {1, 2, 3}}, // a count running past the data stops at its end
        {{3, 0, 1, 2}, {4, 5, 6, 7, 8}, {0, 1, 2, 5, 6, 7, 7, 6, 8}},
    };
    for (const Case& c : cases)
    {
        // The entries already present must survive, as conversion appends to them.
        std::vector<std::int32_t> tris = {42, 43, 44};
        GluPoly2Tri::convertIndex(tris, c.fans, c.strips);
        std::vector<std::int32_t> expected = {42, 43, 44};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(tris, expected);
    }
}

// Model files are read in worker threads while other parts of the program triangulate: each
// thread's results stay its own.
TEST(GluPoly2TriTest, ThreadsTriangulateAtOnce)
{
    // Many-sided outlines keep both threads inside the tessellator for long stretches.
    auto polygon = [](int sides, double radius) {
        Contours in;
        for (int i = 0; i < sides; ++i)
        {
            const double a = 2.0 * M_PI * i / sides;
            in.coords.insert(in.coords.end(), {radius * std::cos(a), radius * std::sin(a), 0.0});
        }
        in.ends.push_back(sides);
        return in;
    };
    // Shoelace formula: the cross products of neighbouring corners add up to twice the area,
    // positive for counter-clockwise outlines such as these.
    auto area = [](const Contours& in) {
        double twice = 0.0;
        for (std::uint32_t i = 0, n = in.count(); i < n; ++i)
        {
            const std::uint32_t j = (i + 1) % n;
            twice += in.coords[3 * i] * in.coords[3 * j + 1] - in.coords[3 * j] * in.coords[3 * i + 1];
        }
        return twice / 2.0;
    };
    auto repeat = [](const Contours& in, double expected, int& wrong) {
        GluPoly2Tri tess;
        for (int i = 0; i < 40; ++i)
        {
            std::vector<double> added;
            std::vector<std::int32_t> tris;
            const bool failed = tess.getIndex(in.coords.data(), in.count(), in.ends, added, tris);
            // A simple outline needs no added vertices, so any that appear count as an error too.
            // The area tolerance is relative to suit both polygon sizes.
            if (failed || !added.empty() || std::fabs(coveredArea(in, added, tris) - expected) > 1e-6 * expected)
                ++wrong;
        }
    };
    const Contours large = polygon(3000, 50.0), small = polygon(2000, 10.0);
    int wrongLarge = 0, wrongSmall = 0;
    // std::thread copies its arguments, so std::ref is needed for the count to reach wrongLarge.
    // Each thread has its own tessellator and its own counter.
    std::thread other(repeat, std::cref(large), area(large), std::ref(wrongLarge));
    repeat(small, area(small), wrongSmall);
    // The join has to come before wrongLarge is read, and before large, which the thread uses by
    // reference, goes out of scope.
    other.join();
    EXPECT_EQ(wrongLarge, 0);
    EXPECT_EQ(wrongSmall, 0);
}

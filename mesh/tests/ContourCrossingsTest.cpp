#include "ContourCrossings.h"
#include "GluPoly2Tri.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace cwmesh;

namespace
{
struct Contours
{
    std::vector<double> coords;
    std::vector<std::int32_t> ends;

    Contours& add(const std::vector<std::pair<double, double>>& points)
    {
        for (const auto& [x, y] : points)
            coords.insert(coords.end(), {x, y, 0.0});
        ends.push_back(static_cast<std::int32_t>(coords.size() / 3));
        return *this;
    }
    std::uint32_t vertices() const { return static_cast<std::uint32_t>(coords.size() / 3); }
    std::size_t crossings(std::size_t limit = 1000) const
    {
        return ContourCrossings::count(coords.data(), vertices(), ends, limit);
    }
};

// The regular star polygon {n/k}: every edge jumps k points round the circle, crossing
// 2 (k - 1) others, so n (k - 1) crossings in all.
std::vector<std::pair<double, double>> star(int n, int k)
{
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < n; ++i)
    {
        const double a = 2.0 * M_PI * double((i * k) % n) / double(n);
        points.emplace_back(100.0 * std::cos(a), 100.0 * std::sin(a));
    }
    return points;
}
// One contour: a spine with long thin teeth, turned by 45 degrees. Long edges close together
// cross nothing and must not be taken for a tangle.
std::vector<std::pair<double, double>> comb(int teeth)
{
    std::vector<std::pair<double, double>> points;
    const auto add = [&points](double x, double y) { points.emplace_back((x - y) * M_SQRT1_2, (x + y) * M_SQRT1_2); };
    for (int t = 0; t < teeth; ++t)
    {
        add(t, 0);
        add(t, 1000);
        add(t + 0.5, 1000);
        add(t + 0.5, 0);
    }
    add(teeth, -5);
    add(-1, -5);
    return points;
}
} // namespace

TEST(ContourCrossingsTest, CountsOnlyTrueCrossings)
{
    const std::vector<std::pair<double, double>> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    struct Case
    {
        const char* name;
        Contours contours;
        std::size_t expected;
    };
    const Case cases[] = {
        {"square", Contours().add(square), 0},
        {"figureEight", Contours().add({{0, 0}, {10, 10}, {10, 0}, {0, 10}}), 1},
        {"pentagram", Contours().add(star(5, 2)), 5},
        {"star 11/3", Contours().add(star(11, 3)), 22},
        {"overlappingSquares", Contours().add(square).add({{5, 5}, {15, 5}, {15, 15}, {5, 15}}), 2},
        {"sameSquareTwice", Contours().add(square).add(square), 0},
        {"touchingAtCorner", Contours().add(square).add({{10, 10}, {20, 10}, {20, 20}, {10, 20}}), 0},
        {"holeInside", Contours().add(square).add({{2, 2}, {2, 8}, {8, 8}, {8, 2}}), 0},
        {"zeroArea", Contours().add({{0, 0}, {5, 0}, {10, 0}, {5, 0}}), 0},
        {"allOnePoint", Contours().add({{3, 3}, {3, 3}, {3, 3}}), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.contours.crossings(), c.expected);
    }
}

TEST(ContourCrossingsTest, StopsPastTheLimit)
{
    const Contours tangled = Contours().add(star(2001, 1000));
    EXPECT_GT(tangled.crossings(3000), 3000u);
    EXPECT_EQ(Contours().add(star(101, 50)).crossings(1000000), 101u * 49u);
}

// A star of 2,001 points crosses itself about two million times: the tessellator refuses it
// instead of building two million vertices, while a clean contour of the same size and a
// lightly tangled one still tessellate.
TEST(ContourCrossingsTest, TessellatorRefusesHeavilyTangledContours)
{
    struct Case
    {
        const char* name;
        Contours contours;
        bool refused;
    };
    const Case cases[] = {
        {"star 2001/1000", Contours().add(star(2001, 1000)), true},
        {"polygon 2001", Contours().add(star(2001, 1)), false},
        {"pentagram", Contours().add(star(5, 2)), false},
        {"comb of 2000 teeth", Contours().add(comb(2000)), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<double> added;
        std::vector<std::int32_t> triangles;
        GluPoly2Tri tessellator;
        EXPECT_EQ(tessellator.getIndex(c.contours.coords.data(), c.contours.vertices(), c.contours.ends, added,
                                       triangles),
                  c.refused);
        EXPECT_EQ(triangles.empty(), c.refused);
    }
}

#include "MedialAxis.h"
#include "SupportLayoutTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using support::MedialAxis;

namespace
{

double polylineLength(const ClipperLib::Path& line)
{
    double sum = 0.0;
    for (std::size_t i = 1; i < line.size(); ++i)
        sum += std::hypot(static_cast<double>(line[i].X - line[i - 1].X),
                          static_cast<double>(line[i].Y - line[i - 1].Y));
    return sum;
}

double totalLength(const ClipperLib::Paths& lines)
{
    double sum = 0.0;
    for (const ClipperLib::Path& l : lines)
        sum += polylineLength(l);
    return sum;
}

ClipperLib::Paths skeleton(const ClipperLib::Paths& part, int prune)
{
    ClipperLib::Paths out{{{1, 1}}}; // emptied by construct
    MedialAxis().construct(part, prune, out);
    return out;
}

// Twice the signed area of the triangle a, b, p: zero when p lies on the line a-b.
double cross(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b, const ClipperLib::IntPoint& p)
{
    return static_cast<double>(b.X - a.X) * static_cast<double>(p.Y - a.Y) -
           static_cast<double>(b.Y - a.Y) * static_cast<double>(p.X - a.X);
}

} // namespace

TEST(MedialAxis, LongRectangleIsOneLineAlongItsMiddle)
{
    const ClipperLib::Paths out = skeleton({rect(0, 0, 20000, 1000)}, 3600);
    ASSERT_EQ(out.size(), 1u);
    ClipperLib::cInt minX = 20000, maxX = 0;
    for (const ClipperLib::IntPoint& p : out[0])
    {
        EXPECT_NEAR(p.Y, 500, 1);
        minX = std::min(minX, p.X);
        maxX = std::max(maxX, p.X);
    }
    // The corner fans at both ends became straight extensions to the short sides.
    EXPECT_LE(minX, 1);
    EXPECT_GE(maxX, 19999);
}

TEST(MedialAxis, TriangleStarBecomesOneSegment)
{
    // In negative coordinates: written points are rounded as value + 0.5 toward zero.
    const ClipperLib::IntPoint a{-30000, -20000}, b{-10000, -20000}, c{-17000, -3000};
    const ClipperLib::Paths out = skeleton({{a, b, c}}, 1000);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].size(), 3u);
    // Through the centre of the inscribed circle, from the middle of two corners' bisector
    // ends towards the third: the three points are in line.
    const ClipperLib::Path& l = out[0];
    EXPECT_NEAR(cross(l[0], l[2], l[1]) / std::hypot(double(l[2].X - l[0].X), double(l[2].Y - l[0].Y)), 0.0,
                2.0);
    // The centre of the inscribed circle, written as value + 0.5 truncated toward zero.
    const double la = std::hypot(double(b.X - c.X), double(b.Y - c.Y));
    const double lb = std::hypot(double(a.X - c.X), double(a.Y - c.Y));
    const double lc = std::hypot(double(a.X - b.X), double(a.Y - b.Y));
    const double cx = (la * a.X + lb * b.X + lc * c.X) / (la + lb + lc);
    const double cy = (la * a.Y + lb * b.Y + lc * c.Y) / (la + lb + lc);
    EXPECT_EQ(l[1].X, static_cast<ClipperLib::cInt>(cx + 0.5));
    EXPECT_EQ(l[1].Y, static_cast<ClipperLib::cInt>(cy + 0.5));
    EXPECT_NE(l[1].X, static_cast<ClipperLib::cInt>(std::floor(cx + 0.5)))
        << "pick a centre that tells the two apart";
}

TEST(MedialAxis, SquareWithHoleKeepsItsLoopAndNothingInTheHole)
{
    // Walls 1 mm wide around an 8 mm hole.
    ClipperLib::Path hole = rect(1000, 1000, 9000, 9000);
    std::reverse(hole.begin(), hole.end());
    const ClipperLib::Paths out = skeleton({rect(0, 0, 10000, 10000), hole}, 3600);
    ASSERT_FALSE(out.empty());
    bool sides[4] = {false, false, false, false};
    for (const ClipperLib::Path& l : out)
        for (const ClipperLib::IntPoint& p : l)
        {
            EXPECT_FALSE(p.X > 1000 && p.X < 9000 && p.Y > 1000 && p.Y < 9000) << p.X << "," << p.Y;
            sides[0] |= std::abs(p.Y - 500) <= 1;
            sides[1] |= std::abs(p.Y - 9500) <= 1;
            sides[2] |= std::abs(p.X - 500) <= 1;
            sides[3] |= std::abs(p.X - 9500) <= 1;
        }
    EXPECT_TRUE(sides[0] && sides[1] && sides[2] && sides[3]);
    // The loop along the middle of the walls survives the pruning as one closed polyline
    // (rounded where it turns around the hole's corners); the corner branches are gone.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].front(), out[0].back());
    EXPECT_GT(totalLength(out), 4 * 8000.0);
    EXPECT_LE(totalLength(out), 4 * 9000.0);
}

TEST(MedialAxis, SideBranchAgainstThePruningLength)
{
    // A strip 1 mm wide and 30 mm long with a stub 1 mm wide and 5 mm long on one side.
    const ClipperLib::Paths part = merged({rect(0, 0, 30000, 1000), rect(14500, 1000, 15500, 6000)});
    const ClipperLib::Paths full = skeleton(part, 0);
    ASSERT_EQ(full.size(), 2u);
    // The side branch runs from the branching vertex (where the second polyline starts) to
    // the stub's far end.
    const ClipperLib::IntPoint junction = full[1].front();
    double branch = -1.0;
    for (const ClipperLib::Path& l : full)
    {
        const auto from = std::find(l.begin(), l.end(), junction);
        if (from != l.end() && l.back().Y > 5000)
            branch = polylineLength(ClipperLib::Path(from, l.end()));
    }
    ASSERT_GT(branch, 4000.0);
    ASSERT_LT(branch, 6000.0);
    struct Case
    {
        const char* name;
        int prune;
        std::size_t lines;
        double length;
    };
    const Case cases[] = {
        {"just as long as the branch", static_cast<int>(branch) - 2, 2, totalLength(full)},
        {"just longer than the branch", static_cast<int>(branch) + 2, 1, totalLength(full) - branch},
    };
    for (const Case& c : cases)
    {
        const ClipperLib::Paths out = skeleton(part, c.prune);
        EXPECT_EQ(out.size(), c.lines) << c.name;
        EXPECT_NEAR(totalLength(out), c.length, 5.0) << c.name;
    }
}

TEST(MedialAxis, DegenerateInput)
{
    struct Case
    {
        const char* name;
        ClipperLib::Paths part;
        bool lines;
    };
    const Case cases[] = {
        {"nothing", {}, false},
        {"an empty ring", {{}}, false},
        {"one point", {{{5, 5}}}, false},
        {"repeated points and zero-length edges",
         {{{0, 0}, {0, 0}, {20000, 0}, {20000, 0}, {20000, 1000}, {0, 1000}, {0, 1000}, {0, 0}}},
         true},
        {"beyond the 32-bit grid", {rect(0, 0, 3000000000LL, 1000)}, false},
        {"a flat ring", {{{0, 0}, {5000, 0}, {10000, 0}}}, false},
        {"a flat hole", {rect(0, 0, 20000, 1000), {{100, 500}, {9000, 500}, {5000, 500}}}, true},
    };
    MedialAxis axis; // one object serves several parts
    for (const Case& c : cases)
    {
        ClipperLib::Paths out{{{1, 1}}};
        axis.construct(c.part, 1000, out);
        EXPECT_EQ(!out.empty(), c.lines) << c.name;
    }
}

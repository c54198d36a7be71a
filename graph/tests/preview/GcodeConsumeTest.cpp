/*
 * Checks print estimates at two levels: TimeConsume, which turns successive moves into blocks with
 * speed ramps, and GcodeConsume, which gives the time and filament of move lists and layers.
 * Planner tests plan their moves first and call calculate() before they read a block's final
 * speed. Feed rates go in as mm per minute and E as mm, while filament comes out in metres and
 * time in seconds, or in minutes for whole layers.
 */
#include "GcodeConsume.h"
#include "PrintFileFixtures.h"
#include "TimeConsume.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace graph;
using graph::test::move;

namespace
{

// Both last-E values start at zero on each call, so filament is counted from E 0. Head 1 reports
// through f1 and head 2, the default of move(), through f2; either pointer may be null.
float secondsOf(const std::vector<G1Command>& moves, float* f1 = nullptr, float* f2 = nullptr)
{
    float time = 0.0f, filament1 = 0.0f, filament2 = 0.0f;
    double lastE1 = 0.0, lastE2 = 0.0;
    GcodeConsume::calculateConsume(moves, time, filament1, filament2, lastE1, lastE2);
    if (f1)
        *f1 = filament1;
    if (f2)
        *f2 = filament2;
    return time;
}

} // namespace

// F3000 is 50 mm/s. Speeding up from 10 takes (2500 - 100) / 1600 = 1.5 mm and braking to 2 takes
// (2500 - 4) / 1600 = 1.56 mm, which leaves 6.94 mm at full speed. The three times are 40 / 800,
// 6.94 / 50 and 48 / 800 seconds, 0.2488 in all.
TEST(TimeConsume, TenMillimetresAtF3000FollowTheTrapezoid)
{
    TimeConsume planner;
    planner.plan(move(0, 0, 0, 0, 3000));
    planner.plan(move(10, 0, 0, 0, 3000));
    ASSERT_EQ(planner.blockCount(), 1u);
    const float seconds = planner.calculate();
    const TimeConsume::Block& b = planner.block(0);
    EXPECT_FLOAT_EQ(b.acceleration, 800.0f);
    EXPECT_FLOAT_EQ(b.initialSpeed, 10.0f);
    EXPECT_FLOAT_EQ(b.finalSpeed, 2.0f);
    EXPECT_NEAR(b.accelerateUntil, 1.5f, 1e-5);
    EXPECT_NEAR(b.decelerateAfter - b.accelerateUntil, 6.94f, 1e-5);
    EXPECT_NEAR(seconds, 0.05f + 0.1388f + 0.06f, 1e-5);
}

// A move along Z alone is held to 800 mm/s and accelerates at 100, where the X move of the test
// before gets 800.
TEST(TimeConsume, SpeedsAreLimitedPerAxis)
{
    TimeConsume planner;
    planner.plan(move(0, 0, 0, 0, 60000)); // 1000 mm/s asked
    planner.plan(move(0, 0, 100, 0, 60000));
    ASSERT_EQ(planner.blockCount(), 1u);
    EXPECT_FLOAT_EQ(planner.block(0).nominalSpeed, 800.0f);
    EXPECT_FLOAT_EQ(planner.block(0).acceleration, 100.0f);
}

// The first move only sets the starting point, and a new feed rate at the same position is no
// motion, so neither makes a block.
TEST(TimeConsume, RepeatedPositionsAndTheFirstMoveAddNoBlock)
{
    TimeConsume planner;
    planner.plan(move(5, 5, 1, 2));
    EXPECT_EQ(planner.blockCount(), 0u);
    EXPECT_FLOAT_EQ(planner.calculate(), 0.0f);
    planner.plan(move(5, 5, 1, 2, 9000));
    EXPECT_EQ(planner.blockCount(), 0u);
    planner.plan(move(5, 5, 1, 3)); // E only: its length is the E delta
    ASSERT_EQ(planner.blockCount(), 1u);
    EXPECT_FLOAT_EQ(planner.block(0).length, 1.0f);
}

TEST(TimeConsume, JunctionsLimitTheEntrySpeedByTheJerk)
{
    TimeConsume planner;
    planner.plan(move(0, 0, 0, 0, 6000));
    planner.plan(move(100, 0, 0, 0, 6000));
    // Velocity turns from (100, 0) to (0, 100), so the corner may be entered at about 14.14 mm/s.
    planner.plan(move(100, 100, 0, 0, 6000)); // a right angle at 100 mm/s
    ASSERT_EQ(planner.blockCount(), 2u);
    // The velocity change is 100 * sqrt(2); the jerk of 20 allows 20 / 141.42 of the feed.
    EXPECT_NEAR(planner.block(1).maxEntrySpeed, 100.0f * 20.0f / 141.42136f, 1e-3);
    planner.calculate();
    // The first block brakes into the corner.
    EXPECT_NEAR(planner.block(0).finalSpeed, planner.block(1).entrySpeed, 1e-4);
}

// Long prints are timed in windows of blocks: the result must not depend on the window.
TEST(TimeConsume, TimingInWindowsGivesTheSameSeconds)
{
    std::vector<G1Command> moves;
    // The fixed seed repeats the same moves on every run. One kind in ten each is a travel, a
    // retraction or a layer change; the other seven extrude at F2100 to F3900.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> step(-3.0f, 3.0f);
    std::uniform_int_distribution<int> kind(0, 9);
    float x = 100, y = 100, z = 0.2f;
    double e = 0;
    for (int i = 0; i < 20000; ++i)
    {
        const int k = kind(random);
        if (k == 0)
            moves.push_back(move(x += 40 * step(random), y, z, e, 9000)); // long travel
        else if (k == 1)
            moves.push_back(move(x, y, z, e -= 1, 2400)); // retraction
        else if (k == 2)
            moves.push_back(move(x, y, z += 0.2f, e, 600)); // layer change
        else
            moves.push_back(move(x += step(random), y += step(random), z, e += 0.05, 1200 + 300 * k));
    }
    // This window is larger than the list, so no block is timed before calculate() and the result
    // serves as the reference.
    TimeConsume whole(moves.size() + 1);
    TimeConsume fine(3);
    TimeConsume usual;
    for (const G1Command& m : moves)
        for (TimeConsume* planner : {&whole, &fine, &usual})
            planner->plan(m);
    // All 19999 blocks are still held here, while the default planner has already let go of those
    // it timed.
    EXPECT_EQ(whole.blockCount(), moves.size() - 1);
    EXPECT_LT(usual.blockCount(), TimeConsume::timingWindow + 2);
    const float seconds = whole.calculate();
    EXPECT_GT(seconds, 0.0f);
    // Compared exactly, without a tolerance: a window boundary may not even change the rounding of
    // the sum.
    EXPECT_EQ(fine.calculate(), seconds);
    EXPECT_EQ(usual.calculate(), seconds);
}

TEST(GcodeConsume, OneMoveTakesNoTime)
{
    EXPECT_FLOAT_EQ(secondsOf({move(1, 2, 3, 4, 3000)}), 0.0f);
    // Starting at 7 tells an output that was left alone from one that was set to zero.
    float time = 7.0f, f1 = 7.0f, f2 = 7.0f;
    double e1 = 0.0, e2 = 0.0;
    GcodeConsume::calculateConsume({}, time, f1, f2, e1, e2);
    EXPECT_FLOAT_EQ(time, 7.0f); // an empty list leaves the outputs alone
}

// The move to x = 20 with E -1 is dropped together with its position, so the next one runs
// straight from x = 10 to 30, as in the list without it.
TEST(GcodeConsume, NegativeExtrusionSkipsTheMoveEntirely)
{
    float f2 = 0.0f;
    const float with = secondsOf(
        {move(0, 0, 0, 0, 3000), move(10, 0, 0, 1, 3000), move(20, 0, 0, -1, 3000), move(30, 0, 0, 2, 3000)},
        nullptr, &f2);
    const float without =
        secondsOf({move(0, 0, 0, 0, 3000), move(10, 0, 0, 1, 3000), move(30, 0, 0, 2, 3000)});
    EXPECT_FLOAT_EQ(with, without);
    EXPECT_FLOAT_EQ(f2, 0.002f);
}

// Head 2 goes 5, 4, 6 and counts 6 mm; adding up only the forward steps would give 7. Head 1 has
// an E count of its own and ends at 3.
TEST(GcodeConsume, FilamentOfAHeadIsItsLastE)
{
    float f1 = 0.0f, f2 = 0.0f;
    secondsOf({move(0, 0, 0, 0), move(10, 0, 0, 5), move(10, 0, 0, 4), move(20, 0, 0, 6),
               move(0, 0, 0, 0, 600, 1), move(5, 0, 0, 3, 600, 1)},
              &f1, &f2);
    EXPECT_FLOAT_EQ(f2, 0.006f);
    EXPECT_FLOAT_EQ(f1, 0.003f);
}

TEST(GcodeConsume, PathsArePlannedFromRestAndSummedInMinutes)
{
    const std::vector<G1Command> golden = {move(0, 0, 0, 0, 3000), move(10, 0, 0, 1, 3000)};
    std::vector<LayerCommand> layers(2);
    layers[0].paths.push_back(PathCommand{0.2f, golden});
    layers[0].paths.push_back(PathCommand{0.2f, {}});
    // The same 10 mm at the same feed as the golden path, with E going on from 1 to 3. The
    // filament is therefore 3 mm; summing the last E of each path would give 4.
    layers[1].paths.push_back(PathCommand{0.2f, {move(0, 0, 0.2f, 1, 3000), move(10, 0, 0.2f, 3, 3000)}});
    const GcodeConsume consume(layers);
    EXPECT_NEAR(consume.getTimeConsume(), 2 * secondsOf(golden) / 60.0f, 1e-6);
    // The last E carries over from path to path.
    EXPECT_FLOAT_EQ(consume.getExtrusionConsume(ET_RIGHT), 0.003f);
    EXPECT_FLOAT_EQ(consume.getExtrusionConsume(ET_NONE), 0.003f);
    EXPECT_FLOAT_EQ(consume.getExtrusionConsume(ET_LEFT), 0.0f);
}

// The constructor takes time, left, right, whereas GcodeModel::setCommands takes the right head
// before the left. The two amounts differ, so a swap would show.
TEST(GcodeConsume, GivenValuesAreKept)
{
    const GcodeConsume given(90.0f, 0.7f, 1.5f);
    EXPECT_FLOAT_EQ(given.getTimeConsume(), 90.0f);
    EXPECT_FLOAT_EQ(given.getExtrusionConsume(ET_LEFT), 0.7f);
    EXPECT_FLOAT_EQ(given.getExtrusionConsume(ET_RIGHT), 1.5f);
}

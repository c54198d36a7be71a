#pragma once

#include "G1Command.h"

#include <vector>

namespace graph
{

// Replays moves the way printer firmware plans them: per-axis speed limits, an acceleration
// from the axis shares, junction speeds limited by the change of velocity, entry speeds
// planned backwards, and the accelerate, cruise and decelerate times of each move's
// trapezoidal speed profile. Everything is single precision, like the firmware.
class TimeConsume
{
public:
    struct Block
    {
        bool recalculate = false;
        float accelerateUntil = 0.0f;
        float decelerateAfter = 0.0f;
        float initialSpeed = 0.0f;
        float finalSpeed = 0.0f;
        float entrySpeed = 0.0f;
        float maxEntrySpeed = 0.0f;
        // 1 when the move reaches its nominal speed from the minimum speed, else 0.
        float nominalLength = 0.0f;
        float nominalSpeed = 0.0f;
        float maxDelta = 0.0f;
        float length = 0.0f;
        float acceleration = 0.0f;
        float delta[4] = {};
        float absDelta[4] = {};
    };

    static constexpr float maxAxisSpeed[4] = {18000.0f, 18000.0f, 800.0f, 1600.0f};
    static constexpr float defaultAcceleration = 2000.0f;
    static constexpr float maxAxisAcceleration[4] = {800.0f, 800.0f, 100.0f, 4000.0f};
    static constexpr float minFeedRate = 2.0f;
    static constexpr float minPlannerSpeed = 2.0f;
    static constexpr float safeJunctionSpeed = 10.0f;
    static constexpr float jerkXY = 20.0f;
    static constexpr float jerkZ = 20.0f;
    static constexpr float jerkE = 60.0f;
    static constexpr float minPreviousNominalSpeed = 0.0001f;

    // Blocks held before the ones whose timing is final are timed and dropped.
    static constexpr std::size_t timingWindow = 4096;

    // Holding more than `window` blocks times those whose timing is final; the sum is the same
    // for any window.
    explicit TimeConsume(std::size_t window = timingWindow);

    // The first move after a reset only sets the start position.
    void plan(const G1Command& move);
    // Seconds for every block planned since the last reset.
    float calculate();
    void reset();
    void reserveBlock(int n);
    // The blocks not timed yet: all of them while no more than the window were planned.
    std::size_t blockCount() const { return m_blocks.size(); }
    const Block& block(std::size_t i) const { return m_blocks[i]; }

    static void calcBlockTrapezoid(Block* block, float entryFactor, float exitFactor);

private:
    void reversePass();
    void forwardPass() {}
    void recalcTrapezoids();
    static void plannerReversePass(Block* current, const Block* next);
    static void plannerForwardPass(Block*, Block*) {}
    static bool entrySettled(const Block& b);
    void timeSettledBlocks();
    static float blockSeconds(const Block& b);

    float m_previousSpeed[4] = {};
    float m_previousPosition[4] = {};
    float m_previousNominalSpeed = 0.0f;
    std::size_t m_window;
    std::vector<Block> m_blocks;
    // Seconds of the blocks already timed and dropped.
    float m_timedSeconds = 0.0f;
};

} // namespace graph

/*
 * Estimates print time by giving moves trapezoidal speed profiles: speed up, cruise, slow down.
 * plan() turns a move into a block and appends it; once more than m_window blocks wait,
 * timeSettledBlocks adds those whose speeds are final to m_timedSeconds and drops them.
 * calculate() works out the blocks still held and returns both shares. Moves must arrive in print
 * order, since a block's entry speed depends on the move before it and its exit speed on the one
 * after.
 */
#include "TimeConsume.h"

#include "GraphTypes.h"

#include <algorithm>
#include <cmath>

namespace graph
{

// With at least 2, timeSettledBlocks runs on three blocks or more, so its index cannot wrap below
// 0.
TimeConsume::TimeConsume(std::size_t window) : m_window(std::max<std::size_t>(window, 2))
{
    reset();
}

void TimeConsume::reset()
{
    m_blocks.clear();
    m_timedSeconds = 0.0f;
    // Marks that no position is known, so the next move just sets the start. The previous speeds
    // can stay: plan() ignores them while m_blocks is empty.
    m_previousPosition[0] = FLOAT_MAX;
}

void TimeConsume::reserveBlock(int n)
{
    if (n > 0)
        m_blocks.reserve(std::min(static_cast<std::size_t>(n), m_window + 1));
}

void TimeConsume::plan(const G1Command& move)
{
    const float target[4] = {move.position.x, move.position.y, move.position.z,
                             static_cast<float>(move.extrusion)};
    if (m_previousPosition[0] == FLOAT_MAX)
    {
        std::copy(target, target + 4, m_previousPosition);
        return;
    }

    Block b;
    for (int i = 0; i < 4; ++i)
    {
        b.delta[i] = target[i] - m_previousPosition[i];
        b.absDelta[i] = std::fabs(b.delta[i]);
        b.maxDelta = std::max(b.maxDelta, b.absDelta[i]);
    }
    if (!(b.maxDelta > 0.0f))
        return;

    float feed = std::max(minFeedRate, move.feedRate / 60.0f);
    float length = std::sqrt(b.delta[0] * b.delta[0] + b.delta[1] * b.delta[1] + b.delta[2] * b.delta[2]);
    if (length == 0.0f)
        length = b.absDelta[3];
    // Deltas so small that their squares vanish: nothing to time.
    if (!(length > 0.0f))
        return;

    float speed[4];
    float factor = 1.0f;
    for (int i = 0; i < 4; ++i)
    {
        speed[i] = feed * b.delta[i] / length;
        // The tightest axis slows the whole move: one asking for 40 with a limit of 10 gives a
        // factor of 0.25, and scaling all four speeds keeps the direction.
        if (std::fabs(speed[i]) > maxAxisSpeed[i])
            factor = std::min(factor, maxAxisSpeed[i] / std::fabs(speed[i]));
    }
    if (factor < 1.0f)
    {
        for (float& v : speed)
            v *= factor;
        feed *= factor;
    }

    float acceleration = defaultAcceleration;
    for (int i = 0; i < 4; ++i)
        if (b.absDelta[i] / length * acceleration > maxAxisAcceleration[i])
            acceleration = maxAxisAcceleration[i];

    const float safeSpeed = std::min(feed, safeJunctionSpeed);
    float junction = safeSpeed;
    // The further a speed change exceeds a jerk limit, the slower the entry. A right-angle turn at
    // 50 changes the XY speed by 70.7; were jerkXY 20, limit would be 0.283 and junction 14.1.
    if (!m_blocks.empty() && m_previousNominalSpeed > minPreviousNominalSpeed)
    {
        float limit = 1.0f;
        const float dx = speed[0] - m_previousSpeed[0];
        const float dy = speed[1] - m_previousSpeed[1];
        const float jerk = std::sqrt(dx * dx + dy * dy);
        if (jerk > jerkXY)
            limit = jerkXY / jerk;
        const float dz = std::fabs(speed[2] - m_previousSpeed[2]);
        if (dz > jerkZ)
            limit = std::min(limit, jerkZ / dz);
        const float de = std::fabs(speed[3] - m_previousSpeed[3]);
        if (de > jerkE)
            limit = std::min(limit, jerkE / de);
        junction = std::min(m_previousNominalSpeed, limit * feed);
    }

    const float allowable = std::sqrt(2.0f * acceleration * length + minPlannerSpeed * minPlannerSpeed);
    b.recalculate = true;
    b.entrySpeed = std::min(junction, allowable);
    b.maxEntrySpeed = junction;
    // Used as a flag: 1 when the block can brake from full feed to minPlannerSpeed within its own
    // length, so its entry speed does not depend on the next block.
    b.nominalLength = feed <= allowable ? 1.0f : 0.0f;
    b.nominalSpeed = feed;
    b.length = length;
    b.acceleration = acceleration;

    std::copy(speed, speed + 4, m_previousSpeed);
    m_previousNominalSpeed = feed;
    std::copy(target, target + 4, m_previousPosition);

    calcBlockTrapezoid(&b, b.entrySpeed / feed, safeSpeed / feed);
    m_blocks.push_back(b);
    if (m_blocks.size() > m_window)
        timeSettledBlocks();
}

bool TimeConsume::entrySettled(const Block& b)
{
    // The reverse pass leaves such a block at its maximum entry speed whatever follows it.
    return b.entrySpeed == b.maxEntrySpeed || b.nominalLength != 0.0f;
}

void TimeConsume::timeSettledBlocks()
{
    // The reverse pass reaches back from the end only through blocks whose entry speed depends
    // on the next one's: everything before the last settled block is final and is timed now,
    // in order, so a print of millions of moves holds a window of blocks, not all of them.
    std::size_t settled = m_blocks.size() - 1;
    while (--settled > 0 && !entrySettled(m_blocks[settled]))
        ;
    if (settled == 0)
        return;
    // Stops at block 1, as block 0 keeps its entry speed. Of five blocks with settled at 3, blocks
    // 0 to 2 are timed and block 3 becomes the new first one, its entry speed final.
    for (std::size_t i = settled + 1; i-- > 2;)
        plannerReversePass(&m_blocks[i - 1], &m_blocks[i]);
    for (std::size_t i = 0; i < settled; ++i)
    {
        Block& current = m_blocks[i];
        calcBlockTrapezoid(&current, current.entrySpeed / current.nominalSpeed,
                           m_blocks[i + 1].entrySpeed / current.nominalSpeed);
        current.recalculate = false;
        m_timedSeconds += blockSeconds(current);
    }
    m_blocks.erase(m_blocks.begin(), m_blocks.begin() + static_cast<std::ptrdiff_t>(settled));
}

// Adds the times of the three phases, taking the braking one as speeding up from the final speed.
// At acceleration 1000, nominal speed 50, length 10 and both ends at 0: 0.05 + 7.5 / 50 + 0.05 =
// 0.25 s.
float TimeConsume::blockSeconds(const Block& b)
{
    const float a = b.acceleration;
    return (std::sqrt(2.0f * a * b.accelerateUntil + b.initialSpeed * b.initialSpeed) - b.initialSpeed) / a +
           (b.decelerateAfter - b.accelerateUntil) / b.nominalSpeed +
           (std::sqrt(2.0f * a * (b.length - b.decelerateAfter) + b.finalSpeed * b.finalSpeed) -
            b.finalSpeed) /
               a;
}

void TimeConsume::calcBlockTrapezoid(Block* block, float entryFactor, float exitFactor)
{
    const float nominal = block->nominalSpeed;
    const float a = block->acceleration;
    const float length = block->length;
    const float initial = entryFactor * nominal;
    const float final = exitFactor * nominal;

    float accelerate = a != 0.0f ? (nominal * nominal - initial * initial) / (2.0f * a) : 0.0f;
    const float decelerate = a != 0.0f ? (final * final - nominal * nominal) / (-2.0f * a) : 0.0f;
    float plateau = length - accelerate - decelerate;
    // Too short to reach the nominal speed, so the two ramps meet. At acceleration 1000, nominal
    // speed 50, length 2 and both ends at 0, each ramp wants 1.25 and they meet at 1. The clamp
    // covers end speeds too far apart for the length.
    if (plateau < 0.0f)
    {
        accelerate = a != 0.0f ? (2.0f * a * length - initial * initial + final * final) / (4.0f * a) : 0.0f;
        accelerate = std::min(std::max(accelerate, 0.0f), length);
        plateau = 0.0f;
    }
    block->accelerateUntil = accelerate;
    block->decelerateAfter = accelerate + plateau;
    block->initialSpeed = initial;
    block->finalSpeed = final;
}

// Sets the highest entry speed that still lets the block slow to the next one's entry. At
// acceleration 1000 over 0.5 before an entry of 10 that is sqrt(1000 + 100) = 33.2, unless the
// maximum is lower.
void TimeConsume::plannerReversePass(Block* current, const Block* next)
{
    if (current->entrySpeed == current->maxEntrySpeed)
        return;
    if (current->nominalLength == 0.0f && current->maxEntrySpeed > next->entrySpeed)
        current->entrySpeed =
            std::min(current->maxEntrySpeed, std::sqrt(2.0f * current->acceleration * current->length +
                                                       next->entrySpeed * next->entrySpeed));
    else
        current->entrySpeed = current->maxEntrySpeed;
    current->recalculate = true;
}

void TimeConsume::reversePass()
{
    // The first block keeps the entry speed it was planned with.
    for (std::size_t i = m_blocks.size(); i-- > 2;)
        plannerReversePass(&m_blocks[i - 1], &m_blocks[i]);
}

void TimeConsume::recalcTrapezoids()
{
    const std::size_t n = m_blocks.size();
    for (std::size_t i = 0; i + 1 < n; ++i)
    {
        Block& current = m_blocks[i];
        const Block& next = m_blocks[i + 1];
        // A profile depends on a block's own entry and the next one's, so either flag forces the
        // work.
        if (!current.recalculate && !next.recalculate)
            continue;
        calcBlockTrapezoid(&current, current.entrySpeed / current.nominalSpeed,
                           next.entrySpeed / current.nominalSpeed);
        current.recalculate = false;
    }
    Block& last = m_blocks.back();
    calcBlockTrapezoid(&last, last.entrySpeed / last.nominalSpeed, minPlannerSpeed / last.nominalSpeed);
    last.recalculate = false;
}

float TimeConsume::calculate()
{
    if (m_blocks.empty())
        return m_timedSeconds;
    reversePass();
    forwardPass();
    recalcTrapezoids();
    // A local sum: m_timedSeconds is untouched, so calling again or planning more moves counts
    // nothing twice.
    float seconds = m_timedSeconds;
    for (const Block& b : m_blocks)
        seconds += blockSeconds(b);
    return seconds;
}

} // namespace graph

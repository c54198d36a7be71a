/*
 * Works out print time and filament by feeding the moves to two TimeConsume planners, one for the
 * right head and one for the other. The layer constructor plans path by path and sums the results,
 * while the flat constructor plans all moves as a single run. Filament is the sum of differences
 * between absolute E values, so each head's last E is passed along by reference.
 */
#include "GcodeConsume.h"

#include "TimeConsume.h"

#include <algorithm>
#include <climits>

namespace graph
{

GcodeConsume::GcodeConsume(const std::vector<LayerCommand>& layers)
{
    // Two planners for the whole file: each path starts them at rest, but their block storage
    // is kept from path to path.
    TimeConsume right;
    TimeConsume other;
    double lastE1 = 0.0;
    double lastE2 = 0.0;
    for (const LayerCommand& layer : layers)
        for (const PathCommand& path : layer.paths)
        {
            float time = 0.0f;
            float filament1 = 0.0f;
            float filament2 = 0.0f;
            // With the last E carried over, a path that starts at E 12 after one ending at 10 adds
            // 2 mm, not 12.
            calculateConsume(path.moves, right, other, time, filament1, filament2, lastE1, lastE2);
            m_time += time;
            m_filament1 += filament1;
            m_filament2 += filament2;
        }
    // The planners give seconds: 90 becomes 1.5 minutes.
    m_time /= 60.0f;
}

GcodeConsume::GcodeConsume(const std::vector<G1Command>& moves)
{
    double lastE1 = 0.0;
    double lastE2 = 0.0;
    calculateConsume(moves, m_time, m_filament1, m_filament2, lastE1, lastE2);
    m_time /= 60.0f;
}

GcodeConsume::GcodeConsume(float time, float filament1, float filament2)
    : m_time(time), m_filament1(filament1), m_filament2(filament2)
{
}

void GcodeConsume::calculateConsume(const std::vector<G1Command>& moves, float& time, float& filament1,
                                    float& filament2, double& lastE1, double& lastE2)
{
    TimeConsume right;
    TimeConsume other;
    calculateConsume(moves, right, other, time, filament1, filament2, lastE1, lastE2);
}

void GcodeConsume::calculateConsume(const std::vector<G1Command>& moves, TimeConsume& right,
                                    TimeConsume& other, float& time, float& filament1, float& filament2,
                                    double& lastE1, double& lastE2)
{
    // The outputs stay untouched here, so callers must set them to zero beforehand.
    if (moves.empty())
        return;
    right.reset();
    other.reset();
    // Either planner may receive every move; each holds a window of them at most.
    const int n = static_cast<int>(std::min<std::size_t>(moves.size(), INT_MAX));
    right.reserveBlock(n);
    other.reserveBlock(n);

    double sumRight = 0.0;
    double sumOther = 0.0;
    for (const G1Command& m : moves)
    {
        // Skipping before lastE is updated makes the next move count from the last E that was not
        // negative.
        if (m.extrusion < 0.0)
            continue;
        if (m.extruder == ET_RIGHT)
        {
            right.plan(m);
            // Retractions cancel out: E 10, 8, 10 from 0 adds 10, -2 and 2, which is 10 mm in all.
            sumRight += m.extrusion - lastE2;
            lastE2 = m.extrusion;
        }
        else
        {
            other.plan(m);
            sumOther += m.extrusion - lastE1;
            lastE1 = m.extrusion;
        }
    }
    // The heads' times are added, not overlapped.
    time = right.calculate() + other.calculate();
    filament1 = static_cast<float>(sumOther * 0.001);
    filament2 = static_cast<float>(sumRight * 0.001);
}

} // namespace graph

#include "LayerThickness.h"

#include <algorithm>
#include <iterator>

namespace graph
{

namespace
{

constexpr float tolerance = 0.001f;
// A kind's step up that is more than this many times its thickness before skips layers of it:
// something else (supports, a raft) held what was printed over the gap.
constexpr float gapFactor = 1.5f;
// The thinnest layer that is taken for one when nothing better is known.
constexpr float fallbackThickness = 0.2f;

} // namespace

float LayerThickness::next(Kind kind, float z, float stated)
{
    if (z < m_lastZ - tolerance)
    {
        // Printed from the plate up again: nothing of before stands under it.
        std::fill(std::begin(m_top), std::end(m_top), 0.0f);
        std::fill(std::begin(m_thickness), std::end(m_thickness), 0.0f);
    }
    const float own = z - m_top[kind];
    const float before = m_thickness[kind];
    // The first layer of a kind stands on whatever lies below it, the plate or the other kind.
    const bool onOwn =
        m_top[kind] > 0.0f && plausible(own) && (before <= 0.0f || own <= before * gapFactor + tolerance);
    float thickness = own;
    if (!onOwn)
    {
        const float onAny = z - highestBelow(z);
        thickness = plausible(onAny)    ? onAny
                    : before > 0.0f     ? before
                    : plausible(stated) ? stated
                                        : std::clamp(z, fallbackThickness, maxThickness);
    }
    m_continued[kind] = onOwn;
    m_top[kind] = z;
    m_thickness[kind] = thickness;
    m_lastZ = z;
    return thickness;
}

float LayerThickness::highestBelow(float z) const
{
    float highest = 0.0f;
    for (float top : m_top)
        if (top < z - tolerance)
            highest = std::max(highest, top);
    return highest;
}

bool LayerThickness::plausible(float thickness)
{
    return thickness > tolerance && thickness <= maxThickness + tolerance;
}

} // namespace graph

#pragma once

#include "G1Command.h"
#include "GraphTypes.h"
#include "LayerCommand.h"

#include <vector>

namespace graph
{

class TimeConsume;

// Print time (minutes) and filament per head (metres) of a previewed print file: given by
// a .gx header, or computed from the recorded moves.
class GcodeConsume
{
public:
    explicit GcodeConsume(const std::vector<LayerCommand>& layers);
    explicit GcodeConsume(const std::vector<G1Command>& moves);
    GcodeConsume(float time, float filament1, float filament2);

    float getTimeConsume() const { return m_time; }
    // The left head (1) or, for anything else, the right head (2).
    float getExtrusionConsume(const ExtruderType& e) const
    {
        return e == ET_LEFT ? m_filament1 : m_filament2;
    }

    // Plans one run of moves from rest: time in seconds, filament in metres. lastE1 and
    // lastE2 carry each head's last E from call to call. Moves with a negative E are skipped.
    static void calculateConsume(const std::vector<G1Command>& moves, float& time, float& filament1,
                                 float& filament2, double& lastE1, double& lastE2);

private:
    static void calculateConsume(const std::vector<G1Command>& moves, TimeConsume& right, TimeConsume& other,
                                 float& time, float& filament1, float& filament2, double& lastE1,
                                 double& lastE2);

    float m_time = 0.0f;
    float m_filament1 = 0.0f;
    float m_filament2 = 0.0f;
};

} // namespace graph

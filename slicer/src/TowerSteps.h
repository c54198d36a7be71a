#pragma once

// Heights the engine and the printer-file check must see alike: the nozzle, how far the prime
// tower's rings stand over each other, and where the layer over a raft lies (the writer's tower
// stands beside the raft, ring on ring, and needs it not; the check compares lines there).
// Standard library only, so that the checks of the engine's and the application's tests can
// include it.

#include <algorithm>
#include <cmath>

namespace cwslicer
{

// The nozzle the backend is set up for, mm: its settings and the tower's steps take it from here.
constexpr float kNozzleDiameter = 0.4f;

// The layer over a raft, found by height: the backend may lay layers of supports only inside
// the gap of air between the raft and the models, so the layer over the raft is the first whose
// top lies above the gap, and its lines are as thick as they reach above it. Supports stand on
// the raft with no gap: that layer may hold theirs alone, and the models' first lines may lie
// higher, still reaching down to the gap.
class RaftGap
{
public:
    struct Layer
    {
        bool overRaft = false; // the first layer above the gap
        float thickness = 0.0f; // of its lines: its step, less the air under them
    };

    // No raft: no layer lies over one.
    RaftGap(int raftLayers, float gap) : m_raftLayers(raftLayers), m_gap(gap) {}

    // The next layer from the bed up, by its bottom and its top.
    Layer next(float bottom, float top)
    {
        Layer layer{false, top - bottom};
        if (m_raftLayers <= 0 || ++m_index <= m_raftLayers)
        {
            m_airTop = top + m_gap;
            return layer;
        }
        if (!m_passed && top > m_airTop + kNoise)
        {
            layer.overRaft = m_passed = true;
            layer.thickness = std::min(layer.thickness, over(top));
        }
        return layer;
    }

    // How thick lines reaching up to the top are where they reach down to the gap, as the
    // models' first lines over the raft do, over layers of supports alone too.
    float over(float top) const { return top - m_airTop; }

private:
    static constexpr float kNoise = 1e-3f; // heights in the files carry six digits
    int m_raftLayers = 0, m_index = 0;
    float m_gap = 0.0f, m_airTop = 0.0f;
    bool m_passed = false;
};

// How far the prime tower's rings stand over each other. The tower stands beside the models,
// the raft and the supports, ring on ring from the bed up, each ring fed for the step it stands
// on: a step thicker than the nozzle holds is split into rings of equal steps, one too thin to
// lay a bead on is no ring and goes into the next.
struct TowerSteps
{
    float thickest = 0.0f; // the most a ring stands over the one below
    float least = 0.0f;    // less makes no ring

    // The rings that raise the tower by the step; none where it is too thin.
    int rings(float step) const
    {
        if (step < least - 1e-4f || step <= 0.0f)
            return 0;
        return std::max(1, static_cast<int>(std::ceil(step / thickest - 1e-3f)));
    }
};

// The thickest step is the thickest layer asked, or three quarters of the nozzle where that is
// more; the least a quarter of the thinnest layer.
inline TowerSteps towerSteps(float thinnestLayer, float thickestLayer)
{
    return {std::max(thickestLayer, 0.75f * kNozzleDiameter), thinnestLayer / 4.0f};
}

} // namespace cwslicer

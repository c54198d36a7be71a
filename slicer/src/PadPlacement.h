#pragma once

#include "PlateGrid.h"
#include "SliceRequest.h"
#include "config/slicer_config_t.h"

#include <utility>
#include <vector>

namespace cwslicer
{

// A pad of rows at the first layer, primed before a sequence's first path: rows along X, each
// rowStep in Y from the last, or along Y, each rowStep in X from the last.
struct PrimePad
{
    float x0 = 0.0f, y0 = 0.0f, rowLength = 0.0f, rowStep = 0.0f;
    int rows = 0;
    float length = 0.0f; // total path length
    bool alongY = false;
};

// Where a sequence's prime pad goes on the plate: near the sequence, its rows no longer than the
// widest row set, where the beads and a clearance from the edge of every line laid are free and
// open to the plate's edge.
class PadPlacement
{
public:
    // firstZ: the height of the first line laid, where the pads lie.
    PadPlacement(const slicer_config_t& config, const SliceRequest& request, const PlateGrid& plate, float firstZ);

    // The pad's bead and its rows' spacing at the height it is laid at: side by side as the
    // backend lays its perimeters, neither overlapping more nor leaving gaps.
    static float rowStep(float beadWidth, float height);
    // Filament per mm of the pad's rows (their section) at that height, for filament of the area.
    static double section(float beadWidth, float height);
    // The pad's beads, from the rows' centre lines.
    PlateBox area(const PrimePad& pad) const;

    // For a sequence after others: how high what stands printed reaches, in the plate's cells,
    // and where the head stands before the sequence's first line. The way there and back may
    // pass over what stands: the head goes above it, which weighs against a place.
    void wayFrom(const std::vector<float>* standing, const std::pair<float, float>* from);

    // The nearest place to the sequence `own` (what it lays): rows as wide as it in front of it
    // or behind it, unless a place of any other shape, beside any side of it, lies nearer.
    // False where no place is free.
    bool placeNear(PrimePad& pad, const PlateBox& own) const;

private:
    bool placeBeside(PrimePad& pad, const PlateBox& own) const;
    bool placeAnywhere(PrimePad& pad, const PlateBox& own, double within) const;
    double distance(const PlateBox& area, const PlateBox& own) const;
    double wayCost(const PrimePad& pad) const;
    bool place(PrimePad& pad, float x0, float y0, float rowStep) const;
    PlateBox area(const PrimePad& pad, float x0, float y0, float rowStep) const;
    bool fits(const PlateBox& area) const;
    float longestRow(bool alongY) const;

    const slicer_config_t& m_config;
    const SliceRequest& m_request;
    const PlateGrid& m_plate;
    const float m_firstZ;
    const std::vector<float>* m_standing = nullptr;
    const std::pair<float, float>* m_from = nullptr;
};

} // namespace cwslicer

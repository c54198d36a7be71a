#include "PadPlacement.h"

#include "BackendSettings.h"
#include "config/PrintRoom.h"

#include <algorithm>
#include <cmath>

namespace cwslicer
{

PadPlacement::PadPlacement(const slicer_config_t& config, const SliceRequest& request, const PlateGrid& plate,
                           float firstZ)
    : m_config(config), m_request(request), m_plate(plate), m_firstZ(firstZ)
{
}

float PadPlacement::rowStep(float beadWidth, float height)
{
    return beadWidth - height * float(1.0 - M_PI / 4.0);
}

double PadPlacement::section(float beadWidth, float height)
{
    return lineSection(beadWidth, height);
}

void PadPlacement::wayFrom(const std::vector<float>* standing, const std::pair<float, float>* from)
{
    m_standing = standing;
    m_from = from;
}

PlateBox PadPlacement::area(const PrimePad& pad) const
{
    return area(pad, pad.x0, pad.y0, pad.rowStep);
}

// The pad's beads, from the rows' centre lines starting at (x0, y0), each rowStep from the last.
PlateBox PadPlacement::area(const PrimePad& pad, float x0, float y0, float rowStep) const
{
    const float half = m_config.preExtrude.pathWidth / 2;
    const float along = pad.rowLength, across = rowStep * float(pad.rows - 1);
    const float x1 = x0 + (pad.alongY ? across : along), y1 = y0 + (pad.alongY ? along : across);
    PlateBox box;
    box.add(std::min(x0, x1) - half, std::min(y0, y1) - half, 0);
    box.add(std::max(x0, x1) + half, std::max(y0, y1) + half, 0);
    return box;
}

// Where the beads and a clearance round their edges are free and open to the plate's edge (a
// pad in a ring's hole would be printed in). The plate holds every line as wide as it is laid:
// the clearance runs from the lines' edges.
bool PadPlacement::fits(const PlateBox& area) const
{
    const PlateBox clear = area.grown(kPrimePadClearance);
    return m_plate.free(clear) && m_plate.reachedFromEdge(clear);
}

bool PadPlacement::place(PrimePad& pad, float x0, float y0, float rowStep) const
{
    if (!fits(area(pad, x0, y0, rowStep)))
        return false;
    pad.x0 = x0;
    pad.y0 = y0;
    pad.rowStep = rowStep;
    return true;
}

bool PadPlacement::placeNear(PrimePad& pad, const PlateBox& own) const
{
    PrimePad beside = pad;
    const bool besideFound = placeBeside(beside, own);
    // Rows as wide as the sequence are the look a person expects: another shape only where it
    // lies clearly nearer.
    const double preference = 0.5;
    const double within = besideFound ? distance(area(beside), own) + wayCost(beside) - preference : 1e30;
    if (placeAnywhere(pad, own, within))
        return true;
    if (besideFound)
        pad = beside;
    return besideFound;
}

// How far the pad lies from the sequence, as a person would weigh it: up to the pad's margin
// every place is as near, beyond it the distance; in front before behind where they are as near.
double PadPlacement::distance(const PlateBox& area, const PlateBox& own) const
{
    const double dx = std::max({0.0f, own.minX - area.maxX, area.minX - own.maxX});
    const double dy = std::max({0.0f, own.minY - area.maxY, area.minY - own.maxY});
    const double gap = std::hypot(dx, dy), margin = m_config.preExtrude.margin;
    return std::max(gap, margin) + 1e-3 * (double(area.minY) + m_request.sizeY / 2) / m_request.sizeY;
}

// In front of the sequence first, then behind it, as near as its brim, raft and the lines round
// it leave room; rows as wide as the sequence within the pad's limits.
bool PadPlacement::placeBeside(PrimePad& pad, const PlateBox& own) const
{
    const float hx = m_request.sizeX / 2, hy = m_request.sizeY / 2;
    const float step = rowStep(m_config.preExtrude.pathWidth, m_firstZ);
    const float widest = primePadWidestRow(m_config);
    pad.alongY = false;
    pad.rowLength = std::min(std::clamp(own.maxX - own.minX, std::min(10.0f, widest), widest), longestRow(false));
    pad.rows = primePadRows(pad.length, pad.rowLength);
    const float x0 = std::clamp(own.minX, -hx + 2.0f, std::max(-hx + 2.0f, hx - 2.0f - pad.rowLength));
    for (float away = m_config.preExtrude.margin; pad.rows > 0 && (own.minY - away > -hy || own.maxY + away < hy);
         away += 1.0f)
        if (place(pad, x0, own.minY - away, -step) || place(pad, x0, own.maxY + away, step))
            return true;
    return false;
}

// Anywhere on the plate nearer than `within`, beside any side of the sequence or along any edge
// of the plate, inside the wall round the models too: of rows along X or along Y as long as the
// pad's shapes allow, the place nearest to the sequence. No row is longer than the widest set.
bool PadPlacement::placeAnywhere(PrimePad& pad, const PlateBox& own, double within) const
{
    // No place lies nearer than the pad's margin.
    if (within <= m_config.preExtrude.margin)
        return false;
    const float hx = m_request.sizeX / 2, hy = m_request.sizeY / 2;
    const float step = rowStep(m_config.preExtrude.pathWidth, m_firstZ);
    const float edge = 2.0f, widest = primePadWidestRow(m_config);
    PrimePad best;
    double bestDistance = within;
    for (const bool alongY : {false, true})
        for (float rowLength : {widest, 40.0f, 30.0f, 20.0f, 10.0f, std::min(longestRow(alongY), pad.length)})
        {
            PrimePad shape = pad;
            shape.alongY = alongY;
            shape.rowLength = std::min({rowLength, widest, longestRow(alongY), pad.length});
            shape.rows = primePadRows(pad.length, shape.rowLength);
            if (shape.rows <= 0 || shape.rowLength <= 0.0f)
                continue;
            const float depth = step * float(shape.rows - 1);
            const float sizeX = alongY ? depth : shape.rowLength, sizeY = alongY ? shape.rowLength : depth;
            for (float y0 = -hy + edge; y0 + sizeY <= hy - edge; y0 += m_plate.cell())
                for (float x0 = -hx + edge; x0 + sizeX <= hx - edge; x0 += m_plate.cell())
                {
                    const PlateBox candidate = area(shape, x0, y0, step);
                    double d = distance(candidate, own);
                    if (d >= bestDistance || !fits(candidate))
                        continue;
                    shape.x0 = x0, shape.y0 = y0, shape.rowStep = step;
                    d += wayCost(shape);
                    if (d >= bestDistance)
                        continue;
                    bestDistance = d;
                    best = shape;
                }
        }
    if (best.rows <= 0)
        return false;
    pad = best;
    return true;
}

// What going above what stands printed on the way to the pad and back costs, as a way on the
// plate as long: the head rises and comes down on both ways, far slower than it travels.
double PadPlacement::wayCost(const PrimePad& pad) const
{
    if (!m_standing || !m_from)
        return 0.0;
    // The pad's last row ends where its length runs out.
    const int lastRow = pad.rows - 1;
    const float lastRun = std::min(pad.rowLength, pad.length - pad.rowLength * float(lastRow));
    const float along = lastRow % 2 == 0 ? lastRun : pad.rowLength - lastRun, across = pad.rowStep * float(lastRow);
    const float endX = pad.x0 + (pad.alongY ? across : along), endY = pad.y0 + (pad.alongY ? along : across);
    const auto [ax, ay] = *m_from;
    const float top = std::max(m_plate.highestOn(*m_standing, ax, ay, pad.x0, pad.y0),
                               m_plate.highestOn(*m_standing, endX, endY, ax, ay));
    const float lifted = m_firstZ + travelLiftHeight(m_config);
    if (top <= lifted + 1e-4f)
        return 0.0;
    const double rise = clearingHeight(m_config, top, m_request.sizeZ) - lifted;
    return 2.0 * std::max(0.0, rise) * m_config.travelSpeed / std::max(1.0f, float(m_config.travelZSpeed));
}

// A row across the plate, clear of its edges.
float PadPlacement::longestRow(bool alongY) const
{
    return std::max(0.0f, (alongY ? m_request.sizeY : m_request.sizeX) - 4.0f);
}

} // namespace cwslicer

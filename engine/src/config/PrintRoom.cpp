#include "config/PrintRoom.h"

#include <algorithm>
#include <cmath>

namespace cwslicer {

namespace {
constexpr float kDefaultWidestRow = 60.0f;
constexpr float kPlateCell = 1.0f;
} // namespace

float primePadWidestRow(const slicer_config_t& config)
{
    return config.preExtrude.maxSquaredSize > 0 ? config.preExtrude.maxSquaredSize : kDefaultWidestRow;
}

int primePadRows(float length, float rowLength)
{
    return rowLength > 0.0f ? static_cast<int>(std::min(1e6, std::ceil(double(length) / rowLength))) : 0;
}

float layRoom(const slicer_config_t& config)
{
    // Added up, as the backend may lay a brim round a raft and the wall round both.
    float room = 0.0f;
    if (config.raft.enable)
        room += config.raft.margin;
    if (config.brim.enable)
        room += config.brim.spaceToModel + config.brim.margin;
    if (config.wall.enable)
        room += config.wall.distance + float(config.wall.count) * config.pathWidth;
    return room;
}

float printRoom(const slicer_config_t& config)
{
    const auto& pad = config.preExtrude;
    if (!pad.enable || pad.length <= 0.0f)
        return layRoom(config);
    // Beside a model at least as wide as the widest row, the pad takes its fewest rows.
    const int rows = std::max(1, primePadRows(pad.length, primePadWidestRow(config)));
    return layRoom(config) + pad.margin + float(rows - 1) * pad.pathWidth + kPrimePadClearance + kPlateCell;
}

} // namespace cwslicer

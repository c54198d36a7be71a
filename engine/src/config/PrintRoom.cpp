#include "config/PrintRoom.h"

#include <algorithm>
#include <cmath>

namespace cwslicer {

namespace {
constexpr float kDefaultWidestRow = 60.0f;
constexpr float kPlateCell = 1.0f;

// How far the backend's raft and support layers reach past the outline they grow from, bounded
// from what it lays: past the margin by about their line spacing and a little more, never less than
// a least margin of its own, and farther at corners, which it does not round as far as a brim.
constexpr double kLeastRaftMargin = 3.5;
constexpr double kBaseSlack = 0.8;
constexpr double kCornerReach = 1.15;

float baseReach(const slicer_config_t& c, double margin)
{
    return static_cast<float>((margin + kFirstLayerExpansion + supportLineSpacing(c) + kBaseSlack) * kCornerReach);
}
} // namespace

double supportLineSpacing(const slicer_config_t& c)
{
    const double density = std::max(0.02f, c.lineSupport.pathDensity);
    return std::max(0.0, c.pathWidth / density - c.pathWidth);
}

float raftReach(const slicer_config_t& config)
{
    return config.raft.enable ? baseReach(config, std::max<double>(config.raft.margin, kLeastRaftMargin)) : 0.0f;
}

float brimReach(const slicer_config_t& config)
{
    // The brim's lines keep within its width.
    if (!config.brim.enable || config.raft.enable)
        return 0.0f;
    return std::max(0.0f, config.brim.spaceToModel) + std::max(0.0f, config.brim.margin);
}

float supportBaseReach(const slicer_config_t& config)
{
    return baseReach(config, 0.0);
}

float wallInnerReach(const slicer_config_t& config)
{
    return config.wall.enable && config.wall.count > 0 ? std::max(0.0f, config.wall.distance - config.pathWidth)
                                                        : 0.0f;
}

float wallOuterReach(const slicer_config_t& config)
{
    // The wall stands its distance off the models; its lines, half a line either way.
    return config.wall.enable && config.wall.count > 0
               ? config.wall.distance + float(config.wall.count + 1) * config.pathWidth
               : 0.0f;
}

float primePadWidestRow(const slicer_config_t& config)
{
    return config.preExtrude.maxSquaredSize > 0 ? config.preExtrude.maxSquaredSize : kDefaultWidestRow;
}

int primePadRows(float length, float rowLength)
{
    return rowLength > 0.0f ? static_cast<int>(std::min(1e6, std::ceil(double(length) / rowLength))) : 0;
}

int raftLayerCount(const slicer_config_t& c)
{
    return c.raft.bottomLayerCnt + c.raft.bottomAboveLayerCnt + c.raft.middleLayerCnt + c.raft.topLayerCnt;
}

float printHeightRoom(const slicer_config_t& config)
{
    const float layer = std::max(config.layerHeight, config.firstLayerHeight);
    const int raftLayers = config.raft.enable ? raftLayerCount(config) : 0;
    return raftLayers > 0 ? layer * float(raftLayers) + config.raft.liftHeight + layer : layer;
}

float layRoom(const slicer_config_t& config)
{
    // Added up, as the wall may stand round the raft or brim rather than the model.
    return std::max(raftReach(config), brimReach(config)) + wallOuterReach(config);
}

float printRoom(const slicer_config_t& config)
{
    const auto& pad = config.preExtrude;
    const float laid = layRoom(config);
    if (!pad.enable || pad.length <= 0.0f)
        return laid;
    // Beside a model at least as wide as the widest row, the pad takes its fewest rows.
    const int rows = std::max(1, primePadRows(pad.length, primePadWidestRow(config)));
    // The engine keeps the pad's margin from all it found of the model's own lines, its raft,
    // brim and wall among them.
    return laid + pad.margin + float(rows - 1) * pad.pathWidth + kPrimePadClearance + kPlateCell;
}

} // namespace cwslicer

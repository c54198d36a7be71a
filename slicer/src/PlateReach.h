#pragma once

#include "TowerClearance.h"

#include <vector>

namespace cwslicer
{

// What the print lays round the models that would reach beyond the plate.
enum class LaidBeyond
{
    None,
    Raft,
    Brim,
    Wall
};

struct PlateOverflow
{
    LaidBeyond laid = LaidBeyond::None;
    // The parts it is laid round: each model whose raft or brim overflows, every model for the wall.
    std::vector<std::size_t> parts;
};

// Whether the raft, the brim or the wall of `config` would reach beyond a plate of `sizeX` by
// `sizeY` mm centred on the origin, told from the parts as they stand, before the backend lays a
// line: the raft and brim round each model's first layer (its whole outline where the backend lays
// supports under it), the wall round all the models and their raft or brim. Each reaches as far as
// the room Maximum leaves for it, so a model Maximum sized with the same settings always fits.
// Supports are left out: they are not laid round.
PlateOverflow laidBeyondPlate(const slicer_config_t& config, const std::vector<PlatePart>& parts, float sizeX,
                              float sizeY);

} // namespace cwslicer

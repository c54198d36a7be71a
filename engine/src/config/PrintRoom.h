#ifndef CWSLICER_PRINT_ROOM_H
#define CWSLICER_PRINT_ROOM_H

#include "config/slicer_config_t.h"

namespace cwslicer {

// The prime pad's shape, shared by the engine that places it and the program that leaves it
// room: rows along X at the first layer, a row no longer than the widest setting (60 mm when
// it is 0), and a free strip round the rows.
constexpr float kPrimePadClearance = 1.0f;
float primePadWidestRow(const slicer_config_t& config);
// The rows a pad of `length` takes with rows of `rowLength`; none where a row has no length.
int primePadRows(float length, float rowLength);

// How far round a model the print lays its raft, brim and wall.
float layRoom(const slicer_config_t& config);
// How far from a model's edge the plate must stay free for what the print lays round the model
// and, in front of it or behind it, the prime pad: the pad's margin, its rows, their clearance
// and a cell of the engine's plate grid.
float printRoom(const slicer_config_t& config);

} // namespace cwslicer

#endif

#ifndef CWSLICER_PRINT_ROOM_H
#define CWSLICER_PRINT_ROOM_H

#include "config/slicer_config_t.h"

namespace cwslicer {

// What the print lays on the plate round the models, as the backend is asked to lay it, and
// the room that leaves: the one rule for the engine that writes the request and places the
// prime pad, and for the program that sizes models to the plate.

// The backend widens the first layer of its raft, and of its supports where there is none, by
// this much past the raft's own margin.
constexpr float kFirstLayerExpansion = 3.0f;
// The spacing the backend leaves between its support and raft base lines, mm.
double supportLineSpacing(const slicer_config_t& config);

// How far past the outline of the models' first layer the backend lays lines on the plate, mm:
// its raft (0 without one), its brim (none under a raft), the first layer of the supports it
// generates itself, and between which distances of the hull round the models it lays the wall
// (0, 0 without one).
float raftReach(const slicer_config_t& config);
float brimReach(const slicer_config_t& config);
float supportBaseReach(const slicer_config_t& config);
float wallInnerReach(const slicer_config_t& config);
float wallOuterReach(const slicer_config_t& config);

// The prime pad's shape, shared by the engine that places it and the program that leaves it
// room: rows along X at the first layer, a bead's width apart, a row no longer than the widest
// setting (60 mm when it is 0), and a free strip round the rows.
constexpr float kPrimePadClearance = 1.0f;
float primePadWidestRow(const slicer_config_t& config);
// The rows a pad of `length` takes with rows of `rowLength`; none where a row has no length.
int primePadRows(float length, float rowLength);

// The layers of the raft, as the backend is asked to lay them.
int raftLayerCount(const slicer_config_t& config);
// How much higher than the models' top the print may reach, kept from the machine's height: the
// raft with its gap of air under the models, and the last layer, laid at the layer boundary
// nearest the top, which may lie up to a layer above it.
float printHeightRoom(const slicer_config_t& config);

// How far round a model the print lays its raft or brim and the wall round them.
float layRoom(const slicer_config_t& config);
// How far from a model's edge the plate must stay free for what the print lays round the model
// and, in front of it or behind it, the prime pad: its rows at the pad's margin from what is laid
// round the model, their clearance and a cell of the engine's plate grid. Kept from the plate's
// edges and from the prime tower's square alike: the tower may stand on either side of the model,
// and neither what is laid round the model nor the pad may reach into it.
float printRoom(const slicer_config_t& config);

} // namespace cwslicer

#endif

#pragma once

#include "base/Matrix4.h"
#include "base/Mesh.h"
#include "config/slicer_config_t.h"

#include <string>
#include <vector>

namespace cwslicer
{

// What a mesh on the plate becomes in the backend's hands.
enum class PlatePartKind
{
    Model,          // printed as it is: a model, a scaffold
    PrintedSupport, // a tree or pillar support mesh, printed as it is
    SupportRegion   // the backend lays support lines under it, down to the plate
};

struct PlatePart
{
    const cwmesh::Mesh* mesh = nullptr;
    cwmesh::Matrix4 placement; // onto the plate
    PlatePartKind kind = PlatePartKind::Model;
    int head = 0;     // 0 right, 1 left
    int sequence = 0; // of a print of one sequence after another
};

// What of the print would be laid inside the prime tower's square, the first found in this order.
enum class TowerClash
{
    None,
    Model,
    Support,
    Brim,
    Raft,
    Wall
};

// Whether the tower of `config` stands clear of what the backend will lay on the plate: the parts'
// outlines seen from above (not their boxes, so that a tower in the free corner of an irregular
// model is accepted), the brim around their first layer, the raft under it, the widened first
// layer of the backend's own supports, and the wall round them all where the backend does not
// build the tower itself. Touching is no clash: the tower's rings and the parts' lines both lie
// inside their outlines. None where no tower is shown.
TowerClash towerClash(const slicer_config_t& config, const std::vector<PlatePart>& parts);

// The engine's words for a clash, naming what the tower would be printed through.
std::string towerClashText(TowerClash clash);

} // namespace cwslicer

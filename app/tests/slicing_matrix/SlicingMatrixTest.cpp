// Slices through the real engine program and backend over the choices a user meets: both
// catalogue machines, every quality level of the basic dialog, the support kinds the document
// makes, raft and brim, the wiping tower with models on one head and on both, and the expert
// dialog's extremes. Each combination is a test of its own, so that ctest runs them side by
// side; each prints its row (combination, result, seconds) to the test log. Every printer file
// is read by the printer-file check (the tower's part where the tower is placed), whose
// figures the row gives: what is drawn back and pushed again between lines, the pad and the
// travels onto and off it, the moves beyond the plate, where the fan goes on and whether it goes
// off before the end, and with the tower its visits per head change and the area of other lines
// in its square, the rings' flow on the layer over a raft against the backend's lines there, the
// tower's rings from the bed up (each height's step over the one below and the flow it is fed
// for, the visits against the models' layers), and under each end of a T's flat arm the line
// supports printed up to the contact gap. A slab with
// slow layers meets each fan rule, the fan off before the first line where the rule keeps it off
// on the first layer; what the engine refuses (a tower left beyond the plate after a machine
// change, a vase with the tower) is refused with its words. Two models printed one after another
// with the wall, the tower or a raft, asked of the engine directly, never see the head travel
// lower than what stands printed.
#include "../slice_gl/SliceTestSupport.h"

#include "back/tasks/TaskGenSupport.h"
#include "settings/CfgPrimeTower.h"
#include "settings/CustomPrefMgr.h"
#include "shipped/ExampleModels.h"
#include "slice/SliceDlg.h"
#include "slice/SliceDlgExpert.h"
#include "slice/SliceLimits.h"

#include "GcodeParser.h"
#include "Model.h"
#include "PrinterFileCheck.h"

#include <QElapsedTimer>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>

namespace
{

const int kKiv = 9;  // one head
const int kKiv2 = 6; // two heads
const int kPla = 1;
// The box with which the dialogs refuse a tower placed over a model.
const int kTowerOverModel = 751;
// The tower stands this far in front of the models, in millimetres; near them, it stands where
// the prime pad would go in front of the first model.
const float kTowerY = 45.0f;
const float kTowerNearY = 23.0f;
// 2.1 mm in front of the 20 mm cube, the tower being 20 mm wide: clear of the cube, not of a
// brim or raft around it.
const float kTowerBesideY = 22.1f;

enum class Piece
{
    Cube,
    Overhang,
    Slab, // 100 x 100 x 3 mm: layers slower than the backend's cooling minute
    Tee   // a 10 x 10 mm stem 20 mm high under a 40 x 10 x 5 mm arm: flat undersides
};
enum class Heads
{
    Right,
    Left,
    Both
};
enum class Supports
{
    None,
    Tree,
    Line,
    Pillar
};
enum class Base
{
    None,
    Brim,
    Raft,
    Wall // the wall round the models, of the expert dialog
};
// How the settings are made: the basic dialog at a quality level, or an expert preset with
// one of its extremes.
enum class Road
{
    Basic,
    BasicTooHigh, // layer and first layer at the top of their ranges
    BasicLift,    // travels lift, as a stored configuration may ask
    ExpertVase,
    ExpertLowest,
    ExpertHighest,
    ExpertThickLayers, // layers and first layer of 0.3 mm over the raft's widest gap, 0.4 mm
    ExpertFirstLayer,  // the first layer of the combination, on which the prime pad lies
    ExpertTooHigh,
    ExpertFill0,
    ExpertFill100,
    ExpertVarLayers,
    ExpertOneAtATime,
    ExpertFan,        // the fan rule of the combination, "on from a height" at 2 mm
    TowerBeyondPlate, // placed at the back right on the larger plate, then the machine changed
    // Two models printed one after another on the expert preset, the engine asked directly (the
    // dialogs keep the wall and the tower from it; a stored request may not): the head never
    // travels lower than what is printed.
    OneAfterAnother,
};

struct Combination
{
    const char* name;
    int machine;
    Piece piece;
    Heads heads;
    SSln quality;
    Supports supports;
    Base base;
    bool tower;
    Road road;
    int refusal = 0; // the TextId of the box with which the dialog refuses the combination
    float towerY = kTowerY;
    int fan = -1;                    // the fan rule (SFan); -1: the preset's
    const char* engineRefusal = nullptr; // the start of the engine's reason where it refuses
    float firstLayer = 0.0f;             // mm, for Road::ExpertFirstLayer
};

void PrintTo(const Combination& c, std::ostream* os)
{
    *os << c.name;
}

// Each factor level appears on each machine; the tower meets two heads, supports and bases on
// the two-head machine, and a one-head document on both machines.
const Combination kCombinations[] = {
    // Every quality level of the basic dialog on both machines.
    {"KIV_Low", kKiv, Piece::Cube, Heads::Right, SSlnLow, Supports::None, Base::None, false, Road::Basic},
    {"KIV_Standard", kKiv, Piece::Cube, Heads::Right, SSlnStandard, Supports::None, Base::None, false,
     Road::Basic},
    {"KIV_High", kKiv, Piece::Cube, Heads::Right, SSlnHigh, Supports::None, Base::None, false, Road::Basic},
    {"KIV_Hyper", kKiv, Piece::Cube, Heads::Right, SSlnHyper, Supports::None, Base::None, false, Road::Basic},
    {"KIV2_Low", kKiv2, Piece::Cube, Heads::Right, SSlnLow, Supports::None, Base::None, false, Road::Basic},
    {"KIV2_Standard", kKiv2, Piece::Cube, Heads::Right, SSlnStandard, Supports::None, Base::None, false,
     Road::Basic},
    {"KIV2_High", kKiv2, Piece::Cube, Heads::Right, SSlnHigh, Supports::None, Base::None, false, Road::Basic},
    {"KIV2_Hyper", kKiv2, Piece::Cube, Heads::Right, SSlnHyper, Supports::None, Base::None, false,
     Road::Basic},
    // Supports and bases on the overhang piece.
    {"KIV_Overhang_NoSupports", kKiv, Piece::Overhang, Heads::Right, SSlnLow, Supports::None, Base::None,
     false, Road::Basic},
    {"KIV_Overhang_Tree", kKiv, Piece::Overhang, Heads::Right, SSlnLow, Supports::Tree, Base::None, false,
     Road::Basic},
    {"KIV_Overhang_Line_Brim", kKiv, Piece::Overhang, Heads::Right, SSlnLow, Supports::Line, Base::Brim,
     false, Road::Basic},
    {"KIV_Overhang_Pillar_Raft", kKiv, Piece::Overhang, Heads::Right, SSlnLow, Supports::Pillar, Base::Raft,
     false, Road::Basic},
    {"KIV_Cube_Brim", kKiv, Piece::Cube, Heads::Right, SSlnLow, Supports::None, Base::Brim, false,
     Road::Basic},
    {"KIV_Cube_Raft", kKiv, Piece::Cube, Heads::Right, SSlnLow, Supports::None, Base::Raft, false,
     Road::Basic},
    {"KIV2_Overhang_Tree_Raft", kKiv2, Piece::Overhang, Heads::Right, SSlnLow, Supports::Tree, Base::Raft,
     false, Road::Basic},
    {"KIV2_Overhang_Line", kKiv2, Piece::Overhang, Heads::Right, SSlnLow, Supports::Line, Base::None, false,
     Road::Basic},
    {"KIV2_Overhang_Pillar_Brim", kKiv2, Piece::Overhang, Heads::Right, SSlnLow, Supports::Pillar, Base::Brim,
     false, Road::Basic},
    {"KIV2_Cube_Left", kKiv2, Piece::Cube, Heads::Left, SSlnLow, Supports::None, Base::None, false,
     Road::Basic},
    // Line supports under the flat undersides of a T's arm, on both machines.
    {"KIV_Tee_Line", kKiv, Piece::Tee, Heads::Right, SSlnLow, Supports::Line, Base::None, false, Road::Basic},
    {"KIV2_Tee_Line", kKiv2, Piece::Tee, Heads::Right, SSlnLow, Supports::Line, Base::None, false, Road::Basic},
    // The same over a raft, with tree supports, and at 0.3 mm layers over the widest gap: supports
    // no thicker than the job's thickest layer but for the step onto the raft.
    {"KIV_Tee_Line_Raft", kKiv, Piece::Tee, Heads::Right, SSlnLow, Supports::Line, Base::Raft, false, Road::Basic},
    {"KIV2_Tee_Line_Raft", kKiv2, Piece::Tee, Heads::Right, SSlnLow, Supports::Line, Base::Raft, false,
     Road::Basic},
    {"KIV_Tee_Tree_Raft", kKiv, Piece::Tee, Heads::Right, SSlnLow, Supports::Tree, Base::Raft, false, Road::Basic},
    {"KIV2_Tee_Tree_Raft", kKiv2, Piece::Tee, Heads::Right, SSlnLow, Supports::Tree, Base::Raft, false,
     Road::Basic},
    {"KIV_Tee_Line_Raft_WideGap", kKiv, Piece::Tee, Heads::Right, SSlnStandard, Supports::Line, Base::Raft,
     false, Road::ExpertThickLayers},
    {"KIV2_Tee_Line_Raft_WideGap", kKiv2, Piece::Tee, Heads::Right, SSlnStandard, Supports::Line, Base::Raft,
     false, Road::ExpertThickLayers},
    // With both heads the backend builds the tower over the raft beside them: the supports no
    // thicker all the same.
    {"KIV2_Tee_BothHeads_Tower_Line_Raft", kKiv2, Piece::Tee, Heads::Both, SSlnLow, Supports::Line, Base::Raft,
     true, Road::Basic},
    // With the tower too: the supports' own layers between the models' raise the tower only by
    // a real step.
    {"KIV_Tee_Line_Tower", kKiv, Piece::Tee, Heads::Right, SSlnLow, Supports::Line, Base::None, true, Road::Basic},
    {"KIV2_Tee_Line_Tower", kKiv2, Piece::Tee, Heads::Right, SSlnLow, Supports::Line, Base::None, true,
     Road::Basic},
    // Every support kind on one head without base or tower, on both machines: the switches
    // between the model and its supports.
    {"KIV_Overhang_Line", kKiv, Piece::Overhang, Heads::Right, SSlnLow, Supports::Line, Base::None, false,
     Road::Basic},
    {"KIV_Overhang_Pillar", kKiv, Piece::Overhang, Heads::Right, SSlnLow, Supports::Pillar, Base::None, false,
     Road::Basic},
    {"KIV2_Overhang_Tree", kKiv2, Piece::Overhang, Heads::Right, SSlnLow, Supports::Tree, Base::None, false,
     Road::Basic},
    {"KIV2_Overhang_Pillar", kKiv2, Piece::Overhang, Heads::Right, SSlnLow, Supports::Pillar, Base::None, false,
     Road::Basic},
    // The pad beside a brim, with and without the tower.
    {"KIV2_Cube_Brim", kKiv2, Piece::Cube, Heads::Right, SSlnLow, Supports::None, Base::Brim, false,
     Road::Basic},
    {"KIV_OneHead_Tower_Brim", kKiv, Piece::Cube, Heads::Right, SSlnLow, Supports::None, Base::Brim, true,
     Road::Basic},
    // Both heads, with and without the tower, with supports and bases.
    {"KIV2_BothHeads", kKiv2, Piece::Overhang, Heads::Both, SSlnLow, Supports::None, Base::None, false,
     Road::Basic},
    {"KIV2_BothHeads_Tower", kKiv2, Piece::Cube, Heads::Both, SSlnLow, Supports::None, Base::None, true,
     Road::Basic},
    {"KIV2_BothHeads_Tower_Tree_Brim", kKiv2, Piece::Overhang, Heads::Both, SSlnLow, Supports::Tree,
     Base::Brim, true, Road::Basic},
    {"KIV2_BothHeads_Tower_Line_Raft", kKiv2, Piece::Overhang, Heads::Both, SSlnLow, Supports::Line,
     Base::Raft, true, Road::Basic},
    {"KIV2_BothHeads_Tower_Pillar", kKiv2, Piece::Overhang, Heads::Both, SSlnLow, Supports::Pillar,
     Base::None, true, Road::Basic},
    {"KIV2_OneHead_Tower", kKiv2, Piece::Cube, Heads::Right, SSlnLow, Supports::None, Base::None, true,
     Road::Basic},
    {"KIV_OneHead_Tower", kKiv, Piece::Cube, Heads::Right, SSlnLow, Supports::None, Base::None, true,
     Road::Basic},
    // The tower with one head and every support kind and base, on both machines: the tower the
    // user placed, whatever the backend makes of the supports.
    {"KIV_OneHead_Tower_Tree", kKiv, Piece::Overhang, Heads::Right, SSlnLow, Supports::Tree, Base::None, true,
     Road::Basic},
    {"KIV_OneHead_Tower_Line_Raft", kKiv, Piece::Overhang, Heads::Right, SSlnLow, Supports::Line, Base::Raft,
     true, Road::Basic},
    {"KIV_OneHead_Tower_Pillar_Brim", kKiv, Piece::Overhang, Heads::Right, SSlnLow, Supports::Pillar,
     Base::Brim, true, Road::Basic},
    {"KIV2_OneHead_Tower_Tree_Raft", kKiv2, Piece::Overhang, Heads::Right, SSlnLow, Supports::Tree, Base::Raft,
     true, Road::Basic},
    {"KIV2_OneHead_Tower_Line_Brim", kKiv2, Piece::Overhang, Heads::Right, SSlnLow, Supports::Line, Base::Brim,
     true, Road::Basic},
    {"KIV2_OneHead_Tower_Pillar", kKiv2, Piece::Overhang, Heads::Right, SSlnLow, Supports::Pillar, Base::None,
     true, Road::Basic},
    // The tower where the prime pad would go, and with travels lifted.
    {"KIV_OneHead_TowerNearModel", kKiv, Piece::Cube, Heads::Right, SSlnLow, Supports::None, Base::None, true,
     Road::Basic, 0, kTowerNearY},
    {"KIV_OneHead_TowerBesideModel", kKiv, Piece::Cube, Heads::Right, SSlnLow, Supports::None, Base::None, true,
     Road::Basic, 0, kTowerBesideY},
    {"KIV2_OneHead_Tower_Lift", kKiv2, Piece::Cube, Heads::Right, SSlnLow, Supports::None, Base::None, true,
     Road::BasicLift},
    // The expert dialog's extremes, on the standard PLA preset of each machine.
    {"KIV_Expert_LowestLayers", kKiv, Piece::Cube, Heads::Right, SSlnStandard, Supports::None, Base::None,
     false, Road::ExpertLowest},
    {"KIV_Expert_HighestLayers", kKiv, Piece::Cube, Heads::Right, SSlnStandard, Supports::None, Base::None,
     false, Road::ExpertHighest},
    {"KIV_Expert_Fill0", kKiv, Piece::Cube, Heads::Right, SSlnStandard, Supports::None, Base::None, false,
     Road::ExpertFill0},
    {"KIV_Expert_Fill100", kKiv, Piece::Cube, Heads::Right, SSlnStandard, Supports::None, Base::None, false,
     Road::ExpertFill100},
    {"KIV_Expert_VariableLayers", kKiv, Piece::Cube, Heads::Right, SSlnStandard, Supports::None, Base::None,
     false, Road::ExpertVarLayers},
    {"KIV2_Expert_LowestLayers", kKiv2, Piece::Cube, Heads::Right, SSlnStandard, Supports::None, Base::None,
     false, Road::ExpertLowest},
    {"KIV2_Expert_HighestLayers", kKiv2, Piece::Cube, Heads::Right, SSlnStandard, Supports::None, Base::None,
     false, Road::ExpertHighest},
    {"KIV2_Expert_Fill0", kKiv2, Piece::Cube, Heads::Right, SSlnStandard, Supports::None, Base::None, false,
     Road::ExpertFill0},
    {"KIV2_Expert_Fill100", kKiv2, Piece::Cube, Heads::Right, SSlnStandard, Supports::None, Base::None, false,
     Road::ExpertFill100},
    {"KIV2_Expert_VariableLayers", kKiv2, Piece::Cube, Heads::Both, SSlnStandard, Supports::None, Base::None,
     false, Road::ExpertVarLayers},
    {"KIV2_Expert_BothHeads_Tower_Raft", kKiv2, Piece::Overhang, Heads::Both, SSlnStandard, Supports::None,
     Base::Raft, true, Road::ExpertHighest},
    // Each fan rule on a slab whose layers take longer than the backend's cooling minute, and
    // the fan with two heads.
    {"KIV_Slab_FanAlwaysOn", kKiv, Piece::Slab, Heads::Right, SSlnStandard, Supports::None, Base::None, false,
     Road::ExpertFan, 0, kTowerY, SFanAlwaysOn},
    {"KIV2_Slab_FanAlwaysOff", kKiv2, Piece::Slab, Heads::Right, SSlnStandard, Supports::None, Base::None, false,
     Road::ExpertFan, 0, kTowerY, SFanAlwaysOff},
    {"KIV_Slab_Raft_FanOnRaftBottom", kKiv, Piece::Slab, Heads::Right, SSlnStandard, Supports::None, Base::Raft,
     false, Road::ExpertFan, 0, kTowerY, SFanOnRaftBottom},
    {"KIV2_Slab_Raft_FanOnRaftTop", kKiv2, Piece::Slab, Heads::Right, SSlnStandard, Supports::None, Base::Raft,
     false, Road::ExpertFan, 0, kTowerY, SFanOnRaftTop},
    {"KIV2_Slab_FanOnHeight", kKiv2, Piece::Slab, Heads::Right, SSlnStandard, Supports::None, Base::None, false,
     Road::ExpertFan, 0, kTowerY, SFanOnHeight},
    {"KIV_Slab_FanOnHeight", kKiv, Piece::Slab, Heads::Right, SSlnStandard, Supports::None, Base::None, false,
     Road::ExpertFan, 0, kTowerY, SFanOnHeight},
    {"KIV2_BothHeads_FanAlwaysOn", kKiv2, Piece::Overhang, Heads::Both, SSlnStandard, Supports::None, Base::None,
     false, Road::ExpertFan, 0, kTowerY, SFanAlwaysOn},
    // The prime pad on every first layer the dialogs allow, from the thinnest to the thickest:
    // its rows carry their section as thick as the layer.
    {"KIV_Expert_FirstLayer005", kKiv, Piece::Cube, Heads::Right, SSlnStandard, Supports::None, Base::None, false,
     Road::ExpertFirstLayer, 0, kTowerY, -1, nullptr, 0.05f},
    {"KIV2_Expert_FirstLayer01", kKiv2, Piece::Cube, Heads::Right, SSlnStandard, Supports::None, Base::None, false,
     Road::ExpertFirstLayer, 0, kTowerY, -1, nullptr, 0.1f},
    {"KIV_Expert_FirstLayer02", kKiv, Piece::Cube, Heads::Right, SSlnStandard, Supports::None, Base::None, false,
     Road::ExpertFirstLayer, 0, kTowerY, -1, nullptr, 0.2f},
    {"KIV2_Expert_FirstLayer03", kKiv2, Piece::Cube, Heads::Right, SSlnStandard, Supports::None, Base::None, false,
     Road::ExpertFirstLayer, 0, kTowerY, -1, nullptr, 0.3f},
    {"KIV_Expert_FirstLayer04", kKiv, Piece::Cube, Heads::Right, SSlnStandard, Supports::None, Base::None, false,
     Road::ExpertFirstLayer, 0, kTowerY, -1, nullptr, 0.4f},
    // One model after another with the wall, the tower or a raft, on both machines: the later
    // model's pad and the ways to it and to the tower pass above what stands printed.
    {"KIV_OneAfterAnother_Wall", kKiv, Piece::Cube, Heads::Right, SSlnStandard, Supports::None, Base::Wall, false,
     Road::OneAfterAnother},
    {"KIV2_OneAfterAnother_Wall", kKiv2, Piece::Cube, Heads::Right, SSlnStandard, Supports::None, Base::Wall, false,
     Road::OneAfterAnother},
    {"KIV_OneAfterAnother_Tower", kKiv, Piece::Cube, Heads::Right, SSlnStandard, Supports::None, Base::None, true,
     Road::OneAfterAnother},
    {"KIV2_OneAfterAnother_Tower", kKiv2, Piece::Cube, Heads::Right, SSlnStandard, Supports::None, Base::None, true,
     Road::OneAfterAnother},
    {"KIV_OneAfterAnother_Raft", kKiv, Piece::Cube, Heads::Right, SSlnStandard, Supports::None, Base::Raft, false,
     Road::OneAfterAnother},
    {"KIV2_OneAfterAnother_Raft", kKiv2, Piece::Cube, Heads::Right, SSlnStandard, Supports::None, Base::Raft, false,
     Road::OneAfterAnother},
    // What the engine refuses where nothing before it has: a tower left beyond the plate of the
    // machine chosen after it was placed, and a vase with the tower.
    {"KIV_TowerBeyondPlate", kKiv, Piece::Cube, Heads::Right, SSlnLow, Supports::None, Base::None, true,
     Road::TowerBeyondPlate, 0, kTowerY, -1, "the prime tower would be printed beyond the plate"},
    {"KIV_OneHead_Tower_Vase", kKiv, Piece::Cube, Heads::Right, SSlnStandard, Supports::None, Base::None, true,
     Road::ExpertVase, 0, kTowerY, -1, "vase mode prints the model as one unbroken spiral"},
    // What the dialogs themselves refuse, each with its box.
    {"KIV_BothHeads", kKiv, Piece::Cube, Heads::Both, SSlnLow, Supports::None, Base::None, false, Road::Basic,
     569},
    {"KIV2_Expert_OneAtATime_Tower", kKiv2, Piece::Cube, Heads::Right, SSlnStandard, Supports::None,
     Base::None, true, Road::ExpertOneAtATime, 558},
    {"KIV_TowerOverModel", kKiv, Piece::Cube, Heads::Right, SSlnLow, Supports::None, Base::None, true, Road::Basic,
     kTowerOverModel, 0.0f},
    {"KIV_TowerBesideModel_Brim", kKiv, Piece::Cube, Heads::Right, SSlnLow, Supports::None, Base::Brim, true,
     Road::Basic, kTowerOverModel, kTowerBesideY},
    {"KIV2_TowerBesideModel_Raft", kKiv2, Piece::Cube, Heads::Right, SSlnLow, Supports::None, Base::Raft, true,
     Road::Basic, kTowerOverModel, kTowerBesideY},
    // Heights that the ranges offer and the backend refuses: the dialogs refuse them first.
    {"KIV_Basic_LayerAsHighAsWide", kKiv, Piece::Cube, Heads::Right, SSlnLow, Supports::None, Base::None,
     false, Road::BasicTooHigh, 236},
    {"KIV2_Expert_LayerAsHighAsWide", kKiv2, Piece::Cube, Heads::Right, SSlnStandard, Supports::None,
     Base::None, false, Road::ExpertTooHigh, 236},
};

// What the preview reader makes of a printer file.
struct Preview
{
    int code = -1;
    std::size_t layers = 0;
    float minutes = 0.0f;
    double metres = 0.0;
    int towerLayers = 0; // layers with an extrusion inside the tower's box
    QStringList gaps;    // heights between which the tower has no layer and should
};

struct Box
{
    float x0, y0, x1, y1;
    bool holds(const cwmesh::Vector3& p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
};

// The heights of the tower's layers, and up to where it must stand: the last layer on which
// both heads print, or on a document of one head the top. A move counts when it extrudes
// along a way inside the box; priming on the spot does not.
struct TowerSpan
{
    std::vector<float> towerZ;
    float firstZ = -1.0f;
    float topZ = -1.0f;
};

TowerSpan towerSpan(const std::vector<graph::LayerCommand>& layers, const Box& tower)
{
    TowerSpan span;
    float bothHeadsZ = -1.0f;
    int usedHeads = 0;
    for (const graph::LayerCommand& layer : layers)
    {
        int heads = 0;
        bool inTower = false;
        float z = -1.0f;
        for (const graph::PathCommand& path : layer.paths)
            for (std::size_t m = 1; m < path.moves.size(); ++m)
            {
                const graph::G1Command& a = path.moves[m - 1];
                const graph::G1Command& b = path.moves[m];
                const bool moves = a.position.x != b.position.x || a.position.y != b.position.y;
                if (a.extruder != b.extruder || b.extrusion <= a.extrusion || !moves)
                    continue;
                heads |= b.extruder;
                z = b.position.z;
                inTower = inTower || (tower.holds(a.position) && tower.holds(b.position));
            }
        if (heads == 0)
            continue;
        span.firstZ = span.firstZ < 0.0f ? z : span.firstZ;
        span.topZ = z;
        usedHeads |= heads;
        if (heads == 3)
            bothHeadsZ = z;
        if (inTower)
            span.towerZ.push_back(z);
    }
    if (usedHeads == 3)
        span.topZ = bothHeadsZ;
    return span;
}

// The tower stands from the first layer up to its top without a step higher than `step`;
// layers of supports alone may lie between its layers.
void checkTower(const std::vector<graph::LayerCommand>& layers, const Box& tower, float step, Preview& out)
{
    const float kLayer = step;
    const TowerSpan span = towerSpan(layers, tower);
    out.towerLayers = int(span.towerZ.size());
    if (span.towerZ.empty())
        return;
    float below = span.firstZ - kLayer;
    for (float z : span.towerZ)
    {
        if (z - below > kLayer + 0.001f)
            out.gaps << QStringLiteral("%1-%2").arg(double(below), 0, 'f', 2).arg(double(z), 0, 'f', 2);
        below = z;
    }
    if (span.topZ - below > kLayer + 0.001f)
        out.gaps << QStringLiteral("%1-%2").arg(double(below), 0, 'f', 2).arg(double(span.topZ), 0, 'f', 2);
}

Preview readPreview(const QString& file, const std::optional<Box>& tower, float towerStep)
{
    Preview out;
    std::vector<graph::LayerCommand> layers;
    graph::GcodeParser parser;
    out.code = parser.loadGcode(file.toStdString(), layers, nullptr, nullptr);
    out.layers = layers.size();
    out.minutes = parser.printTime();
    out.metres = parser.getExtrusionConsume(graph::ET_RIGHT) + parser.getExtrusionConsume(graph::ET_LEFT);
    if (tower)
        checkTower(layers, *tower, towerStep, out);
    return out;
}

// The printer file's G-code, after the header the printers read first.
std::string printerText(const QString& file)
{
    std::ifstream in(file.toStdString(), std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t start = all.find(";perimeter_shells:");
    return start == std::string::npos ? std::string() : all.substr(start);
}

// Where each fan rule turns the fan on, as the dialogs name them: from the first layer, never,
// once the raft's base is printed, from the height, from the raft's top layers; the raft rules
// from the first layer where there is no raft.
printercheck::FanRule fanRule(const cwslicer::slicer_config_t& config)
{
    printercheck::FanRule rule;
    rule.checked = true;
    const auto& raft = config.raft;
    const int raftLayers = raft.bottomLayerCnt + raft.bottomAboveLayerCnt + raft.middleLayerCnt + raft.topLayerCnt;
    switch (SFan(config.fan.state))
    {
    case SFanAlwaysOff:
        rule.never = true;
        break;
    case SFanOnRaftBottom:
        rule.layer = 1 + (raft.enable ? raft.bottomLayerCnt + raft.bottomAboveLayerCnt : 0);
        break;
    case SFanOnHeight:
        rule.height = config.fan.turnOnHeight;
        break;
    case SFanOnRaftTop:
        rule.layer = 1 + (raft.enable ? raftLayers - raft.topLayerCnt : 0);
        break;
    default:
        break;
    }
    return rule;
}

// With both heads the backend builds the tower, of its own lines; with one the engine's rings
// are of the backend's line width. Without the tower, what every print holds is checked.
printercheck::Report checkPrinterFile(const QString& file, const std::optional<Box>& tower, const Combination& c,
                                      const engine::SliceProfile& profile, const std::optional<Box>& supports = {})
{
    const cwslicer::slicer_config_t& config = profile.config;
    printercheck::Expectations want;
    want.plateX = profile.maxSizeX;
    want.plateY = profile.maxSizeY;
    want.fan = fanRule(config);
    want.towerExpected = tower.has_value();
    if (supports)
        want.supportArea = {supports->x0, supports->y0, supports->x1, supports->y1};
    if (tower)
        want.tower = {tower->x0, tower->y0, tower->x1, tower->y1};
    want.pathWidth = config.pathWidth;
    const float backendTowerLine = 0.5f;
    want.towerLineWidth = c.heads == Heads::Both ? backendTowerLine : config.pathWidth;
    const int alwaysOff = 1;
    want.liftHeight = config.travel.travelLift == alwaysOff ? 0.0f : config.travel.liftHeight;
    const double area = M_PI * config.filamentDiameter * config.filamentDiameter / 4.0;
    if (config.preExtrude.enable)
        want.padBead = config.preExtrude.pathWidth, want.filamentArea = area, want.padRatio = config.extrusionRatio;
    want.filamentPerMm3 = config.extrusionRatio / area;
    if (config.raft.enable)
    {
        const auto& raft = config.raft;
        want.raftLayers = raft.bottomLayerCnt + raft.bottomAboveLayerCnt + raft.middleLayerCnt + raft.topLayerCnt;
        want.raftGap = raft.liftHeight;
    }
    want.maxLayerStep = std::max(config.layerHeight, config.firstLayerHeight);
    for (const auto& [height, percent] : profile.gradualHeights)
        want.maxLayerStep = std::max(want.maxLayerStep, percent * config.layerHeight / 100.0f);
    want.minLayerStep = std::min(config.layerHeight, config.firstLayerHeight);
    for (const auto& [height, percent] : profile.gradualHeights)
        want.minLayerStep = std::min(want.minLayerStep, percent * config.layerHeight / 100.0f);
    // The check tells the raft's layers by their place from the first: a later model's raft,
    // printed after the first model, is read as layers of the models.
    if (c.road == Road::OneAfterAnother && config.raft.enable)
        want.maxLayerStep = 0.0f;
    const auto& r = config.retract;
    want.restartExtra = std::max({0.0f, r.overExtrudeT0, r.overExtrudeT1, r.overExtrudeE0, r.overExtrudeE1});
    const std::string text = printerText(file);
    EXPECT_FALSE(text.empty()) << "no G-code in " << file.toStdString();
    return printercheck::check(text, want);
}

// The pads hand the printer back as the backend left it: the first line after a pad runs at
// the first layer's feed (over a raft, the raft's own), and no filament is pushed standing on a
// model's start to be drawn back for the pad; pads keep a bead clear of each other.
void checkPads(const printercheck::Report& report, const cwslicer::slicer_config_t& config)
{
    if (!config.preExtrude.enable)
        return;
    EXPECT_FALSE(report.pads.empty()) << report.padSummary();
    if (!config.raft.enable)
        for (const double feed : report.feedsAfterPad)
            EXPECT_EQ(feed, config.speed.firstLayerMax * 60.0) << "the first line after the pad";
    EXPECT_EQ(report.pushedAndDrawnBack, 0) << report.firstPushedAndDrawnBack;
    const float bead = config.preExtrude.pathWidth;
    for (std::size_t i = 0; i < report.pads.size(); ++i)
        for (std::size_t j = i + 1; j < report.pads.size(); ++j)
        {
            const printercheck::Square& a = report.pads[i];
            const printercheck::Square& b = report.pads[j];
            EXPECT_TRUE(a.x1 + bead < b.x0 || b.x1 + bead < a.x0 || a.y1 + bead < b.y0 || b.y1 + bead < a.y0)
                << "pads " << i << " and " << j << " overlap";
        }
}

// How far a raft lifts the models: its layers, as the printer file gives their heights, and its
// gap of air.
float raftRise(const std::string& text, const cwslicer::slicer_config_t& config)
{
    const auto& raft = config.raft;
    if (!raft.enable)
        return 0.0f;
    int layers = raft.bottomLayerCnt + raft.bottomAboveLayerCnt + raft.middleLayerCnt + raft.topLayerCnt;
    float rise = raft.liftHeight;
    for (std::size_t at = text.find(";layer:"); at != std::string::npos && layers-- > 0;
         at = text.find(";layer:", at + 1))
        rise += std::strtof(text.c_str() + at + 7, nullptr);
    return rise;
}

// The lines from the last line before the first support line to that line: what the nozzle
// draws back and pushes again on the way, as the file says it.
QString firstSupportStart(const std::string& text)
{
    const std::size_t support = text.find(";support-start:");
    if (support == std::string::npos)
        return QString();
    auto extrudes = [](const std::string& line) {
        return line.find(" X") != std::string::npos && line.find(" E") != std::string::npos;
    };
    std::vector<std::string> before;
    std::size_t at = 0;
    while (at < support)
    {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        before = extrudes(line) ? std::vector<std::string>{line} : before;
        if (!extrudes(line) && !before.empty() && line.rfind(";", 0) != 0)
            before.push_back(line);
        at = end + 1;
    }
    QStringList lines;
    for (const std::string& line : before)
        lines << QString::fromStdString(line);
    for (at = support; at < text.size();)
    {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        if (line.rfind(";", 0) != 0)
            lines << QString::fromStdString(line);
        if (extrudes(line) || end == std::string::npos)
            break;
        at = end + 1;
    }
    return lines.join(QStringLiteral(" | "));
}

// Supports of one kind, made on the task thread by the document's generator. The support
// options know tree and line supports; pillars come with stored projects.
class PillarSupportTask : public TaskBase
{
public:
    explicit PillarSupportTask(graph::ModelPtrs models) : m_models(std::move(models)) {}
    QString description() const override { return QStringLiteral("pillar supports"); }
    bool changesScene() const override { return true; }
    void run() override
    {
        support::SupportParam param = toSupportParam(Singleton<ConfigMgr>::instance()->m_support);
        param.type = support::Pillar;
        m_result = graphMgr()->generateSupport(m_models, param, nullptr, nullptr);
    }
    int result() const { return m_result; }

private:
    graph::ModelPtrs m_models;
    int m_result = -1;
};

// The run's end as the GUI thread sees it, with the text of a failure.
struct RunEnd : QObject
{
    bool ended = false;
    bool finished = false;
    QString failure;
    RunEnd()
    {
        connect(taskMgr(), &TaskMgr::taskFinished, this,
                [this](TaskBase* t)
                {
                    if (t == &SliceDlgAid::s_sliceTask)
                        ended = finished = true;
                });
        connect(taskMgr(), &TaskMgr::taskErrored, this,
                [this](TaskBase* t, TaskError e)
                {
                    if (t == &SliceDlgAid::s_sliceTask)
                        ended = true, failure = e.message;
                });
        connect(taskMgr(), &TaskMgr::taskAborted, this,
                [this](TaskBase* t)
                {
                    if (t == &SliceDlgAid::s_sliceTask)
                        ended = true, failure = QStringLiteral("aborted");
                });
    }
};

class SlicingMatrix : public SliceTest, public ::testing::WithParamInterface<Combination>
{
protected:
    void SetUp() override
    {
        SliceTest::SetUp();
        m_clock.start();
        const Combination& c = GetParam();
        uiState()->setMachineId(c.machine, nullptr);
        CfgSlice& cfg = Singleton<ConfigMgr>::instance()->m_slice;
        cfg.previewAfterSlice = cfg.printAfterSlice = false;
        const bool twoHeads = uiState()->machine().dualExtruder;
        cfg.machines.at(c.machine) =
            CfgSliceMachine{kPla, twoHeads ? kPla : -1, SSupportNone, SRaftNone, c.quality, false, false};
    }
    void TearDown() override
    {
        uiState()->setUiMode(0, nullptr);
        SliceTest::TearDown();
    }

    QString writeMesh(const QString& name, const std::shared_ptr<cwmesh::Mesh>& mesh)
    {
        EXPECT_EQ(cwmesh::MeshLoader::saveMesh(path(name).toStdString(), {{mesh, cwmesh::Matrix4::identity}},
                                               true, nullptr, nullptr),
                  0);
        return path(name);
    }
    static std::shared_ptr<cwmesh::Mesh> pieceMesh(Piece piece)
    {
        if (piece == Piece::Overhang)
            return ExampleModels::overhangTest();
        if (piece == Piece::Tee)
            return teeMesh();
        std::shared_ptr<cwmesh::Mesh> mesh = ExampleModels::calibrationCube();
        if (piece == Piece::Slab)
            for (cwmesh::Vector3& v : mesh->vertices)
                v = cwmesh::Vector3(v.x * 5.0f, v.y * 5.0f, v.z * 0.15f);
        return mesh;
    }
    // The T seen from the front, in x and z, 10 mm deep in y: the outline counter-clockwise, each
    // cap of triangles along it.
    static std::shared_ptr<cwmesh::Mesh> teeMesh()
    {
        const float side[][2] = {{0, 0}, {10, 0}, {10, 20}, {25, 20}, {25, 25}, {-15, 25}, {-15, 20}, {0, 20}};
        const std::uint32_t cap[][3] = {{0, 1, 2}, {0, 2, 7}, {5, 6, 7}, {5, 7, 2}, {5, 2, 3}, {5, 3, 4}};
        const std::uint32_t n = std::size(side);
        auto mesh = std::make_shared<cwmesh::Mesh>();
        for (const float y : {-5.0f, 5.0f})
            for (const auto& p : side)
                mesh->vertices.emplace_back(p[0], y, p[1]);
        for (const auto& t : cap)
            mesh->indices.insert(mesh->indices.end(), {t[0], t[1], t[2], n + t[0], n + t[2], n + t[1]});
        for (std::uint32_t i = 0; i < n; ++i)
        {
            const std::uint32_t j = (i + 1) % n;
            mesh->indices.insert(mesh->indices.end(), {i, n + j, j, i, n + i, n + j});
        }
        mesh->generateNormal();
        mesh->updateBoundingBox();
        return mesh;
    }
    // Under each end of the T's arm, beside the stem.
    static std::vector<Box> underArm(const cwmesh::AABB& tee)
    {
        const float reach = 15.0f;
        return {Box{tee.min.x, tee.min.y, tee.min.x + reach, tee.max.y},
                Box{tee.max.x - reach, tee.min.y, tee.max.x, tee.max.y}};
    }
    // The models of the combination, apart from each other, on their heads.
    void makeDocument(const Combination& c)
    {
        load(writeMesh(QStringLiteral("piece.stl"), pieceMesh(c.piece)));
        const bool second = c.heads == Heads::Both || c.road == Road::OneAfterAnother;
        if (second)
            load(writeMesh(QStringLiteral("cube.stl"), ExampleModels::calibrationCube()));
        graph::ModelPtrs all = models();
        ASSERT_EQ(all.size(), second ? 2u : 1u);
        all[0]->setTranslation({-15.0f, 0.0f, all[0]->translation().z}, false);
        all[0]->setExtruder(c.heads == Heads::Left ? graph::ET_LEFT : graph::ET_RIGHT);
        if (all.size() == 2)
        {
            all[1]->setTranslation({25.0f, 0.0f, all[1]->translation().z}, false);
            all[1]->setExtruder(c.heads == Heads::Both ? graph::ET_LEFT : graph::ET_RIGHT);
        }
        QCoreApplication::processEvents();
        ASSERT_TRUE(graphMgr()->isModelInPlatform());
    }
    // In support editing, as the user makes them, then back to the plate.
    void makeSupports(Supports kind)
    {
        if (kind == Supports::None)
            return;
        uiState()->setUiMode(2, nullptr);
        graphMgr()->pickAll();
        QCoreApplication::processEvents();
        graph::ModelPtrs all = models();
        std::unique_ptr<TaskBase> task;
        if (kind == Supports::Pillar)
        {
            task = std::make_unique<PillarSupportTask>(all);
        }
        else
        {
            CfgSupport cfg = Singleton<ConfigMgr>::instance()->m_support;
            cfg.type = kind == Supports::Tree ? 0 : 1;
            auto generate = std::make_unique<TaskGenSupport>();
            generate->setArgs(all, cfg);
            task = std::move(generate);
        }
        ASSERT_TRUE(taskMgr()->doTask(task.get()));
        ASSERT_TRUE(waitUntil([] { return !taskMgr()->isBusy(); }, 180000));
        QCoreApplication::processEvents();
        ASSERT_GT(graphMgr()->getModelSupportCnt(), 0);
        const support::SupportType made = kind == Supports::Tree   ? support::Tree
                                          : kind == Supports::Line ? support::Line
                                                                   : support::Pillar;
        ASSERT_EQ(graphMgr()->getCurrentSupportType(), made);
        graphMgr()->clearPickedModel();
        uiState()->setUiMode(0, nullptr);
        QCoreApplication::processEvents();
    }
    // Placed with the mouse in tower editing, in front of the models, seen from above, and as
    // far to the right as asked.
    void placeTower(float distance, float right = 0.0f)
    {
        uiState()->setUiMode(4, nullptr);
        graphMgr()->setViewport(0, 0, testView().width(), testView().height());
        graphMgr()->setTopView();
        // Two clicks near the middle tell how far a pixel goes on the plate.
        const int x = testView().width() / 2, y = testView().height() / 2;
        float px = 0, y0 = 0, y1 = 0;
        graphMgr()->setPrimeTowerPosition(x, y);
        graphMgr()->getPrimeTowerPosition(px, y0);
        graphMgr()->setPrimeTowerPosition(x, y - 4);
        graphMgr()->getPrimeTowerPosition(px, y1);
        ASSERT_LT(y1, y0);
        const float perPixel = (y0 - y1) / 4.0f;
        graphMgr()->setPrimeTowerPosition(x + int(std::lround(right / perPixel)),
                                          y - int(std::lround(distance / perPixel)));
        uiState()->setUiMode(0, nullptr);
        QCoreApplication::processEvents();
        ASSERT_TRUE(graphMgr()->isPrimeTowerShow());
        ASSERT_FALSE(graphMgr()->isPrimeTowerOutOfFrame());
    }
    // At the back right of the larger plate, where the user placed it before choosing the
    // machine with the smaller one.
    void leaveTowerBeyondPlate()
    {
        uiState()->setMachineId(kKiv2, nullptr);
        ASSERT_NO_FATAL_FAILURE(placeTower(40.0f, 100.0f));
        uiState()->setMachineId(GetParam().machine, nullptr);
        QCoreApplication::processEvents();
        ASSERT_TRUE(graphMgr()->isPrimeTowerShow());
        ASSERT_TRUE(graphMgr()->isPrimeTowerOutOfFrame());
    }
    std::optional<Box> towerBox() const
    {
        if (!graphMgr()->isPrimeTowerShow())
            return std::nullopt;
        float x = 0, y = 0;
        graphMgr()->getPrimeTowerPosition(x, y);
        const float half = float(Singleton<ConfigMgr>::instance()->m_primeTower.size) / 2.0f;
        return Box{x - half, y - half, x + half, y + half};
    }

    // The basic dialog's profile for the combination, as its OK makes it; where the dialog
    // refuses the combination, the refusal is checked and the profile it would have made
    // comes back.
    engine::SliceProfile basicRoad(const Combination& c)
    {
        SliceDlg dlg(nullptr);
        bool changed = false;
        dlg.cfgWgt().loadConfig(changed, false);
        dlg.show();
        SliceCfgWgt& w = dlg.cfgWgt();
        w.solutionRdo(c.quality).click();
        selectData(w.supportCmb(), c.supports == Supports::None ? SSupportNone : SSupportAuto);
        selectData(w.raftCmb(), c.base == Base::Raft ? SRaftAuto : SRaftNone);
        w.brimChk().setChecked(c.base == Base::Brim);
        if (c.road == Road::BasicTooHigh)
        {
            w.moreTab().spin(SliceMoreTab::LayerHeight).setValue(0.4);
            w.moreTab().spin(SliceMoreTab::FirstHeight).setValue(0.4);
        }
        if (c.refusal)
            expectRefusalOnOk(dlg, c.refusal);
        engine::SliceProfile profile = baseProfile();
        w.getProfile(profile);
        dlg.hide();
        return profile;
    }
    // Whatever window OK opens is closed: the refusal, or the output file's dialog where
    // the refusal is missing.
    static void expectRefusalOnOk(SliceDlg& dlg, int refusal)
    {
        TaskLog log;
        ModalAnswer window(
            [refusal](QWidget* w)
            {
                auto* box = qobject_cast<QMessageBox*>(w);
                QAbstractButton* button =
                    box ? box->button(refusal == 569 ? QMessageBox::No : QMessageBox::Ok) : nullptr;
                if (button)
                    button->click();
                else
                    static_cast<QDialog*>(w)->reject();
                return true;
            });
        dlg.okBtn().click();
        EXPECT_TRUE(window.answered()) << "nothing asked";
        if (refusal == 569 || refusal == kTowerOverModel)
            EXPECT_EQ(window.text(), text(refusal));
        else
            EXPECT_TRUE(window.text().startsWith(TextMgr::getAppendColon(TextId{refusal}) +
                                                 QStringLiteral(" 0.40mm")))
                << window.title().toStdString() << ": " << window.text().toStdString();
        EXPECT_TRUE(dlg.isVisible()) << "the dialog stays open to change the choice";
        EXPECT_TRUE(log.started.isEmpty());
    }
    static void selectData(QComboBox& box, int data)
    {
        const int index = box.findData(data);
        ASSERT_GE(index, 0) << data;
        box.setCurrentIndex(index);
    }
    // The PLA preset of the machine's expert presets, changed to the extreme, as the expert
    // dialog turns it into a profile; where the dialog refuses, the refusal is checked.
    engine::SliceProfile expertRoad(const Combination& c)
    {
        SlicePrefExpert pref = expertPreset(c);
        if (c.refusal == 558)
        {
            SliceDlgExpert dlg(nullptr, &m_profiles);
            dlg.tab().initState();
            graph::ModelPtrs all = models();
            ModalAnswer box(ModalAnswer::press(QMessageBox::Ok));
            EXPECT_FALSE(dlg.confirmAndAdjust(pref, all));
            EXPECT_EQ(box.text(), text(558));
        }
        else if (c.refusal)
        {
            ModalAnswer box(ModalAnswer::press(QMessageBox::Ok));
            EXPECT_FALSE(SliceLimits::accept(nullptr, pref.layerHeight, pref.firstHeight, pref.pathWidth));
            EXPECT_TRUE(box.text().startsWith(TextMgr::getAppendColon(TextId{c.refusal})))
                << box.text().toStdString();
        }
        engine::SliceProfile profile = baseProfile();
        SliceDlgExpert::convertPref(pref, profile);
        sliceAid()->getPrimeTowerProfile(profile);
        return profile;
    }
    static SlicePrefExpert expertPreset(const Combination& c)
    {
        SlicePrefExpert pref;
        for (const auto& entry : uiState()->machine().solutions.at(0.4f).expert)
        {
            if (entry.first.endsWith(QStringLiteral(" PLA")))
                pref = entry.second.at(c.quality);
        }
        switch (c.road)
        {
        case Road::ExpertLowest:
            pref.layerHeight = pref.firstHeight = 0.05f;
            break;
        case Road::ExpertHighest:
            pref.layerHeight = 0.39f, pref.firstHeight = 0.4f;
            break;
        case Road::ExpertThickLayers:
            pref.layerHeight = pref.firstHeight = 0.3f;
            pref.raftAboveLift = 0.4f;
            break;
        case Road::ExpertTooHigh:
            pref.layerHeight = pref.firstHeight = 0.4f;
            break;
        case Road::ExpertFirstLayer:
            pref.firstHeight = c.firstLayer;
            break;
        case Road::ExpertFill0:
            pref.infillDensity = 0.0f;
            break;
        case Road::ExpertFill100:
            pref.infillDensity = 100.0f;
            break;
        case Road::ExpertVarLayers:
            pref.varZHeights = {{5.0f, 50.0f}, {12.0f, 100.0f}};
            break;
        case Road::ExpertOneAtATime:
        case Road::OneAfterAnother:
            pref.sequentialPrinting = true;
            break;
        case Road::ExpertVase:
            pref.infillVaseMode = true;
            break;
        case Road::ExpertFan:
            pref.fanMode = SFan(c.fan);
            pref.fanHeight = 2.0f;
            break;
        default:
            break;
        }
        pref.raftEnable = c.base == Base::Raft;
        pref.brimEnable = c.base == Base::Brim;
        pref.wallEnable = c.base == Base::Wall;
        return pref;
    }

    // Runs the slicing task as the dialogs start it; the failure text when it fails.
    QString slice(const QString& out, const engine::SliceProfile& profile)
    {
        RunEnd end;
        graph::ModelPtrs all = models();
        if (!sliceAid()->startSlice(out, profile, all, false, false))
            return QStringLiteral("not started");
        EXPECT_TRUE(waitUntil([&end] { return end.ended; }, 240000));
        EXPECT_TRUE(waitUntil([] { return !taskMgr()->isBusy(); }, 60000));
        QCoreApplication::processEvents();
        return end.finished ? QString() : end.failure.simplified();
    }

    // The engine asked directly with the profile, whatever the slice starter leaves out.
    QString sliceDirectly(const QString& out, const engine::SliceProfile& profile)
    {
        RunEnd end;
        engine::SliceProfile run = profile;
        SliceLimits::correct(run.config);
        SliceDlgAid::s_sliceTask.setArgs(models(), run, out, nullptr, nullptr);
        if (!taskMgr()->doTask(&SliceDlgAid::s_sliceTask))
            return QStringLiteral("not started");
        EXPECT_TRUE(waitUntil([&end] { return end.ended; }, 240000));
        EXPECT_TRUE(waitUntil([] { return !taskMgr()->isBusy(); }, 60000));
        QCoreApplication::processEvents();
        return end.finished ? QString() : end.failure.simplified();
    }

    void row(const QString& result)
    {
        std::printf("| %-36s | %-72s | %6.1f s |\n", GetParam().name, qPrintable(result),
                    double(m_clock.elapsed()) / 1000.0);
        std::fflush(stdout);
    }

    QElapsedTimer m_clock;
    StoredSlicing m_stored;
    CustomPrefMgr m_profiles{path(QStringLiteral("profiles"))};
};

TEST_P(SlicingMatrix, GivesAPrinterFileThePreviewReads)
{
    const Combination& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(makeDocument(c));
    ASSERT_NO_FATAL_FAILURE(makeSupports(c.supports));
    if (c.road == Road::TowerBeyondPlate)
    {
        ASSERT_NO_FATAL_FAILURE(leaveTowerBeyondPlate());
    }
    else if (c.tower)
    {
        ASSERT_NO_FATAL_FAILURE(placeTower(c.towerY));
    }
    const bool basic = c.road == Road::Basic || c.road == Road::BasicTooHigh || c.road == Road::BasicLift ||
                       c.road == Road::TowerBeyondPlate;
    engine::SliceProfile profile = basic ? basicRoad(c) : expertRoad(c);
    if (c.road == Road::BasicLift)
        profile.config.travel.travelLift = 0; // alwaysOn
    // The dialogs leave a tower off the plate out of the request; the engine, asked directly
    // with it, must refuse on its own.
    if (c.road == Road::TowerBeyondPlate)
        profile.config.primeTower.enable = true;
    if (c.refusal == 569 || c.refusal == 558)
    {
        row(QStringLiteral("refused by the dialog: TextId %1").arg(c.refusal));
        return;
    }

    const QString out = path(QStringLiteral("out.gx"));
    const QString failure =
        c.engineRefusal || c.road == Road::OneAfterAnother ? sliceDirectly(out, profile) : slice(out, profile);
    if (c.engineRefusal)
    {
        EXPECT_TRUE(failure.contains(QLatin1String(c.engineRefusal))) << failure.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out));
        row(QStringLiteral("refused by the engine: ") +
            failure.mid(failure.indexOf(QLatin1String(c.engineRefusal)), 90));
        return;
    }
    if (c.refusal)
    {
        // What the run would have met had the dialog let it through.
        EXPECT_FALSE(failure.isEmpty()) << "the backend takes what the dialog refuses";
        // The engine asked directly refuses a tower over the print with its own reason.
        if (c.refusal == kTowerOverModel)
            EXPECT_TRUE(failure.contains(QStringLiteral("the prime tower stands over"))) << failure.toStdString();
        const QString said = c.refusal == kTowerOverModel ? failure.mid(failure.indexOf(QStringLiteral("the prime")), 40)
                                                          : failure.right(40);
        row(QStringLiteral("refused by the dialog; engine: ") + said);
        return;
    }
    if (!failure.isEmpty())
    {
        row(QStringLiteral("FAILED: ") + failure.right(64));
        FAIL() << failure.toStdString();
    }
    const std::optional<Box> tower = c.tower ? towerBox() : std::nullopt;
    // The highest layer the dialogs let through, and a little; above a raft the first layer
    // of the models, and of the tower with them, keeps the raft's distance.
    const cwslicer::slicer_config_t& config = profile.config;
    const float towerStep = 0.41f + (config.raft.enable ? config.raft.liftHeight : 0.0f);
    const Preview p = readPreview(out, tower, towerStep);
    EXPECT_EQ(p.code, 0);
    EXPECT_GT(p.layers, 1u);
    EXPECT_GT(p.minutes, 0.0f);
    EXPECT_GT(p.metres, 0.0);
    QString result = QStringLiteral("ok: %1 layers, %2 min, %3 m")
                         .arg(p.layers)
                         .arg(double(p.minutes), 0, 'f', 1)
                         .arg(p.metres, 0, 'f', 2);
    if (tower)
    {
        EXPECT_GT(p.towerLayers, 1) << "no tower in the printer file";
        EXPECT_TRUE(p.gaps.empty()) << "no tower between z "
                                    << p.gaps.join(QStringLiteral(", ")).toStdString();
        result += QStringLiteral(", tower on %1 layers").arg(p.towerLayers);
        if (p.towerLayers <= 1 || !p.gaps.empty())
            result = QStringLiteral("FAILED: tower gaps %1; ").arg(p.gaps.join(QLatin1Char(' '))) + result;
    }
    const printercheck::Report report = checkPrinterFile(out, tower, c, profile);
    EXPECT_TRUE(report.faults.empty()) << report.faultText();
    EXPECT_EQ(report.lowTravels, 0) << report.firstLowTravel;
    checkPads(report, config);
    if (c.road == Road::OneAfterAnother)
        EXPECT_EQ(report.pads.size(), 2u) << "a pad for each model: " << report.padSummary();
    const QString failed = report.faults.empty() ? QString() : QStringLiteral("FAILED: ");
    row(result);
    if (tower)
    {
        row(failed + QString::fromStdString(report.summary()));
        row(failed + QString::fromStdString(report.ringSummary()));
    }
    row(failed + QString::fromStdString(report.balanceSummary()));
    row(failed + QString::fromStdString(report.padSummary()));
    row(failed + QString::fromStdString(report.plateSummary()));
    if (c.supports != Supports::None)
        row(QStringLiteral("first support line: ") + firstSupportStart(printerText(out)));
    if (c.tower && c.base == Base::Raft)
    {
        // The step onto the raft holds its gap of air: the rings carry the flow of the backend's
        // lines laid over it.
        EXPECT_NEAR(report.overRaftFlow, 1.0, 0.05) << "ring flow over the raft against the backend's lines";
        row(QStringLiteral("ring flow over the raft: %1").arg(report.overRaftFlow, 0, 'f', 3));
        // The tower stands beside the raft: its rings go on over the raft's last layer, the gap of
        // air included, no step thicker than the bound, each fed for its step.
        row(QStringLiteral("rings from the raft's top at %1: ").arg(double(report.raftTop), 0, 'f', 3) +
            QString::fromStdString(report.ringsFrom(report.raftTop - 0.01f, 3)));
    }
    if (tower)
    {
        // Every height of rings stands on the one below, from the bed up: no visit for a few
        // microns, none without rings but for a head change.
        EXPECT_FALSE(report.rings.empty());
        EXPECT_LE(report.towerVisits, int(report.rings.size()) + report.headChanges);
    }
    if (c.piece == Piece::Tee)
    {
        // Up to the contact gap under each end of the arm, the layer under it at most.
        const float underside = models()[0]->aabb().max.z - 5.0f + raftRise(printerText(out), config);
        const float lowest = underside - config.lineSupport.deltaZ - config.layerHeight - 0.01f;
        for (const Box& side : underArm(models()[0]->aabb()))
        {
            const printercheck::Report under = checkPrinterFile(out, tower, c, profile, side);
            EXPECT_TRUE(under.faults.empty()) << under.faultText();
            EXPECT_GT(under.supportLines, 50) << "x " << side.x0 << ".." << side.x1;
            // Tree supports are meshes of their own, which meet the arm with no contact gap.
            if (c.supports == Supports::Line)
            {
                EXPECT_GT(under.supportTopZ, lowest) << "x " << side.x0 << ".." << side.x1;
                EXPECT_LT(under.supportTopZ, underside) << "x " << side.x0 << ".." << side.x1;
            }
            row(QStringLiteral("x %1..%2, underside at %3: ")
                    .arg(double(side.x0), 0, 'f', 1)
                    .arg(double(side.x1), 0, 'f', 1)
                    .arg(double(underside), 0, 'f', 2) +
                QString::fromStdString(under.supportSummary()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SlicingMatrix, SlicingMatrix, ::testing::ValuesIn(kCombinations),
                         [](const ::testing::TestParamInfo<Combination>& info) { return info.param.name; });

} // namespace

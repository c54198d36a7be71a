/*
 * Translates the slicer's own configuration into the backend's. settingRows() is the table that
 * pairs a configuration field with a backend key and a function for its value; backendConfigText()
 * starts from values of its own, lays the print-wide rows over them, corrects the tower keys last
 * and returns "key = value" lines. supportVolumeSettings() picks the remaining rows, which hold
 * for support volumes only. unmappedSettings() lists fields without a row, with the reason. The
 * helpers at the top give derived heights, margins and the cross-section of a printed line, which
 * also sizes the purge for the prime tower.
 */
#include "BackendSettings.h"

#include "TowerSteps.h"

#include "config/PrintRoom.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

namespace cwslicer
{

// Comment lines the backend is told to put into its G-code, through before_layer_gcode and
// toolchange_gcode below: the first is followed by the layer's z, the second by the tool left and
// the tool taken up. The trailing space separates marker and value and is part of the marker.
const char* const kLayerMarker = ";CW_LAYER ";
const char* const kToolMarker = ";CW_TOOL ";

// Gives six significant digits without trailing zeros, which hides the noise of a float widened to
// double: 0.2f becomes 0.2, not 0.200000003. From a million up the text turns to an exponent,
// 1234567 giving 1.23457e+06. The decimal sign is that of the C locale in force, a point unless
// the program sets another.
std::string formatNumber(double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.6g", value);
    return text;
}

// The lift counts only while travelLift is not the one value that turns it off, so liftHeight on
// its own does not tell whether travels are raised. The retract_lift row takes its value from
// here.
float travelLiftHeight(const slicer_config_t& config)
{
    const int alwaysOff = 1;
    return config.travel.travelLift == alwaysOff ? 0.0f : config.travel.liftHeight;
}

// Reads liftHeight directly and not through travelLiftHeight(): the clearance is kept even where
// travels are set not to lift, and a lift below 1 is raised to 1. A liftHeight of 0.4 gives 1, one
// of 2.5 gives 2.5.
float clearingLift(const slicer_config_t& config)
{
    return std::max(1.0f, config.travel.liftHeight);
}

// The cap keeps the height within sizeZ: with a lift of 1 and a sizeZ of 150, a top of 100 gives
// 101, but a top of 149.5 gives 150 and not 150.5. Near the ceiling the clearance therefore
// shrinks, down to nothing for a top at sizeZ.
float clearingHeight(const slicer_config_t& config, float top, float sizeZ)
{
    return std::min(top + clearingLift(config), sizeZ);
}


// Turns the fan setting into one rule: never, from a layer, or from a height. A case sets only the
// field it needs and the others keep the defaults of FanStart; so do alwaysOn and values outside
// the list, which end in the default case with nothing set.
FanStart fanStart(const slicer_config_t& c)
{
    // Taken as 0 without a raft, so that the fan does not wait for raft layers that are not
    // printed.
    const int raft = c.raft.enable ? raftLayerCount(c) : 0;
    FanStart start;
    switch (c.fan.state)
    {
    case 1: // alwaysOff
        start.never = true;
        break;
    case 2: // raftBasePrinted
        start.layer = c.raft.enable ? c.raft.bottomLayerCnt + c.raft.bottomAboveLayerCnt : 0;
        break;
    case 3: // toPresetHeight
        start.height = c.fan.turnOnHeight;
        break;
    case 4: // printingRaftTop
        // A raft of 8 layers with 3 top layers gives 8 - 3 = 5. Without a raft the difference
        // would be -3, and the bound brings it to 0.
        start.layer = std::max(0, raft - c.raft.topLayerCnt);
        break;
    default: // alwaysOn
        break;
    }
    return start;
}

// Gathers the reach of each thing printed around the models in a field of its own, neither summed
// nor compared, so that the caller decides how they combine.
PlateMargins plateMargins(const slicer_config_t& config)
{
    PlateMargins margins;
    margins.brim = brimReach(config);
    margins.raft = raftReach(config);
    margins.supportBase = supportBaseReach(config);
    margins.wallInner = wallInnerReach(config);
    margins.wallOuter = wallOuterReach(config);
    return margins;
}

// The section of a line with rounded sides: a rectangle of width - height, plus two half circles
// that make one circle of diameter height. Width 0.5 and height 0.2 give 0.06 + 0.0314 = 0.0914,
// against 0.1 for the full rectangle. The shape takes the width to be no smaller than the height.
double lineSection(double width, double height)
{
    return height * (width - height) + M_PI * height * height / 4.0;
}

namespace
{

using C = slicer_config_t;

std::string num(double value) { return formatNumber(value); }
std::string pct(double fraction) { return formatNumber(fraction * 100.0) + "%"; }
std::string flag(bool value) { return value ? "1" : "0"; }

// The index is the configuration's number for the shape, so the order of the names is fixed.
// Numbers outside 0 to 3 fall back to honeycomb, the same as 2, instead of reading past the table.
std::string fillPattern(int shape)
{
    static const char* const patterns[] = {"rectilinear", "triangles", "honeycomb", "gyroid"};
    return shape >= 0 && shape < 4 ? patterns[shape] : "honeycomb";
}

// Modes 1 and 2 both become aligned, so the two cannot be told apart in the backend's settings. A
// mode outside 0 to 3 falls back to nearest.
std::string seamPosition(int mode)
{
    static const char* const positions[] = {"nearest", "aligned", "aligned", "random"};
    return mode >= 0 && mode < 4 ? positions[mode] : "nearest";
}

// Shared by two rows: it is the perimeter speed, and also the bridge speed while bridge settings
// are off, so that bridges then print like inner walls. A base speed of 60 and a ratio of 0.8 give
// 48.
double perimeterSpeed(const C& c) { return c.baseSpeed * c.shell.visibleInnerSpeedRatio; }


} // namespace

// A row holds the name of a configuration field, the backend's key, the slot, a function for the
// value, and the scope. The function gets the whole configuration because many values depend on
// several fields. The slot is kScalar for a key with one value, kAllSlots for a list with the same
// value for every tool, or a head's number for the tools of that head only. A key may occur more
// than once: retract_length has a row per head, perimeters one per scope.
const std::vector<SettingRow>& settingRows()
{
    using S = SettingScope;
    // Built on the first call and kept, so the returned reference stays valid. Many values are not
    // plain copies. Several speeds are the base speed times a ratio, the outer wall's also capped:
    // 60 * 0.5 = 30 under a maximum of 25 gives 25. The tower's centre becomes its corner: 100
    // with a size of 20 gives 90. An overhang angle of 50 becomes 90 - 50 = 40, interiorEnable is
    // inverted, and extruderId 0 becomes 1. A brim or skirt that is switched off is written as 0.
    static const std::vector<SettingRow> rows = {
        {"precision", "resolution", kScalar, [](const C& c) { return num(std::min(c.precision, 0.05f)); }, S::Print},
        {"filamentDiameter", "filament_diameter", kAllSlots, [](const C& c) { return num(c.filamentDiameter); }, S::Print},
        {"extrusionRatio", "extrusion_multiplier", kAllSlots, [](const C& c) { return num(c.extrusionRatio); }, S::Print},
        {"layerHeight", "layer_height", kScalar, [](const C& c) { return num(c.layerHeight); }, S::Print},
        {"firstLayerHeight", "first_layer_height", kScalar, [](const C& c) { return num(c.firstLayerHeight); }, S::Print},
        {"pathWidth", "extrusion_width", kScalar, [](const C& c) { return num(c.pathWidth); }, S::Print},
        {"baseSpeed", "infill_speed", kScalar,
         [](const C& c) { return num(c.baseSpeed * c.infill.sparseSpeedRatio); }, S::Print},
        {"travelSpeed", "travel_speed", kScalar, [](const C& c) { return num(c.travelSpeed); }, S::Print},
        {"travelZSpeed", "travel_speed_z", kScalar, [](const C& c) { return num(c.travelZSpeed); }, S::Print},
        {"minSpeed", "min_print_speed", kAllSlots, [](const C& c) { return num(c.minSpeed); }, S::Print},
        {"dimension.outerOfs", "xy_size_compensation", kScalar,
         [](const C& c) { return num(c.dimension.enable ? c.dimension.outerOfs : 0.0f); }, S::Print},
        {"shell.count", "perimeters", kScalar, [](const C& c) { return num(c.shell.count); }, S::Print},
        {"shell.visibleInnerSpeedRatio", "perimeter_speed", kScalar, [](const C& c) { return num(perimeterSpeed(c)); },
         S::Print},
        {"shell.outerMaxSpeed", "external_perimeter_speed", kScalar,
         [](const C& c) { return num(std::min<double>(c.shell.outerMaxSpeed, c.baseSpeed * c.shell.outerSpeedRatio)); },
         S::Print},
        {"shell.startMode", "seam_position", kScalar, [](const C& c) { return seamPosition(c.shell.startMode); },
         S::Print},
        {"infill.topSolidCnt", "top_solid_layers", kScalar, [](const C& c) { return num(c.infill.topSolidCnt); },
         S::Print},
        {"infill.bottomSolidCnt", "bottom_solid_layers", kScalar,
         [](const C& c) { return num(c.infill.bottomSolidCnt); }, S::Print},
        {"infill.density", "fill_density", kScalar, [](const C& c) { return pct(c.infill.density); }, S::Print},
        {"infill.shape", "fill_pattern", kScalar, [](const C& c) { return fillPattern(c.infill.shape); }, S::Print},
        {"infill.overlapRatio", "infill_overlap", kScalar, [](const C& c) { return pct(c.infill.overlapRatio); },
         S::Print},
        {"infill.startAngle", "fill_angle", kScalar, [](const C& c) { return num(c.infill.startAngle); }, S::Print},
        {"infill.topMaxSpeed", "top_solid_infill_speed", kScalar, [](const C& c) { return num(c.infill.topMaxSpeed); },
         S::Print},
        {"infill.solidSpeedRatio", "solid_infill_speed", kScalar,
         [](const C& c) { return num(c.baseSpeed * c.infill.solidSpeedRatio); }, S::Print},
        {"infill.sparseCombineCnt", "infill_every_layers", kScalar,
         [](const C& c) { return num(c.infill.sparseCombineCnt); }, S::Print},
        {"infill.insideSolidInterval", "solid_infill_every_layers", kScalar,
         [](const C& c) { return num(c.infill.insideSolidInterval); }, S::Print},
        {"bridge.speedRatio", "bridge_speed", kScalar,
         [](const C& c) { return num(c.bridge.enable ? c.baseSpeed * c.bridge.speedRatio : perimeterSpeed(c)); },
         S::Print},
        {"raft.enable", "raft_layers", kScalar, [](const C& c) { return num(c.raft.enable ? raftLayerCount(c) : 0); },
         S::Print},
        {"raft.margin", "raft_expansion", kScalar, [](const C& c) { return num(c.raft.margin); }, S::Print},
        {"raft.liftHeight", "raft_contact_distance", kScalar, [](const C& c) { return num(c.raft.liftHeight); },
         S::Print},
        {"retract.lengthT0", "retract_length", 0, [](const C& c) { return num(c.retract.lengthT0); }, S::Print},
        {"retract.lengthT1", "retract_length", 1, [](const C& c) { return num(c.retract.lengthT1); }, S::Print},
        {"retract.retractSpeedT0", "retract_speed", 0, [](const C& c) { return num(c.retract.retractSpeedT0); },
         S::Print},
        {"retract.retractSpeedT1", "retract_speed", 1, [](const C& c) { return num(c.retract.retractSpeedT1); },
         S::Print},
        {"retract.extrudeSpeedT0", "deretract_speed", 0, [](const C& c) { return num(c.retract.extrudeSpeedT0); },
         S::Print},
        {"retract.extrudeSpeedT1", "deretract_speed", 1, [](const C& c) { return num(c.retract.extrudeSpeedT1); },
         S::Print},
        {"retract.overExtrudeT0", "retract_restart_extra", 0, [](const C& c) { return num(c.retract.overExtrudeT0); },
         S::Print},
        {"retract.overExtrudeT1", "retract_restart_extra", 1, [](const C& c) { return num(c.retract.overExtrudeT1); },
         S::Print},
        {"retract.lengthE0", "retract_length_toolchange", 0,
         [](const C& c) { return num(c.retract.changeExtruderEnable ? c.retract.lengthE0 : 0.0f); }, S::Print},
        {"retract.lengthE1", "retract_length_toolchange", 1,
         [](const C& c) { return num(c.retract.changeExtruderEnable ? c.retract.lengthE1 : 0.0f); }, S::Print},
        {"retract.overExtrudeE0", "retract_restart_extra_toolchange", 0,
         [](const C& c) { return num(c.retract.overExtrudeE0); }, S::Print},
        {"retract.overExtrudeE1", "retract_restart_extra_toolchange", 1,
         [](const C& c) { return num(c.retract.overExtrudeE1); }, S::Print},
        {"retract.interiorEnable", "only_retract_when_crossing_perimeters", kScalar,
         [](const C& c) { return flag(!c.retract.interiorEnable); }, S::Print},
        {"wall.enable", "draft_shield", kScalar,
         [](const C& c) { return std::string(c.wall.enable ? "enabled" : "disabled"); }, S::Print},
        {"wall.count", "skirts", kScalar, [](const C& c) { return num(c.wall.enable ? c.wall.count : 0); }, S::Print},
        {"wall.distance", "skirt_distance", kScalar, [](const C& c) { return num(c.wall.distance); }, S::Print},
        {"brim.margin", "brim_width", kScalar, [](const C& c) { return num(c.brim.enable ? c.brim.margin : 0.0f); },
         S::Print},
        {"brim.spaceToModel", "brim_separation", kScalar, [](const C& c) { return num(c.brim.spaceToModel); },
         S::Print},
        {"brim.excludeInterior", "brim_type", kScalar,
         [](const C& c) { return std::string(c.brim.excludeInterior ? "outer_only" : "outer_and_inner"); }, S::Print},
        {"primeTower.enable", "wipe_tower", kScalar, [](const C& c) { return flag(c.primeTower.enable); }, S::Print},
        {"primeTower.posX", "wipe_tower_x", kScalar,
         [](const C& c) { return num(c.primeTower.posX - c.primeTower.outerSize / 2); }, S::Print},
        {"primeTower.posY", "wipe_tower_y", kScalar,
         [](const C& c) { return num(c.primeTower.posY - c.primeTower.outerSize / 2); }, S::Print},
        {"primeTower.outerSize", "wipe_tower_width", kScalar, [](const C& c) { return num(c.primeTower.outerSize); },
         S::Print},
        {"lineSupport.speedRatio", "support_material_speed", kScalar,
         [](const C& c) { return num(c.baseSpeed * c.lineSupport.speedRatio); }, S::Print},
        {"lineSupport.deltaXY", "support_material_xy_spacing", kScalar,
         [](const C& c) { return num(c.lineSupport.deltaXY); }, S::Print},
        {"lineSupport.deltaZ", "support_material_contact_distance", kScalar,
         [](const C& c) { return num(c.lineSupport.deltaZ); }, S::Print},
        {"lineSupport.pathDensity", "support_material_spacing", kScalar,
         [](const C& c) { return num(supportLineSpacing(c)); }, S::Print},
        {"lineSupport.pathAngle", "support_material_angle", kScalar,
         [](const C& c) { return num(c.lineSupport.pathAngle); }, S::Print},
        {"lineSupport.pathShape", "support_material_pattern", kScalar,
         [](const C& c) { return std::string(c.lineSupport.pathShape == 1 ? "rectilinear-grid" : "rectilinear"); },
         S::Print},
        {"lineSupport.topSolidCnt", "support_material_interface_layers", kScalar,
         [](const C& c) { return num(c.lineSupport.topSolidCnt); }, S::Print},
        {"fullSupport.enable", "support_material_auto", kScalar, [](const C& c) { return flag(c.fullSupport.enable); },
         S::Print},
        {"fullSupport.overhangAngle", "support_material_threshold", kScalar,
         [](const C& c) { return num(std::round(90.0f - c.fullSupport.overhangAngle)); }, S::Print},
        {"fullSupport.extruderId", "support_material_extruder", kScalar,
         [](const C& c) { return num(c.fullSupport.extruderId + 1); }, S::Print},
        {"speed.firstLayerMax", "first_layer_speed", kScalar, [](const C& c) { return num(c.speed.firstLayerMax); },
         S::Print},
        // The backend slows down quick layers only with its cooling on; the fan commands it then
        // writes follow the layer time, and the G-code writer replaces them with the fan rule's.
        {"fan.state", "cooling", kAllSlots, [](const C& c) { return flag(c.fan.state != 1); }, S::Print},
        {"travel.avoidCrossOutline", "avoid_crossing_perimeters", kScalar,
         [](const C& c) { return flag(c.travel.avoidCrossOutline); }, S::Print},
        {"travel.travelLift", "retract_lift", kAllSlots,
         [](const C& c) { return num(travelLiftHeight(c)); }, S::Print},
        {"spiralize.vaseMode", "spiral_vase", kScalar, [](const C& c) { return flag(c.spiralize.vaseMode); }, S::Print},
        {"treeSupport.shellCnt", "perimeters", kScalar, [](const C& c) { return num(c.treeSupport.shellCnt); },
         S::SupportVolume},
        {"treeSupport.speedRatio", "perimeter_speed", kScalar,
         [](const C& c) { return num(std::min<double>(c.treeSupport.maxSpeed, c.baseSpeed * c.treeSupport.speedRatio)); },
         S::SupportVolume},
    };
    return rows;
}

// Names configuration fields that have no row in settingRows(), each with the reason; no name
// stands in both tables. backendConfigText() does not read this list, so an entry here changes
// nothing in its text, and a field that gains a row has to be taken out by hand.
const std::vector<UnmappedSetting>& unmappedSettings()
{
    static const char* const kWriter = "written by this program's G-code writer, not by the backend";
    // Folded fields do take effect: infill.sparseSpeedRatio, for one, is multiplied into
    // infill_speed by the row of baseSpeed, and bridge.enable chooses the value of bridge_speed.
    // The reason marks a field without a key of its own, not one that is ignored.
    static const char* const kFolded = "folded into the value of another row";
    static const char* const kNone = "the backend has no counterpart";
    static const char* const kEdition = "no machine of this edition has the part it drives";
    static const std::vector<UnmappedSetting> list = {
        {"firstExtrusionRatio", "the backend has no separate first-layer flow"},
        {"rightTemp", kWriter},
        {"leftTemp", kWriter},
        {"combinedExtruder", kNone},
        {"platTemp", kWriter},
        {"platPartition", kEdition},
        {"lineNumber", kWriter},
        {"lineNumberMod", kWriter},
        {"stopPos", kWriter},
        {"startEndFlavor", kWriter},
        {"fixPolyClockwise", "meshes carry their own orientation; contour stacks are oriented by nesting when read"},
        {"coordTransform.enable", "applied to the meshes by this program before slicing"},
        {"coordTransform.scaleX", "applied to the meshes by this program before slicing"},
        {"coordTransform.scaleY", "applied to the meshes by this program before slicing"},
        {"coordTransform.scaleZ", "applied to the meshes by this program before slicing"},
        {"dimension.enable", kFolded},
        {"dimension.innerOfs", "the backend compensates outer outlines only"},
        {"shell.outerSpeedRatio", kFolded},
        {"shell.hangOuterSpeedRatioQZ", kNone},
        {"shell.invisibleInnerSpeedRatio", "the backend has one speed for inner shells"},
        {"shell.innerOverlapRatio", kNone},
        {"shell.maxThinwallRatio", "the backend's wall generator sizes thin walls itself"},
        {"shell.minThinwallRatio", "the backend's wall generator sizes thin walls itself"},
        {"shell.minInnerShellRatio", kNone},
        {"shell.fragThresholdRatio", kNone},
        {"shell.fixedThicknessPart", kNone},
        {"shell.firstExtrusionRatio", "the backend has no separate first-layer flow"},
        {"shell.seamSpeedRatio", kNone},
        {"shell.seamDecelerateDist", kNone},
        {"shell.startClosestX0", "the backend places seams by rule, not near a point"},
        {"shell.startClosestY0", "the backend places seams by rule, not near a point"},
        {"shell.startClosestX1", "the backend places seams by rule, not near a point"},
        {"shell.startClosestY1", "the backend places seams by rule, not near a point"},
        {"shell.maxConcaveAngle", kNone},
        {"shell.maxConvexAngle", kNone},
        {"shell.alterableStart", kNone},
        {"shell.decSpeedAreaThreshold", kNone},
        {"shell.shellPlanType", kNone},
        {"liningShell.enable", kNone},
        {"liningShell.extruderId", kNone},
        {"liningShell.bottomDisableThickness", kNone},
        {"liningShell.topDisableThickness", kNone},
        {"infill.solidDensity", "solid infill is always full"},
        {"infill.crossAngle", "the backend turns alternate layers by a fixed angle"},
        {"infill.sparseSpeedRatio", kFolded},
        {"infill.solidCombineCnt", kNone},
        {"infill.minCombineLayerArea", kNone},
        {"infill.insideSolidCnt", kNone},
        {"infill.maxThinwallRatio", kNone},
        {"infill.thinwallRatioStep", kNone},
        {"infill.thinwallStepCnt", kNone},
        {"infill.sparseExtrusionRatio", kNone},
        {"infill.firstExtrusionRatio", "the backend has no separate first-layer flow"},
        {"infill.decSpeedAreaThreshold", kNone},
        {"bridge.enable", kFolded},
        {"bridge.minArea", "the backend detects bridges itself"},
        {"bridge.angleResolution", "the backend detects bridges itself"},
        {"holeInfill.enable", kNone},
        {"holeInfill.bottomLayerCnt", kNone},
        {"holeInfill.density", kNone},
        {"holeInfill.shape", kNone},
        {"holeInfill.overlapRatio", kNone},
        {"holeInfill.speedRatio", kNone},
        {"raft.extruderId", "raft and supports share the backend's support extruder (fullSupport.extruderId)"},
        {"raft.aboveExtrusionRatio", kNone},
        {"raft.outlineMaxSpeed", kNone},
        {"raft.bottomHeight", "the backend prints raft layers at the layer height"},
        {"raft.bottomWidth", kNone},
        {"raft.bottomDensity", kNone},
        {"raft.bottomLayerCnt", kFolded},
        {"raft.bottomSpeed", kNone},
        {"raft.bottomAboveHeight", "the backend prints raft layers at the layer height"},
        {"raft.bottomAboveWidth0", kNone},
        {"raft.bottomAboveWidth1", kNone},
        {"raft.bottomAboveLayerCnt", kFolded},
        {"raft.bottomAboveSpeed", kNone},
        {"raft.middleHeight", "the backend prints raft layers at the layer height"},
        {"raft.middleWidth", kNone},
        {"raft.middleDensity", kNone},
        {"raft.middleLayerCnt", kFolded},
        {"raft.middleSpeed", kNone},
        {"raft.topHeight", "the backend prints raft layers at the layer height"},
        {"raft.topWidth", kNone},
        {"raft.topDensity", kNone},
        {"raft.topCrossAngle", kNone},
        {"raft.topLayerCnt", kFolded},
        {"raft.topSpeed", kNone},
        {"raft.bottomTempAdjust", kNone},
        {"calPad.enable", kNone},
        {"calPad.layerHeight", kNone},
        {"calPad.margin", kNone},
        {"calPad.density", kNone},
        {"calPad.speed", kNone},
        {"preExtrude.enable", kWriter},
        {"preExtrude.margin", kWriter},
        {"preExtrude.length", "reaches the writer through each model's preExtrudeLen"},
        {"preExtrude.maxSquaredSize", kWriter},
        {"preExtrude.layerHeight", kWriter},
        {"preExtrude.pathWidth", kWriter},
        {"preExtrude.speed", kWriter},
        {"retract.retractSpeedE0", "the backend retracts for a head change at the travel retraction speed"},
        {"retract.extrudeSpeedE0", "the backend retracts for a head change at the travel retraction speed"},
        {"retract.retractSpeedE1", "the backend retracts for a head change at the travel retraction speed"},
        {"retract.extrudeSpeedE1", "the backend retracts for a head change at the travel retraction speed"},
        {"retract.insideEnableDistRatio", kNone},
        {"retract.outsideEnableDistRatio", kNone},
        {"retract.changeExtruderEnable", kFolded},
        {"retract.useCmdG2", "the G-code dialect has no arcs"},
        {"wall.speed", kNone},
        {"wall.extrusionRatio", kNone},
        {"wall.excludeInterior", kNone},
        {"brim.enable", kFolded},
        {"brim.extruderId", "the backend prints the brim with the first extruder of the object"},
        {"brim.layerCnt", "the backend prints the brim on the first layer only"},
        {"brim.speed", kNone},
        {"primeTower.innerSize", "the backend's tower fills the placed square; the G-code writer's own tower has walls this thick"},
        {"primeTower.speed", "the speed of the tower the G-code writer adds where the backend builds none"},
        {"transTower.enable", kNone},
        {"transTower.posX", kNone},
        {"transTower.posY", kNone},
        {"transTower.sizeX", kNone},
        {"transTower.sizeY", kNone},
        {"transTower.minDensity", kNone},
        {"transTower.maxDensity", kNone},
        {"transTower.firstMinDensity", kNone},
        {"transTower.colorVolume", kNone},
        {"transTower.speed", kNone},
        {"lineSupport.deltaRaft", kNone},
        {"lineSupport.areaUnionMaxDist", kNone},
        {"lineSupport.extrusionRatio", kNone},
        {"lineSupport.outlinePath", kNone},
        {"lineSupport.separateInterface", "no interface material of a second head"},
        {"lineSupport.topIntfcCnt", "no interface material of a second head"},
        {"lineSupport.bottomIntfcCnt", "no interface material of a second head"},
        {"treeSupport.maxSpeed", kFolded},
        {"treeSupport.deltaXY", "the gap is part of the support mesh"},
        {"treeSupport.liftTravel", kNone},
        {"treeSupport.separateInterface", "no interface material of a second head"},
        {"treeSupport.topIntfcCnt", "no interface material of a second head"},
        {"treeSupport.bottomIntfcCnt", "no interface material of a second head"},
        {"fullSupport.speedRatio", "automatic support shares the support speed of lineSupport"},
        {"fullSupport.deltaXY", "automatic support shares the spacing of lineSupport"},
        {"fullSupport.margin", kNone},
        {"fullSupport.stackAngle", kNone},
        {"fullSupport.maxStackArea", kNone},
        {"fullSupport.density", "automatic support shares the spacing of lineSupport"},
        {"fullSupport.pathAngle", "automatic support shares the angle of lineSupport"},
        {"fullSupport.topSolidCnt", "automatic support shares the interface layers of lineSupport"},
        {"fullSupport.separateInterface", "no interface material of a second head"},
        {"fullSupport.topIntfcCnt", "no interface material of a second head"},
        {"fullSupport.bottomIntfcCnt", "no interface material of a second head"},
        {"vibrate.enable", kNone},
        {"vibrate.maxSpeed", kNone},
        {"vibrate.maxTurnDist", kNone},
        {"vibrate.maxTurnDelta", kNone},
        {"speed.bottomLayerMax", kNone},
        {"speed.firstLayerMaxTravel", kNone},
        {"speed.secondLayerMax", kNone},
        {"speed.accelerateStart", "acceleration belongs to the printer's firmware"},
        {"speed.accelerateThreshold", "acceleration belongs to the printer's firmware"},
        {"speed.startSpeedRatio", "acceleration belongs to the printer's firmware"},
        {"speed.accelerateDist", "acceleration belongs to the printer's firmware"},
        {"speed.decelerateInfillEnd", kNone},
        {"speed.infillEndSpeedRatio", kNone},
        {"speed.infillEndLen", kNone},
        {"speed.decelerateZExtruder", kNone},
        {"speed.zExtruderIntfcSpeedRatio", kNone},
        {"fan.turnOnHeight", kWriter},
        {"fan.extraState", kEdition},
        {"chamber.enable", kEdition},
        {"chamber.fanSpeed", kEdition},
        {"chamber.temp", kEdition},
        {"multiSetExtruder.enable", kNone},
        {"multiSetExtruder.extraExtrude", kNone},
        {"multiSetExtruder.extrudeExtrudeSpeed", kNone},
        {"resetPlatTemp.enable", kWriter},
        {"resetPlatTemp.z", kWriter},
        {"resetPlatTemp.temp", kWriter},
        {"delay.enable", "small layers are slowed by the backend's own layer-time rule"},
        {"delay.decelerateMM2", "small layers are slowed by the backend's own layer-time rule"},
        {"delay.decelerateRate", "small layers are slowed by the backend's own layer-time rule"},
        {"delay.decelerateDiffRatio", "small layers are slowed by the backend's own layer-time rule"},
        {"delay.delayMM2", "small layers are slowed by the backend's own layer-time rule"},
        {"delay.maxDelayMsec", "small layers are slowed by the backend's own layer-time rule"},
        {"travel.minCrossOutlineSpan", kNone},
        {"travel.traveInsideThinwall", kNone},
        {"travel.liftHeight", kFolded},
        {"travel.minLiftDist", kNone},
        {"travel.spiralizeLift", kNone},
        {"travel.useCmdG0", "every move is written as G1"},
        {"spiralize.spiralizeMode", kNone},
        {"spiralize.spiralizeStartLayer", kNone},
        {"spiralize.extraRetractLen", kNone},
        {"spiralize.extraExtrudeLen", kNone},
        {"spiralize.extraRetractSpeed", kNone},
        {"spiralize.extraExtrudeSpeed", kNone},
        {"preSetExtruder.enable", kNone},
        {"preSetExtruder.preLength", kNone},
        {"extrusionOfs.enable", kNone},
        {"extrusionOfs.ofsLen", kNone},
        {"extrusionOfs.maxOfsRatio", kNone},
        {"extrusionOfs.stepCnt", kNone},
        {"wasteExtrude.enable", kNone},
        {"wasteExtrude.length", kNone},
        {"wasteExtrude.speed", kNone},
        {"wasteExtrude.distModel", kNone},
        {"wasteExtrude.minDistZ", kNone},
        {"wasteExtrude.minDistXy", kNone},
        {"wasteWall.enable", kNone},
        {"wasteWall.length", kNone},
        {"wasteWall.speed", kNone},
        {"wasteWall.posX", kNone},
        {"wasteWall.posY", kNone},
        {"wasteWall.sizeX", kNone},
        {"wasteWall.sizeY", kNone},
        {"wasteWall.maxShellCnt", kNone},
        {"dittoPrint.enable", kWriter},
        {"dittoPrint.mirror", kWriter},
        {"dittoPrint.extruderGap", "the printer keeps the gap between the copies itself"},
        {"voltage.enable", kWriter},
        {"voltage.voltageX", kWriter},
        {"voltage.voltageY", kWriter},
        {"voltage.voltageZ", kWriter},
        {"voltage.voltageA", kWriter},
        {"voltage.voltageB", kWriter},
        {"acceleration.enable", "acceleration belongs to the printer's firmware"},
        {"acceleration.accX", "acceleration belongs to the printer's firmware"},
        {"acceleration.accY", "acceleration belongs to the printer's firmware"},
        {"acceleration.accZ", "acceleration belongs to the printer's firmware"},
        {"acceleration.accA", "acceleration belongs to the printer's firmware"},
        {"acceleration.accB", "acceleration belongs to the printer's firmware"},
    };
    return list;
}

namespace
{

// Puts commas between the values and none at the ends. A comma is added only once some text stands
// before it, so the first value must not be empty: it would leave no place for itself and shift
// the others.
std::string joined(const std::vector<std::string>& values)
{
    std::string text;
    for (const std::string& value : values)
        text += (text.empty() ? "" : ",") + value;
    return text;
}

std::string repeated(const std::string& value)
{
    return joined(std::vector<std::string>(kBackendExtruders, value));
}

// The depth of the backend's tower falls short of the purged lines of a layer by this much
// (its first purge line runs along the tower's outline, and lines are whole); the tower
// is to end half a line inside the square's depth; its purged lines are as long as the square
// is wide less its outline on both sides, mm.
constexpr double kTowerDepthLost = 1.5;
constexpr double kTowerDepthInside = 0.5;
constexpr double kTowerWidthMargin = 1.5;

// The most head changes one layer can hold: the backend prints a layer's tools in their order,
// starting with the one the layer before ended with.
int headChangesPerLayer(const std::set<int>& tools)
{
    // Stays at 1 or more, also for one tool or none, because headChangePurge() divides by the
    // result.
    int most = 1;
    // Each tool is tried as the one the layer begins with; the rest follow in ascending order,
    // since the set is sorted. With tools 0 and 2 on one head and 1 on the other, starting at 0
    // gives two changes (to 1, then to 2), starting at 1 or 2 gives one, so the result is 2.
    for (int first : tools)
    {
        int changes = 0, head = backendHead(first);
        for (int tool : tools)
        {
            if (tool == first)
                continue;
            // Compared with the head of the tool just before, so two tools of one head in a row
            // add nothing.
            changes += backendHead(tool) != head;
            head = backendHead(tool);
        }
        most = std::max(most, changes);
    }
    return most;
}

// The material a head change primes into the tower, mm³. The backend's tower has the placed
// width and grows in depth with the purged material, layer by layer, most on the thinnest
// layers: the purge fills the placed square on the layer with the most head changes.
double headChangePurge(const slicer_config_t& config, const BackendSetup& setup)
{
    const double size = config.primeTower.outerSize;
    // A minLayerHeight of 0 or less means none was given, and the configured height is used. A
    // value thicker than the thinnest layer would make the purge too large for that layer.
    const double layer = setup.minLayerHeight > 0.0f ? setup.minLayerHeight : config.layerHeight;
    // The changes of a layer share the depth: a size of 20 gives 20 - 0.5 + 1.5 = 21, so two
    // changes get 10.5 each.
    const double depth = std::max(0.0, size - kTowerDepthInside + kTowerDepthLost) / headChangesPerLayer(setup.tools);
    // Continuing the example, 10.5 * (20 - 1.5) = 194.25; with a line width of 0.5 and layers of
    // 0.2 the purge is then 194.25 * 0.0914 / 0.5, about 35.5. A square narrower than 1.5 has no
    // room for a line, and the bound makes its purge 0 instead of negative.
    const double area = depth * std::max(0.0, size - kTowerWidthMargin);
    // The backend's line has rounded sides: it holds less than its width times its height.
    return area * lineSection(kBackendTowerLineWidth, layer) / kBackendTowerLineWidth;
}


// Purging between the two tools of one head wastes material, so only head changes purge.
std::string purgeMatrix(const slicer_config_t& config, const BackendSetup& setup)
{
    // Rounded down to hundredths rather than to the nearest, so that this step does not ask for
    // more than the tower has room for: 35.518 becomes 35.51.
    const std::string purge = formatNumber(std::floor(headChangePurge(config, setup) * 100.0) / 100.0);
    std::vector<std::string> values;
    // One entry per ordered pair of tools, row by row: the tool left picks the row, the tool taken
    // up the place in it. The diagonal is 0 as well, as a tool shares the head with itself. Two
    // tools on different heads would give 0,35.51,35.51,0.
    for (int from = 0; from < kBackendExtruders; ++from)
        for (int to = 0; to < kBackendExtruders; ++to)
            values.push_back(backendHead(from) == backendHead(to) ? "0" : purge);
    return joined(values);
}

// The thickest layer the setup names or, where it names none (0 or less), the thicker of the
// common and the first layer: 0.2 and 0.3 give 0.3. Without the first layer in the comparison, the
// limit could fall below it.
float maxLayerHeight(const slicer_config_t& config, const BackendSetup& setup)
{
    return setup.maxLayerHeight > 0.0f ? setup.maxLayerHeight : std::max(config.layerHeight, config.firstLayerHeight);
}

} // namespace

// Counts heads, not tools: two tools of one head make one entry in the set, so a model and its
// tree support on the same head give false. An empty set gives false too, and sequential printing
// rules the tower out whatever the tools.
bool backendBuildsTower(const std::set<int>& tools, bool sequential)
{
    std::set<int> heads;
    for (int tool : tools)
        heads.insert(backendHead(tool));
    return !sequential && heads.size() > 1;
}

// The order of the steps decides which value wins, since later ones overwrite the map's entries:
// the values listed here first, then the rows of settingRows(), then the tower's corrections. A
// value listed here under a key that also has a print-wide row would therefore be lost. The text
// has one line per key, sorted by key.
std::string backendConfigText(const slicer_config_t& config, const BackendSetup& setup)
{
    // Half sizes, as the plate spans both sides of the origin: 200 by 150 gives the corners
    // -100x-75, 100x-75, 100x75 and -100x75, in this counter-clockwise order.
    const double hx = setup.sizeX / 2.0, hy = setup.sizeY / 2.0;
    // These values have no row: they are fixed or rest mostly on the setup. The names in square
    // brackets are placeholders that the backend fills in. extruder_clearance_height is one above
    // sizeZ, the most a print may reach, so no printable object is as tall as it. support_material
    // is on for enforcer volumes as well as for automatic support; the row for
    // support_material_auto then tells the two apart, being 1 only with fullSupport.enable.
    std::map<std::string, std::string> values = {
        // The plate is centred on the origin, where the preview and the printer expect it.
        {"bed_shape", formatNumber(-hx) + "x" + formatNumber(-hy) + "," + formatNumber(hx) + "x" + formatNumber(-hy) +
                          "," + formatNumber(hx) + "x" + formatNumber(hy) + "," + formatNumber(-hx) + "x" +
                          formatNumber(hy)},
        {"max_print_height", formatNumber(setup.sizeZ)},
        // The backend builds its prime tower only for some dialects: it writes one of them and the
        // G-code writer brings it to the printers' own (fan and progress commands, tool changes).
        {"gcode_flavor", "reprap"},
        {"use_relative_e_distances", "1"},
        {"gcode_label_objects", "1"},
        {"gcode_comments", "0"},
        {"start_gcode", ""},
        {"end_gcode", ""},
        {"before_layer_gcode", std::string(kLayerMarker) + "[layer_z]"},
        {"layer_gcode", ""},
        {"toolchange_gcode", std::string(kToolMarker) + "[previous_extruder] [next_extruder]"},
        {"nozzle_diameter", repeated(formatNumber(kNozzleDiameter))},
        {"extruder_offset", repeated("0x0")},
        {"wiping_volumes_matrix", purgeMatrix(config, setup)},
        // The tower stands where it was placed, and nothing else: no priming lines along the plate's
        // edge, no brim around it, no turn.
        {"single_extruder_multi_material_priming", "0"},
        // Else every head change primes at least the backend's own amount, however small the
        // square and thin the layers.
        {"filament_minimal_purge_on_wipe_tower", repeated("0")},
        {"wipe_tower_brim_width", "0"},
        {"wipe_tower_rotation_angle", "0"},
        {"raft_first_layer_expansion", formatNumber(kFirstLayerExpansion)},
        {"wiping_volumes_extruders", joined(std::vector<std::string>(2 * kBackendExtruders, "70"))},
        {"min_layer_height", repeated("0.01")},
        // The backend brings every layer, variable ones included, within this height, and merges
        // layers that hold supports only up to it: the thickest layer asked keeps them all as
        // asked and no support layer thicker than a layer of the models.
        {"max_layer_height", repeated(formatNumber(maxLayerHeight(config, setup)))},
        {"first_layer_extrusion_width", formatNumber(config.pathWidth)},
        {"complete_objects", setup.sequential ? "1" : "0"},
        // The front end has already placed the sequences apart; only the order matters here.
        {"extruder_clearance_radius", formatNumber(kSequenceClearance)},
        {"extruder_clearance_height", formatNumber(setup.sizeZ + 1)},
        {"support_material", setup.supportEnforcers || config.fullSupport.enable ? "1" : "0"},
        {"ooze_prevention", "0"},
        {"single_extruder_multi_material", "0"},
    };
    // Keys with one value per tool are collected here first, because their rows come singly: the
    // row of head 0 and that of head 1 each fill part of one list, which can be joined only after
    // the last row.
    std::map<std::string, std::vector<std::string>> slots;
    for (const SettingRow& row : settingRows())
    {
        // Support-volume rows reuse the keys perimeters and perimeter_speed of print-wide ones;
        // let through, they would overwrite the models' wall count and speed with those of the
        // tree supports.
        if (row.scope != SettingScope::Print)
            continue;
        if (row.slot == kScalar)
        {
            values[row.key] = row.value(config);
            continue;
        }
        std::vector<std::string>& entries = slots[row.key];
        // On the second row of a key the size is already right, and the entries made by the first
        // row stay.
        entries.resize(kBackendExtruders);
        // A slot of 0 or 1 names a head, not a tool, so its value goes to each tool of that head.
        // Were tools 0 and 2 on head 0 and tools 1 and 3 on head 1, lengths of 1.3 and 1.5 would
        // become 1.3,1.5,1.3,1.5.
        for (int tool = 0; tool < kBackendExtruders; ++tool)
            if (row.slot == kAllSlots || backendHead(tool) == row.slot)
                entries[tool] = row.value(config);
    }
    for (const auto& [key, entries] : slots)
        values[key] = joined(entries);
    // Has to follow the rows: they have set support_material_extruder from fullSupport.extruderId
    // and wipe_tower from primeTower.enable, and these are replaced here. With the prime tower
    // off, the values of the rows stand.
    if (config.primeTower.enable)
    {
        // The backend's tower takes head changes only where support and raft are printed by
        // the head of the object they hold. It is built only where heads change: where one
        // head prints everything (tree supports are a tool of their own, with no purge) its
        // tower would be a wall of no depth, and in prints of one sequence after another it
        // takes none; there the G-code writer prints the tower instead.
        values["support_material_extruder"] = "0";
        // No row sets this key, so without the prime tower it is left out of the text.
        values["support_material_interface_extruder"] = "0";
        // Turns off the backend's tower alone; primeTower.enable in the configuration stays as it
        // is.
        if (!backendBuildsTower(setup.tools, setup.sequential))
            values["wipe_tower"] = "0";
    }

    std::ostringstream text;
    for (const auto& [key, value] : values)
        text << key << " = " << value << "\n";
    return text.str();
}

// Gives the settings in which a support volume differs from the rest of the print. The keys are
// bare; writeVolume() in AmfWriter.cpp puts "slic3r." before such keys when it writes them as
// metadata.
std::vector<std::pair<std::string, std::string>> supportVolumeSettings(const slicer_config_t& config)
{
    // A support structure is printed as walls only: no solid skins, no infill.
    std::vector<std::pair<std::string, std::string>> values = {
        {"fill_density", "0%"}, {"top_solid_layers", "0"}, {"bottom_solid_layers", "0"}};
    // These rows add perimeters, from shellCnt, and perimeter_speed, the lower of maxSpeed and the
    // base speed times speedRatio: 60 * 0.5 = 30 under a maximum of 40 gives 30. The pairs form a
    // list and not a map, so a row with one of the three keys above would add a second entry
    // instead of replacing the first.
    for (const SettingRow& row : settingRows())
        if (row.scope == SettingScope::SupportVolume)
            values.emplace_back(row.key, row.value(config));
    return values;
}

} // namespace cwslicer

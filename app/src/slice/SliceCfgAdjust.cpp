/*
 * Overrides settings of a filled slice profile according to the two loaded materials and the
 * current machine. The material step sets speed and layer-combining values; the machine step sets
 * precision, motor currents and, for some machine ids, a column of corrections from a table. The
 * two steps write different settings, so neither undoes the other. Sentinel values in the tables
 * mark settings to leave as they are.
 */
#include "slice/SliceCfgAdjust.h"

#include "back/UiStateMgr.h"


namespace {

using Config = cwslicer::slicer_config_t;

const int kAbs = 0;
const int kPla = 1;
const int kConductivePla = 3;
const int kFlexible = 4;
const int kAsa = 9;
const int kNone = -1;

const float kFlexibleOuterSpeedRatio = 0.7f;
const float kX3gPrecision = 0.2f;
const int kKeep = -1; // the setting stays as filled

bool either(int right, int left, int material)
{
    return right == material || left == material;
}

// The order of the tests ranks the materials: ASA or ABS on either side gives 500 even beside a
// flexible one. Flexible alone or on both sides gives 50; flexible with PLA gives 150.
float minCombineLayerArea(int right, int left)
{
    if (either(right, left, kAsa) || either(right, left, kAbs))
        return 500.0f;
    const bool flexibleOnly = (right == kFlexible && (left == kFlexible || left == kNone))
                              || (right == kNone && left == kFlexible);
    return flexibleOnly ? 50.0f : 150.0f;
}

// Filaments other than PLA need more current on their extruder's motor.
int extraCurrent(int material)
{
    // Every other value gets the extra 20, kNone included.
    return material == kPla || material == kConductivePla ? 0 : 20;
}

// Motor currents by machine model; extruder currents are a base plus the material's extra.
struct VoltageRow
{
    // A row for a single machine repeats its id to fill both places.
    int machines[2];
    int x, y, z;
    int extruderBase;
};

const VoltageRow kVoltages[] = {
    {{5, 5}, 120, 120, kKeep, 100},
    {{6, 10}, 125, 125, 80, 100},
};
// Returned when no row matches; its ids are not searched. The X, Y and Z currents stay as filled.
const VoltageRow kOtherMachines{{}, kKeep, kKeep, kKeep, 80};

const VoltageRow& voltagesOf(int machineId)
{
    for (const VoltageRow& row : kVoltages)
        if (row.machines[0] == machineId || row.machines[1] == machineId)
            return row;
    return kOtherMachines;
}

void set(int& field, int value)
{
    if (value != kKeep)
        field = value;
}

// Corrections of two machine models; a missing value keeps the setting.
struct ModelRow
{
    // Returns a reference into the config it is given, so that applyModelRows() can assign through
    // it.
    float& (*field)(Config&);
    float oskaru3;
    float mirelle3;
};

// Compared exactly, which works because the table holds this same constant; a real correction must
// never equal it.
const float kKeepF = -1e30f;

const ModelRow kModelRows[] = {
    {[](Config& c) -> float& { return c.shell.startClosestX0; }, 10000.0f, 10000.0f},
    {[](Config& c) -> float& { return c.shell.startClosestX1; }, 10000.0f, -10000.0f},
    {[](Config& c) -> float& { return c.infill.solidSpeedRatio; }, 0.5f, kKeepF},
    {[](Config& c) -> float& { return c.raft.margin; }, 4.0f, kKeepF},
    {[](Config& c) -> float& { return c.raft.bottomWidth; }, 1.5f, kKeepF},
};

void applyModelRows(Config& config, float ModelRow::*column)
{
    for (const ModelRow& row : kModelRows)
        if (row.*column != kKeepF)
            row.field(config) = row.*column;
}

} // namespace

void SliceCfgAdjust::adjustProfile(engine::SliceProfile& profile, int materialRight, int materialLeft)
{
    adjustProfileByMaterial(profile, materialRight, materialLeft);
    adjustProfileByMachine(profile, materialRight, materialLeft);
}

void SliceCfgAdjust::adjustProfileByMaterial(engine::SliceProfile& profile, int materialRight,
                                             int materialLeft)
{
    // Without a flexible material the ratio stays as filled, whereas the area below is overwritten
    // in every case.
    if (either(materialRight, materialLeft, kFlexible))
        profile.config.shell.outerSpeedRatio = kFlexibleOuterSpeedRatio;
    profile.config.infill.minCombineLayerArea = minCombineLayerArea(materialRight, materialLeft);
}

void SliceCfgAdjust::adjustProfileByMachine(engine::SliceProfile& profile, int materialRight,
                                            int materialLeft)
{
    if (profile.x3gOutput)
        profile.config.precision = kX3gPrecision;
    const int machineId = Singleton<UiStateMgr>::instance()->machineId();
    const VoltageRow& row = voltagesOf(machineId);
    auto& voltage = profile.config.voltage;
    set(voltage.voltageX, row.x);
    set(voltage.voltageY, row.y);
    set(voltage.voltageZ, row.z);
    // Machine 6 with PLA right and ABS left gets A = 100 + 0 = 100 and B = 100 + 20 = 120.
    voltage.voltageA = row.extruderBase + extraCurrent(materialRight);
    voltage.voltageB = row.extruderBase + extraCurrent(materialLeft);
    // These ids have no row in kVoltages, so they also run on the base of 80. Machines other than
    // 9, 12 and 13 get no corrections from kModelRows.
    if (machineId == 9 || machineId == 13)
        adjustProfileOskaru3(profile);
    else if (machineId == 12)
        adjustProfileMirelle3(profile);
}

void SliceCfgAdjust::adjustProfileOskaru3(engine::SliceProfile& profile)
{
    applyModelRows(profile.config, &ModelRow::oskaru3);
}

void SliceCfgAdjust::adjustProfileMirelle3(engine::SliceProfile& profile)
{
    applyModelRows(profile.config, &ModelRow::mirelle3);
}

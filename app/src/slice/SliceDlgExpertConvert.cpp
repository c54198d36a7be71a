// How an expert preference becomes the settings of one slicing run.
#include "slice/SliceDlgExpert.h"

#include "back/GraphMgr.h"
#include "back/VarLHeightMgr.h"
#include "slice/SliceDlgAid.h"

#include <QVector3D>

namespace {

using Cfg = SliceDlgExpert::Cfg;
using Rule = SliceDlgExpert::Rule;

// Builds one Conversion row. The values are positional and must follow the member order of that
// struct. The lambda returns a reference because a plain member pointer cannot name a nested
// setting such as shell.count; it captures nothing, so it converts to the function pointer the row
// stores.
#define CW_FLOAT(key, target, rule) \
    {#key, #target, rule, &SlicePrefExpert::key, nullptr, [](Cfg& c) -> float& { return c.target; }, nullptr, nullptr}
// The source is still a float field; only the target is an int.
#define CW_INT(key, target) \
    {#key, #target, Rule::Int, &SlicePrefExpert::key, nullptr, nullptr, [](Cfg& c) -> int& { return c.target; }, nullptr}
// The rule is just a filler here, since apply tests the flag pointer first and never reads the
// rule for such a row.
#define CW_FLAG(key, target) \
    {#key, #target, Rule::Copy, nullptr, &SlicePrefExpert::key, nullptr, nullptr, [](Cfg& c) -> bool& { return c.target; }}
#define CW_COPY(key, target) CW_FLOAT(key, target, Rule::Copy)
#define CW_PERCENT(key, target) CW_FLOAT(key, target, Rule::Percent)

// Settings that need no decision belong here; those that depend on the models, on a mode or on
// several fields are set in convertPref after the table has run. A field may feed several
// settings, as firstExtrusionRatio does with three, but each setting should have one row, because
// a later row would overwrite an earlier one.
const std::vector<SliceDlgExpert::Conversion> kConversions = {
    CW_COPY(layerHeight, layerHeight),
    CW_COPY(firstHeight, firstLayerHeight),
    CW_COPY(perimeterStartClosestX0, shell.startClosestX0),
    CW_COPY(perimeterStartClosestY0, shell.startClosestY0),
    CW_COPY(perimeterStartClosestX1, shell.startClosestX1),
    CW_COPY(perimeterStartClosestY1, shell.startClosestY1),
    CW_FLAG(perimeterAlterableStart, shell.alterableStart),
    CW_FLAG(infillVaseMode, spiralize.vaseMode),
    CW_COPY(infillMinCombineLayerArea, infill.minCombineLayerArea),
    CW_COPY(supportTreeSpaceXy, treeSupport.deltaXY),
    CW_FLAG(supportTreeLiftTravel, treeSupport.liftTravel),
    CW_COPY(supportLineSpaceXy, lineSupport.deltaXY),
    CW_COPY(supportLineSpaceZ, lineSupport.deltaZ),
    CW_COPY(supportLineSpaceRaft, lineSupport.deltaRaft),
    CW_FLAG(raftEnable, raft.enable),
    CW_COPY(raftMargin, raft.margin),
    CW_COPY(raftAboveLift, raft.liftHeight),
    CW_COPY(raftBottomHeight, raft.bottomHeight),
    CW_COPY(raftBottomPathWidth, raft.bottomWidth),
    CW_COPY(raftMiddleHeight, raft.middleHeight),
    CW_COPY(raftTopHeight, raft.topHeight),
    CW_FLAG(preExtrudeEnable, preExtrude.enable),
    CW_COPY(preExtrudeMargin, preExtrude.margin),
    CW_COPY(preExtrudeLen, preExtrude.length),
    CW_FLAG(wallEnable, wall.enable),
    CW_COPY(wallMargin, wall.distance),
    CW_FLAG(wallExcludeInterior, wall.excludeInterior),
    CW_FLAG(brimEnable, brim.enable),
    CW_COPY(brimMargin, brim.margin),
    CW_FLAG(brimExcludeInterior, brim.excludeInterior),
    CW_COPY(fanHeight, fan.turnOnHeight),
    CW_FLAG(bridgeEnable, bridge.enable),
    CW_COPY(bridgeAreaThreshold, bridge.minArea),
    CW_COPY(pathWidth, pathWidth),
    CW_COPY(pathPrecision, precision),
    CW_FLAG(offsetEnable, dimension.enable),
    CW_COPY(offsetOuter, dimension.outerOfs),
    CW_COPY(offsetInner, dimension.innerOfs),

    CW_INT(baseSpeed, baseSpeed),
    CW_INT(travelSpeed, travelSpeed),
    CW_INT(minSpeed, minSpeed),
    CW_INT(firstMaxSpeed, speed.firstLayerMax),
    CW_INT(firstMaxTravelSpeed, speed.firstLayerMaxTravel),
    CW_INT(platTemp, platTemp),
    CW_INT(perimeterShellCnt, shell.count),
    CW_INT(perimeterOuterMaxSpeed, shell.outerMaxSpeed),
    CW_INT(infillTopSolidCnt, infill.topSolidCnt),
    CW_INT(infillBottomSolidCnt, infill.bottomSolidCnt),
    CW_INT(infillStartAngle, infill.startAngle),
    CW_INT(infillCrossAngle, infill.crossAngle),
    CW_INT(infillSolidCombineCnt, infill.solidCombineCnt),
    CW_INT(infillSparseCombineCnt, infill.sparseCombineCnt),
    CW_INT(infillInsideSolidInterval, infill.insideSolidInterval),
    CW_INT(infillInsideSolidCnt, infill.insideSolidCnt),
    CW_INT(supportTreeShellCnt, treeSupport.shellCnt),
    CW_INT(supportLinePathAngle, lineSupport.pathAngle),
    CW_INT(supportLineTopSolidCnt, lineSupport.topSolidCnt),
    CW_INT(raftBottomSpeed, raft.bottomSpeed),
    CW_INT(raftMiddleCnt, raft.middleLayerCnt),
    CW_INT(raftMiddleSpeed, raft.middleSpeed),
    CW_INT(raftTopCrossAngle, raft.topCrossAngle),
    CW_INT(raftTopCnt, raft.topLayerCnt),
    CW_INT(raftTopSpeed, raft.topSpeed),
    CW_INT(preExtrudeSpeed, preExtrude.speed),
    CW_INT(wallShellCnt, wall.count),
    CW_INT(wallSpeed, wall.speed),
    CW_INT(brimLayerCnt, brim.layerCnt),
    CW_INT(brimSpeed, brim.speed),
    CW_INT(primeTowerSpeed, primeTower.speed),
    CW_INT(deceAreaThreshold, delay.decelerateMM2),
    CW_INT(delayAreaThreshold, delay.delayMM2),
    CW_INT(chamberTemp, chamber.temp),
    CW_INT(chamberFanSpeed, chamber.fanSpeed),
    CW_INT(voltageX, voltage.voltageX),
    CW_INT(voltageY, voltage.voltageY),
    CW_INT(voltageZ, voltage.voltageZ),

    CW_PERCENT(perimeterMaxOverlap, shell.innerOverlapRatio),
    CW_PERCENT(perimeterOuterSpeed, shell.outerSpeedRatio),
    CW_PERCENT(perimeterVisibleInnerSpeed, shell.visibleInnerSpeedRatio),
    CW_PERCENT(perimeterInvisibleInnerSpeed, shell.invisibleInnerSpeedRatio),
    CW_PERCENT(infillDensity, infill.density),
    CW_PERCENT(infillOverlap, infill.overlapRatio),
    CW_PERCENT(infillSolidSpeed, infill.solidSpeedRatio),
    CW_PERCENT(infillSparseSpeed, infill.sparseSpeedRatio),
    CW_PERCENT(supportTreeSpeed, treeSupport.speedRatio),
    CW_PERCENT(supportLineSpeed, lineSupport.speedRatio),
    CW_PERCENT(supportLineThickness, lineSupport.extrusionRatio),
    CW_PERCENT(raftBottomDensity, raft.bottomDensity),
    CW_PERCENT(bridgeSpeed, bridge.speedRatio),
    CW_PERCENT(extrusionRatio, extrusionRatio),
    CW_PERCENT(firstExtrusionRatio, firstExtrusionRatio),
    CW_PERCENT(firstExtrusionRatio, shell.firstExtrusionRatio),
    CW_PERCENT(firstExtrusionRatio, infill.firstExtrusionRatio),
};

#undef CW_PERCENT
#undef CW_COPY
#undef CW_FLAG
#undef CW_INT
#undef CW_FLOAT

// The row's non-null source pointer selects the branch, and the matching target function must be
// set too, because it is called without a test.
void apply(const SliceDlgExpert::Conversion& row, const SlicePrefExpert& pref, Cfg& c)
{
    if (row.flag) {
        row.toBool(c) = pref.*row.flag;
        return;
    }
    const float v = pref.*row.value;
    // Truncation drops the fraction: 59.9 becomes 59 and -0.5 becomes 0.
    if (row.rule == Rule::Int)
        row.toInt(c) = static_cast<int>(v);
    else
        row.toFloat(c) = row.rule == Rule::Percent ? v / 100.0f : v;
}

// Automatic raft and brim follow the models onto the left extruder only when no model
// needs the right one.
int extruderOf(SExtruder choice, bool right, bool left)
{
    // An explicit choice wins even if no model uses that extruder.
    if (choice == SExtruderRight || choice == SExtruderLeft)
        return choice;
    // The result is 0 for right and 1 for left. Models on both extruders, or on neither, give 0.
    return left && !right ? 1 : 0;
}

// The result is 0 for no support, 2 for the right extruder and 3 for the left one. This numbering
// differs from extruderOf, so the two results must not be mixed.
std::int32_t supportModeOf(const SlicePrefExpert& pref, bool right, bool left)
{
    if (!pref.supportEnable)
        return 0;
    switch (pref.supportExtruder) {
    case SSupportAuto:
        // Automatic support goes left only when models use the left extruder and none uses the
        // right, the same preference as for raft and brim.
        return right || !left ? 2 : 3;
    case SSupportRight:
        return 2;
    default:
        return 3;
    }
}

// The engine numbers are written out instead of cast from the enum. Any mode not listed ends up as
// 3.
int startModeOf(SStartMode mode)
{
    switch (mode) {
    case SStartClosest:
        return 0;
    case SStartInnerRecess:
        return 1;
    default:
        return 3;
    }
}

// Hexagon maps to 2 and triangle to 1, so the order of the cases is not the order of the numbers.
// Any pattern not listed becomes 3.
int infillShapeOf(SPattern pattern)
{
    switch (pattern) {
    case SPatternLine:
        return 0;
    case SPatternHexagon:
        return 2;
    case SPatternTriangle:
        return 1;
    default:
        return 3;
    }
}

// Keeps the order of the list and of the two values in each pair; an empty list gives an empty
// result.
engine::SliceProfile::HeightValues pairsOf(const SlicePrefExpert::Float2Vec& list)
{
    engine::SliceProfile::HeightValues out;
    for (const auto& p : list)
        out.emplace_back(p[0], p[1]);
    return out;
}

// The interface settings go to the group of the support type currently set in the document, not
// one named in the preference. The references pick that group once, and the other group keeps its
// base values. The line support path below is written for both types.
void convertSupport(const SlicePrefExpert& pref, Cfg& c)
{
    const bool tree = Singleton<GraphMgr>::instance()->getCurrentSupportType() == support::Tree;
    bool& separate = tree ? c.treeSupport.separateInterface : c.lineSupport.separateInterface;
    int& top = tree ? c.treeSupport.topIntfcCnt : c.lineSupport.topIntfcCnt;
    int& bottom = tree ? c.treeSupport.bottomIntfcCnt : c.lineSupport.bottomIntfcCnt;
    separate = pref.supportSeparateIntfc;
    top = static_cast<int>(pref.supportTopIntfcCnt);
    bottom = static_cast<int>(pref.supportBottomIntfcCnt);
    if (pref.supportLinePathShape == SLineSupportPolyline) {
        c.lineSupport.pathShape = 0;
        // The spacing becomes a density: a path width of 0.4 every 2.0 gives 0.2. The spacing must
        // not be zero.
        c.lineSupport.pathDensity = pref.pathWidth / pref.supportLinePathSpace;
        c.lineSupport.outlinePath = pref.supportLineOutline;
    } else {
        c.lineSupport.pathShape = 1;
        // Here the density is given directly as a percentage, so 15 becomes 0.15.
        c.lineSupport.pathDensity = pref.supportLinePathDensity / 100.0f;
        // Every other shape has its outline on, whatever supportLineOutline says.
        c.lineSupport.outlinePath = true;
    }
}

// Stops are appended to what the profile already holds, so converting twice into one profile would
// repeat them.
void convertGradualHeights(const SlicePrefExpert& pref, engine::SliceProfile& profile)
{
    QVector3D min, max;
    Singleton<GraphMgr>::instance()->getModelAabb(min, max, true);
    for (const auto& stop : pref.varZHeights) {
        // The first stop beyond the top of the models ends the loop, so the list has to be in
        // ascending height; a lower stop after it would be lost.
        if (VarLHeightMgr::isZOverRange(stop[0], max.z()))
            break;
        profile.gradualHeights.emplace_back(stop[0], stop[1]);
    }
}

// One length and one speed fill both the T and the E settings of an extruder, and the speed serves
// retracting and extruding alike. Extruder 0 is the right one and any other number means the left.
// The speed loses its fraction.
void setRetraction(Cfg& c, int extruder, float length, float speed)
{
    const int s = static_cast<int>(speed);
    if (extruder == 0) {
        c.retract.lengthT0 = c.retract.lengthE0 = length;
        c.retract.retractSpeedT0 = c.retract.extrudeSpeedT0 = s;
        c.retract.retractSpeedE0 = c.retract.extrudeSpeedE0 = s;
    } else {
        c.retract.lengthT1 = c.retract.lengthE1 = length;
        c.retract.retractSpeedT1 = c.retract.extrudeSpeedT1 = s;
        c.retract.retractSpeedE1 = c.retract.extrudeSpeedE1 = s;
    }
}

} // namespace

// These are the same rows that convertPref applies, so a caller that walks them sees the actual
// mapping. The reference stays valid as long as the program runs.
const std::vector<SliceDlgExpert::Conversion>& SliceDlgExpert::conversions()
{
    return kConversions;
}

// Works in three stages: the plain table, then the settings that need a decision, then the values
// that depend on the material mode. Where a condition below is not met, the setting keeps the
// value of the base profile, which is why the base has to be there first.
void SliceDlgExpert::convertPref(const SlicePrefExpert& pref, engine::SliceProfile& profile)
{
    convertGradualHeights(pref, profile);
    bool right = false, left = false;
    Singleton<GraphMgr>::instance()->getExtruderUsed(right, left);
    SliceDlgAid::convertMaterial(pref.materialId, profile.rightMaterial);
    SliceDlgAid::convertMaterial(pref.materialId, profile.leftMaterial);

    Cfg& c = profile.config;
    for (const Conversion& row : kConversions)
        apply(row, pref, c);

    // The meaning is reversed: reducing retraction turns the interior one off.
    c.retract.interiorEnable = !pref.reduceRetraction;
    c.shell.startMode = startModeOf(pref.perimeterStartMode);
    c.infill.shape = infillShapeOf(pref.infillPattern);
    profile.supportExtruder = supportModeOf(pref, right, left);
    convertSupport(pref, c);
    c.raft.extruderId = extruderOf(pref.raftExtruder, right, left);
    c.brim.extruderId = extruderOf(pref.brimExtruder, right, left);
    // Without a raft the limit of the base profile stays in force.
    if (pref.raftEnable)
        c.speed.bottomLayerMax = static_cast<int>(pref.raftAboveMaxSpeed);
    // Seconds become whole milliseconds, so 1.5 gives 1500.
    c.delay.maxDelayMsec = static_cast<int>(pref.delayMaxTime * 1000.0f);
    // Modes 0 to 3 pass through unchanged; anything outside that range, such as -1 or 5, becomes
    // 4.
    c.fan.state = pref.fanMode >= 0 && pref.fanMode <= 3 ? int(pref.fanMode) : 4;
    c.fan.extraState = pref.extFanMode != 0 ? 1 : 0;
    profile.resetTempsR = pairsOf(pref.heightTempsR);
    profile.resetTempsL = pairsOf(pref.heightTempsL);
    // A negative height or temperature means no change of the plate temperature. Both must be at
    // least 0 for the change to be switched on.
    if (pref.heightTempPlat[0] >= 0 && pref.heightTempPlat[1] >= 0) {
        c.resetPlatTemp.enable = true;
        c.resetPlatTemp.z = pref.heightTempPlat[0];
        c.resetPlatTemp.temp = static_cast<int>(pref.heightTempPlat[1]);
    }
    profile.pauseHeights.assign(pref.pauseHeights.begin(), pref.pauseHeights.end());
    // The scale is written even when the transform is off. An offset of 2 percent gives 1.02, and
    // an offset of 0 would give 1, which changes nothing, so it leaves the transform off.
    c.coordTransform.enable = pref.offsetEnable && pref.offsetZ != 0;
    c.coordTransform.scaleZ = pref.offsetZ / 100.0f + 1.0f;
    profile.sequentialPrint = pref.sequentialPrinting;

    // Fills the extruder temperatures, retraction and the A and B voltages, none of which has a
    // row in the table.
    convertMixRelatedPref(pref, profile);
}

void SliceDlgExpert::convertMixRelatedPref(const SlicePrefExpert& pref, engine::SliceProfile& profile)
{
    Cfg& c = profile.config;
    // With -1 there is no separate support material, so each extruder has its own values and the
    // position of the models plays no part.
    if (pref.supportMaterialId == -1) {
        c.rightTemp = static_cast<int>(pref.rightTemp);
        c.leftTemp = static_cast<int>(pref.leftTemp);
        setRetraction(c, 0, pref.retractLen0, pref.retractSpeed0);
        setRetraction(c, 1, pref.retractLen1, pref.retractSpeed1);
        c.voltage.voltageA = static_cast<int>(pref.voltageA);
        c.voltage.voltageB = static_cast<int>(pref.voltageB);
        return;
    }
    bool right = false, left = false;
    Singleton<GraphMgr>::instance()->getExtruderUsed(right, left);
    // The extruder the models are on gets the model values, the other the support values.
    const float temps[2] = {pref.modelTemp, pref.supportTemp};
    // Each of these arrays holds the model value first and the support value second, because
    // onRight and onLeft index all of them.
    const float voltages[2] = {pref.voltageModel, pref.voltageSupport};
    // Index 0 means model and 1 support. With models only on the left, onRight is 1 and onLeft is
    // 0, so a model temperature of 210 and a support temperature of 190 give 190 on the right and
    // 210 on the left. With models on both, the right extruder gets the model values.
    const int onRight = right ? 0 : 1;
    const int onLeft = 1 - onRight;
    c.rightTemp = static_cast<int>(temps[onRight]);
    c.leftTemp = static_cast<int>(temps[onLeft]);
    c.voltage.voltageA = static_cast<int>(voltages[onRight]);
    c.voltage.voltageB = static_cast<int>(voltages[onLeft]);
    const float lengths[2] = {pref.retractLenModel, pref.retractLenSupport};
    const float speeds[2] = {pref.retractSpeedModel, pref.retractSpeedSupport};
    // Extruder 0 takes the values chosen for the right and extruder 1 those for the left, in step
    // with the temperatures above.
    setRetraction(c, 0, lengths[onRight], speeds[onRight]);
    setRetraction(c, 1, lengths[onLeft], speeds[onLeft]);
}

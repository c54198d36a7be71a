/*
 * Lists the settings as macros that produce nothing by themselves: the user passes four macros for
 * F, I, B and E, and each row expands to a call of one of them. slicer_config_t.h passes macros
 * that declare members, so the row of shell.count becomes int count = 2. The section lists at the
 * end work the same way; the record pastes each name given there onto CWSLICER_FIELDS_ to find the
 * rows, so both names must match.
 */
#ifndef CWSLICER_SLICER_CONFIG_FIELDS_H
#define CWSLICER_SLICER_CONFIG_FIELDS_H

// The one list of every slicer setting. Everything that knows about individual settings
// (the record's members, defaults, range limits, the file writer and reader) is generated
// from these lists, so they cannot drift apart.
//
// Each list is in the order the configuration file carries the settings. A row is one of
//   F(name, default, min, max)   float
//   I(name, default, min, max)   32-bit int
//   B(name, default)             bool
//   E(name, wordTable, default)  enumeration stored as int, written as a word of wordTable
// Float defaults and limits are the nearest 32-bit float to the decimal written here.

#define CWSLICER_FIELDS_TOP(F, I, B, E) \
  F(precision, 0.1, 0.01, 0.4) \
  F(filamentDiameter, 1.75, 0.5, 10) \
  F(extrusionRatio, 1.09, 0.5, 2) \
  F(firstExtrusionRatio, 1.09, 0.5, 2) \
  F(layerHeight, 0.18, 0.01, 0.4) \
  F(firstLayerHeight, 0.27, 0.01, 0.5) \
  F(pathWidth, 0.4, 0.2, 2) \
  I(baseSpeed, 80, 10, 1000) \
  I(travelSpeed, 120, 10, 1000) \
  F(travelZSpeed, 7, 1, 1000) \
  I(minSpeed, 5, 1, 20) \
  I(rightTemp, 200, 0, 500) \
  I(leftTemp, 200, 0, 500) \
  B(combinedExtruder, false) \
  I(platTemp, 50, 0, 150) \
  B(platPartition, false) \
  B(lineNumber, false) \
  I(lineNumberMod, 0, 0, 1000000000) \
  E(stopPos, g_stopPoses, 1) \
  E(startEndFlavor, g_startEndFlavors, 0) \
  B(fixPolyClockwise, true)

// Each section becomes a struct of its own in the record, so names such as enable may recur from
// section to section. Within the limits a scale is never zero or negative.
#define CWSLICER_FIELDS_coordTransform(F, I, B, E) \
  B(enable, false) \
  F(scaleX, 1, 0.1, 10) \
  F(scaleY, 1, 0.1, 10) \
  F(scaleZ, 1, 0.1, 10)

// Both offsets are signed, so either may go below zero.
#define CWSLICER_FIELDS_dimension(F, I, B, E) \
  B(enable, false) \
  F(innerOfs, 0.1, -10, 10) \
  F(outerOfs, 0, -10, 10)

// A count of 0 is within the limits. startMode 0 is closestPoint and shellPlanType 0 is seam, by
// their places in the word tables. firstExtrusionRatio also exists at the top level and in infill;
// the three are separate members, and a new default for one leaves the others as they were.
#define CWSLICER_FIELDS_shell(F, I, B, E) \
  I(count, 2, 0, 10) \
  I(outerMaxSpeed, 40, 10, 200) \
  F(outerSpeedRatio, 0.5, 0.1, 1) \
  F(hangOuterSpeedRatioQZ, 0.5, 0.1, 1) \
  F(visibleInnerSpeedRatio, 0.7, 0.1, 1) \
  F(invisibleInnerSpeedRatio, 1, 0.1, 1) \
  F(innerOverlapRatio, 0.3, 0, 0.5) \
  F(maxThinwallRatio, 1.3, 1.1, 1.9) \
  F(minThinwallRatio, 0.4, 0.2, 0.8) \
  F(minInnerShellRatio, 4, 1, 15) \
  F(fragThresholdRatio, 15, 1, 100) \
  B(fixedThicknessPart, false) \
  F(firstExtrusionRatio, 1.09, 0.5, 2) \
  F(seamSpeedRatio, 0.15, 0.05, 0.3) \
  F(seamDecelerateDist, 10, 0, 20) \
  E(startMode, g_shellStarts, 0) \
  F(startClosestX0, -10000, -10000, 10000) \
  F(startClosestY0, -100, -10000, 10000) \
  F(startClosestX1, -10000, -10000, 10000) \
  F(startClosestY1, -100, -10000, 10000) \
  F(maxConcaveAngle, 175, 10, 180) \
  F(maxConvexAngle, 150, 10, 180) \
  B(alterableStart, true) \
  F(decSpeedAreaThreshold, 30, 0, 500) \
  E(shellPlanType, g_shellPlanTypes, 0)

// extruderId defaults to 1 here, while raft, brim and fullSupport default to 0.
#define CWSLICER_FIELDS_liningShell(F, I, B, E) \
  B(enable, false) \
  I(extruderId, 1, 0, 1) \
  F(bottomDisableThickness, 0, 0, 1000) \
  F(topDisableThickness, 0, 0, 1000)

// shape 2 is hexagon in g_infillShapes. overlapRatio may be negative, down to -0.7, and both
// densities may be 0.
#define CWSLICER_FIELDS_infill(F, I, B, E) \
  I(topSolidCnt, 3, 0, 30) \
  I(bottomSolidCnt, 3, 0, 30) \
  F(density, 0.15, 0, 1) \
  F(solidDensity, 1, 0, 1) \
  E(shape, g_infillShapes, 2) \
  F(overlapRatio, 0.15, -0.7, 0.7) \
  I(startAngle, 45, 0, 180) \
  I(crossAngle, 90, 0, 180) \
  I(topMaxSpeed, 70, 10, 200) \
  F(solidSpeedRatio, 0.7, 0.1, 1) \
  F(sparseSpeedRatio, 1, 0.1, 1) \
  I(solidCombineCnt, 1, 1, 4) \
  I(sparseCombineCnt, 2, 1, 4) \
  F(minCombineLayerArea, 150, 0, 10000) \
  I(insideSolidInterval, 0, 0, 9999) \
  I(insideSolidCnt, 1, 1, 30) \
  F(maxThinwallRatio, 1.71, 1, 2) \
  F(thinwallRatioStep, 0.5, 0.1, 1) \
  I(thinwallStepCnt, 3, 1, 10) \
  F(sparseExtrusionRatio, 1.09, 0.5, 5) \
  F(firstExtrusionRatio, 1.09, 0.5, 2) \
  F(decSpeedAreaThreshold, 30, 0, 500)

// On by default, so a record that nobody has touched has bridge.enable set.
#define CWSLICER_FIELDS_bridge(F, I, B, E) \
  B(enable, true) \
  F(minArea, 15, 5, 500) \
  F(speedRatio, 0.8, 0.5, 1) \
  I(angleResolution, 15, 5, 30)

// shape 1 is hexagon here, because g_holeInfillShapes has no line entry before triangle; a shape
// number must not be copied from infill to this section.
#define CWSLICER_FIELDS_holeInfill(F, I, B, E) \
  B(enable, false) \
  I(bottomLayerCnt, 3, 1, 100) \
  F(density, 0.3, 0, 1) \
  E(shape, g_holeInfillShapes, 1) \
  F(overlapRatio, 0.15, -0.7, 0.7) \
  F(speedRatio, 1, 0.1, 1)

#define CWSLICER_RAFT_HEAD(F, I, B, E) \
  B(enable, false) \
  I(extruderId, 0, 0, 1) \
  F(margin, 5, 3, 10) \
  F(liftHeight, 0.2, 0, 0.4) \
  F(aboveExtrusionRatio, 0.6, 0.1, 1) \
  I(outlineMaxSpeed, 80, 20, 200) \
  F(bottomHeight, 0.4, 0.2, 1) \
  F(bottomWidth, 2, 0.4, 4)
// A piece of its own, as the file has this row before bottomLayerCnt and the record has it after.
#define CWSLICER_RAFT_BOTTOM_DENSITY(F, I, B, E) \
  F(bottomDensity, 0.5, 0.01, 1)
// With a least count of 1 here and for topLayerCnt, a raft within the limits has at least two
// layers.
#define CWSLICER_RAFT_BOTTOM_LAYER_CNT(F, I, B, E) \
  I(bottomLayerCnt, 1, 1, 3)
// The other three counts that raftLayerCount adds up are here: the defaults give 1 + 0 + 1 + 2 = 4
// layers. printHeightRoom then keeps 4 * 0.27 + 0.2 + 0.27 = 1.55 mm for an enabled raft at the
// default layer heights.
#define CWSLICER_RAFT_TAIL(F, I, B, E) \
  I(bottomSpeed, 10, 5, 100) \
  F(bottomAboveHeight, 0.4, 0.2, 1) \
  F(bottomAboveWidth0, 1.5, 0.4, 4) \
  F(bottomAboveWidth1, 1, 0.4, 4) \
  I(bottomAboveLayerCnt, 0, 0, 3) \
  I(bottomAboveSpeed, 15, 5, 100) \
  F(middleHeight, 0.2, 0.1, 0.4) \
  F(middleWidth, 0.4, 0.1, 2) \
  F(middleDensity, 0.3, 0.01, 1) \
  I(middleLayerCnt, 1, 0, 3) \
  I(middleSpeed, 60, 20, 200) \
  F(topHeight, 0.2, 0.1, 0.4) \
  F(topWidth, 0.4, 0.1, 2) \
  F(topDensity, 0.95, 0.01, 1) \
  I(topCrossAngle, 90, 0, 180) \
  I(topLayerCnt, 2, 1, 4) \
  I(topSpeed, 60, 20, 200) \
  I(bottomTempAdjust, 5, 0, 20)
// Joins the pieces in file order. The record takes the pieces directly and not this list, so a new
// raft row belongs inside one of them; added here, it would be missing from the record.
#define CWSLICER_FIELDS_raft(F, I, B, E) \
  CWSLICER_RAFT_HEAD(F, I, B, E) \
  CWSLICER_RAFT_BOTTOM_DENSITY(F, I, B, E) \
  CWSLICER_RAFT_BOTTOM_LAYER_CNT(F, I, B, E) \
  CWSLICER_RAFT_TAIL(F, I, B, E)

// Follows raft in the file, but comes after transTower in the record.
#define CWSLICER_FIELDS_calPad(F, I, B, E) \
  B(enable, false) \
  F(layerHeight, 0.2, 0.05, 0.4) \
  F(margin, 5, 3, 10) \
  F(density, 0.3, 0.1, 1) \
  I(speed, 80, 10, 200)

// maxSquaredSize 0 makes primePadWidestRow fall back to 60 mm. A length of 120 then takes two
// rows, and printRoom adds 5 + 1.6 + 1 + 1 = 8.6 mm to what is laid round the model. CWCaller may
// pass a shorter length for single models on the command line, without changing this setting.
#define CWSLICER_FIELDS_preExtrude(F, I, B, E) \
  B(enable, true) \
  F(margin, 5, 3, 10) \
  F(length, 120, 25, 1000) \
  F(maxSquaredSize, 60, 0, 500) \
  F(layerHeight, 0.2, 0.1, 0.4) \
  F(pathWidth, 1.6, 0.4, 2) \
  I(speed, 20, 10, 50)

// The same four settings repeat for the suffixes T0, T1, E0 and E1. The E rows have wider limits:
// lengths up to 150 instead of 50, and overExtrude to 150 either way instead of 10.
#define CWSLICER_FIELDS_retract(F, I, B, E) \
  F(lengthT0, 1.3, 0, 50) \
  I(retractSpeedT0, 30, 5, 200) \
  I(extrudeSpeedT0, 30, 5, 200) \
  F(overExtrudeT0, 0, -10, 10) \
  F(lengthT1, 1.3, 0, 50) \
  I(retractSpeedT1, 30, 5, 200) \
  I(extrudeSpeedT1, 30, 5, 200) \
  F(overExtrudeT1, 0, -10, 10) \
  F(lengthE0, 1.3, 0, 150) \
  I(retractSpeedE0, 30, 5, 200) \
  I(extrudeSpeedE0, 30, 5, 200) \
  F(overExtrudeE0, 0, -150, 150) \
  F(lengthE1, 1.3, 0, 150) \
  I(retractSpeedE1, 30, 5, 200) \
  I(extrudeSpeedE1, 30, 5, 200) \
  F(overExtrudeE1, 0, -150, 150) \
  F(insideEnableDistRatio, 1, 0, 100) \
  F(outsideEnableDistRatio, 0, 0, 100) \
  B(interiorEnable, true) \
  B(changeExtruderEnable, true) \
  B(useCmdG2, false)

// Within the limits count is at least 1, so enable is what turns the wall off. The defaults place
// it between 2.5 - 0.4 = 2.1 and 2.5 + 3 * 0.4 = 3.7 mm from the hull.
#define CWSLICER_FIELDS_wall(F, I, B, E) \
  B(enable, false) \
  I(count, 2, 1, 5) \
  F(distance, 2.5, 1, 15) \
  I(speed, 60, 10, 200) \
  F(extrusionRatio, 1.09, 0.5, 2) \
  B(excludeInterior, false)

// brimReach adds spaceToModel and margin, 0 + 5 = 5 mm by default, and gives 0 while the raft is
// enabled, whatever is set here. layerCnt has no part in that reach.
#define CWSLICER_FIELDS_brim(F, I, B, E) \
  B(enable, false) \
  I(extruderId, 0, 0, 1) \
  F(margin, 5, 1, 10) \
  F(spaceToModel, 0, 0, 1) \
  I(layerCnt, 1, 1, 5) \
  I(speed, 60, 10, 200) \
  B(excludeInterior, false)

// Positions may be negative, so zero need not be the lowest coordinate.
#define CWSLICER_FIELDS_primeTower(F, I, B, E) \
  B(enable, false) \
  F(posX, 50, -1000, 1000) \
  F(posY, 50, -1000, 1000) \
  F(outerSize, 20, 10, 100) \
  F(innerSize, 16, 0, 100) \
  I(speed, 60, 10, 200)

// posX and posY have the same defaults as primeTower, so moving one tower's default leaves the
// other at 50, 50.
#define CWSLICER_FIELDS_transTower(F, I, B, E) \
  B(enable, false) \
  F(posX, 50, -1000, 1000) \
  F(posY, 50, -1000, 1000) \
  F(sizeX, 30, 10, 1000) \
  F(sizeY, 30, 10, 1000) \
  F(minDensity, 0.05, 0.01, 1) \
  F(maxDensity, 0.95, 0.5, 1) \
  F(firstMinDensity, 0.25, 0.05, 1) \
  F(colorVolume, 15, 1, 1000) \
  I(speed, 60, 10, 200)

// This section has no enable row. The least pathDensity, 0.02, is also the floor that
// supportLineSpacing applies before it divides. The defaults give a spacing of 0.4 / 0.2 - 0.4 =
// 1.6 mm, and that feeds the reach of both raft and supports.
#define CWSLICER_FIELDS_lineSupport(F, I, B, E) \
  F(speedRatio, 1, 0.1, 1) \
  F(deltaXY, 0.35, 0, 1) \
  F(deltaZ, 0.2, 0, 0.5) \
  F(deltaRaft, 0.15, 0, 0.4) \
  F(areaUnionMaxDist, 4, 1, 10) \
  F(pathDensity, 0.2, 0.02, 0.5) \
  I(pathAngle, 45, 0, 180) \
  F(extrusionRatio, 0.6, 0.25, 1.5) \
  B(outlinePath, false) \
  E(pathShape, g_lineSupportShapes, 0) \
  I(topSolidCnt, 0, 0, 10) \
  B(separateInterface, false) \
  I(topIntfcCnt, 3, 1, 10) \
  I(bottomIntfcCnt, 3, 1, 10)

// No enable row here either; CWCaller names line or tree support in the type of each support
// model.
#define CWSLICER_FIELDS_treeSupport(F, I, B, E) \
  I(maxSpeed, 60, 10, 100) \
  F(speedRatio, 0.6, 0.1, 1) \
  F(deltaXY, 0.2, 0.05, 0.5) \
  I(shellCnt, 3, 1, 4) \
  B(liftTravel, true) \
  B(separateInterface, false) \
  I(topIntfcCnt, 3, 1, 10) \
  I(bottomIntfcCnt, 3, 1, 10)

// Has its own enable row, unlike the two support sections before it. supportBaseReach takes its
// spacing from lineSupport.pathDensity, so a change of density here does not alter that reach.
#define CWSLICER_FIELDS_fullSupport(F, I, B, E) \
  B(enable, false) \
  I(extruderId, 0, 0, 1) \
  F(speedRatio, 1, 0.1, 1) \
  F(overhangAngle, 45, 15, 75) \
  F(deltaXY, 0.1, 0, 0.5) \
  F(margin, 1, 0, 5) \
  F(stackAngle, 30, 15, 45) \
  F(maxStackArea, 150, 50, 500) \
  F(density, 0.15, 0.1, 0.5) \
  I(pathAngle, 45, 0, 180) \
  I(topSolidCnt, 3, 1, 6) \
  B(separateInterface, false) \
  I(topIntfcCnt, 3, 1, 10) \
  I(bottomIntfcCnt, 3, 1, 10)

#define CWSLICER_FIELDS_vibrate(F, I, B, E) \
  B(enable, false) \
  I(maxSpeed, 25, 5, 500) \
  F(maxTurnDist, 5, 1, 50) \
  F(maxTurnDelta, 0.1, 0.05, 0.5)

// The default of secondLayerMax is already its upper limit, so it can only be lowered.
#define CWSLICER_FIELDS_speed(F, I, B, E) \
  I(bottomLayerMax, 30, 5, 200) \
  I(firstLayerMax, 20, 5, 200) \
  I(firstLayerMaxTravel, 70, 5, 200) \
  I(secondLayerMax, 200, 5, 200) \
  B(accelerateStart, true) \
  I(accelerateThreshold, 30, 10, 100) \
  F(startSpeedRatio, 0.8, 0.5, 1) \
  I(accelerateDist, 50, 10, 200) \
  B(decelerateInfillEnd, false) \
  F(infillEndSpeedRatio, 1.1, 0.5, 2) \
  F(infillEndLen, 50, 5, 500) \
  B(decelerateZExtruder, false) \
  F(zExtruderIntfcSpeedRatio, 0.5, 0.1, 1)

// state 2 is raftBasePrinted and extraState 0 is alwaysOn. The extra fan's table holds just 0 and
// 1, so a state number such as 2 has no word there and its lookup would throw.
#define CWSLICER_FIELDS_fan(F, I, B, E) \
  E(state, g_fanStats, 2) \
  F(turnOnHeight, 0, 0, 300) \
  E(extraState, g_extraFanStats, 0)

#define CWSLICER_FIELDS_chamber(F, I, B, E) \
  B(enable, false) \
  I(fanSpeed, 60, 0, 100) \
  I(temp, 40, 0, 150)

#define CWSLICER_FIELDS_multiSetExtruder(F, I, B, E) \
  B(enable, false) \
  F(extraExtrude, 0, -100, 100) \
  I(extrudeExtrudeSpeed, 10, 5, 200)

// temp has the default and limits of the top-level platTemp, so enabling this section alone names
// the same temperature.
#define CWSLICER_FIELDS_resetPlatTemp(F, I, B, E) \
  B(enable, false) \
  F(z, 0, 0, 300) \
  I(temp, 50, 0, 150)

// On by default. decelerateDiffRatio starts at its upper limit.
#define CWSLICER_FIELDS_delay(F, I, B, E) \
  B(enable, true) \
  I(decelerateMM2, 50, 25, 500) \
  F(decelerateRate, 1, 0.1, 5) \
  F(decelerateDiffRatio, 1000, 1, 1000) \
  I(delayMM2, 25, 0, 300) \
  I(maxDelayMsec, 3000, 1000, 6000)

// travelLift 1 is alwaysOff. liftHeight is separate from raft.liftHeight, the one that
// printHeightRoom reads.
#define CWSLICER_FIELDS_travel(F, I, B, E) \
  B(avoidCrossOutline, true) \
  B(minCrossOutlineSpan, false) \
  B(traveInsideThinwall, false) \
  E(travelLift, g_travelLiftModes, 1) \
  F(liftHeight, 1, 0.1, 10) \
  F(minLiftDist, 10, 0, 1000) \
  B(spiralizeLift, false) \
  B(useCmdG0, false)

// vaseMode and spiralizeMode are independent flags; the record lets both be set.
#define CWSLICER_FIELDS_spiralize(F, I, B, E) \
  B(vaseMode, false) \
  B(spiralizeMode, false) \
  I(spiralizeStartLayer, 0, 0, 10000) \
  F(extraRetractLen, 0, 0, 50) \
  F(extraExtrudeLen, 0, 0, 50) \
  I(extraRetractSpeed, 30, 5, 200) \
  I(extraExtrudeSpeed, 30, 5, 200)

// In the file this comes straight after spiralize, but in the record the two waste sections stand
// between them.
#define CWSLICER_FIELDS_preSetExtruder(F, I, B, E) \
  B(enable, false) \
  F(preLength, 100, 1, 1000)

#define CWSLICER_FIELDS_extrusionOfs(F, I, B, E) \
  B(enable, false) \
  F(ofsLen, 100, 10, 1000) \
  F(maxOfsRatio, 1.5, 1.1, 2) \
  I(stepCnt, 10, 1, 100)

#define CWSLICER_FIELDS_wasteExtrude(F, I, B, E) \
  B(enable, false) \
  F(length, 10, 1, 1000) \
  I(speed, 50, 10, 300) \
  F(distModel, 10, 1, 100) \
  F(minDistZ, 10, 1, 100) \
  F(minDistXy, 5, 1, 25)

#define CWSLICER_FIELDS_wasteWall(F, I, B, E) \
  B(enable, false) \
  F(length, 10, 1, 1000) \
  I(speed, 100, 10, 300) \
  F(posX, 0, -1000, 1000) \
  F(posY, -200, -1000, 1000) \
  F(sizeX, 500, 0.1, 1000) \
  F(sizeY, 1.6, 0.1, 1000) \
  I(maxShellCnt, 1, 1, 100)

// mirror is true from the start, while the section itself is off.
#define CWSLICER_FIELDS_dittoPrint(F, I, B, E) \
  B(enable, false) \
  B(mirror, true) \
  F(extruderGap, 34, 0, 100)

// On by default, unlike acceleration, with limits of its own for each row.
#define CWSLICER_FIELDS_voltage(F, I, B, E) \
  B(enable, true) \
  I(voltageX, 100, 80, 127) \
  I(voltageY, 100, 80, 127) \
  I(voltageZ, 40, 20, 100) \
  I(voltageA, 100, 60, 120) \
  I(voltageB, 100, 60, 120)

// Last in both the file and the record.
#define CWSLICER_FIELDS_acceleration(F, I, B, E) \
  B(enable, false) \
  I(accX, 2000, 10, 10000) \
  I(accY, 2000, 10, 10000) \
  I(accZ, 200, 10, 10000) \
  I(accA, 4000, 10, 10000) \
  I(accB, 4000, 10, 10000)
// Sections in the order of the configuration file.
#define CWSLICER_FILE_SECTIONS(S) \
  S(coordTransform) S(dimension) S(shell) S(liningShell) S(infill) S(bridge) S(holeInfill) \
  S(raft) S(calPad) S(preExtrude) S(retract) S(wall) S(brim) S(primeTower) S(transTower) \
  S(lineSupport) S(treeSupport) S(fullSupport) S(vibrate) S(speed) S(fan) S(chamber) \
  S(multiSetExtruder) S(resetPlatTemp) S(delay) S(travel) S(spiralize) S(preSetExtruder) \
  S(extrusionOfs) S(wasteExtrude) S(wasteWall) S(dittoPrint) S(voltage) S(acceleration)

// Groups in the order they stand in the record, which is older than the file order and is
// kept so the record's layout stays what it always was. raft is passed to R because its
// members, unlike every other group's, are not in file order (see slicer_config_t.h).
#define CWSLICER_RECORD_SECTIONS(G, R) \
  G(coordTransform) G(dimension) G(shell) G(liningShell) G(infill) G(bridge) G(holeInfill) \
  R(raft) G(wall) G(brim) G(primeTower) G(transTower) G(calPad) G(preExtrude) G(retract) \
  G(lineSupport) G(treeSupport) G(fullSupport) G(vibrate) G(speed) G(fan) G(chamber) \
  G(multiSetExtruder) G(resetPlatTemp) G(delay) G(travel) G(spiralize) G(wasteExtrude) \
  G(wasteWall) G(preSetExtruder) G(extrusionOfs) G(dittoPrint) G(voltage) G(acceleration)

#endif

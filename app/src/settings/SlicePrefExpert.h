/*
 * Holds the settings of an expert slicing job as plain public members, whose initialisers are the
 * defaults. Around them sits the conversion to and from a single line of text, driven by the table
 * that fields() returns. A member takes part in that text only if it is listed in the table, so a
 * new setting needs its declaration here, an entry there at the matching place and a new
 * textFieldCnt. The static pair helpers serve the table's codecs but can also be called on their
 * own.
 */
#pragma once

#include "settings/PrefField.h"
#include "settings/SliceEnums.h"
#include "settings/SolubleSupportPref.h"

#include <QString>
#include <QVector>

#include <array>
#include <map>

// The complete parameter set of expert slicing. Its text form lists all fields but the
// soluble-support map, in declaration order, separated by single blanks.
class SlicePrefExpert
{
public:
    using Float2 = std::array<float, 2>;
    using Float2Vec = QVector<Float2>;

    // A new record is usable at once: the members take the values written beside them, and the
    // lists and the map start empty.
    SlicePrefExpert() = default;

    // Empty lists give empty tokens, so the result can contain two blanks in a row. Code that
    // stores or passes it on must not collapse or trim blanks, or fromString will refuse it.
    QString toString() const;
    // Every field, one line each, for people to read.
    QString toReadableString() const;
    // Returns false when the number of tokens is wrong, with the record unchanged, or when a token
    // cannot be read, with the members before it already overwritten. A caller that must keep its
    // old settings on failure should read into a separate record and assign that on success.
    bool fromString(const QString& text);

    // Throws when a non-empty part is not exactly two comma-separated fields. Only fromString
    // catches this, so direct callers need their own handler.
    static void strToFloat2Vec(const QString& text, Float2Vec& list);
    // Needs exactly one comma in the text and throws otherwise, also on an empty text; the first
    // number may already be stored when the second fails.
    static void strToFloat2(const QString& text, Float2& pair);
    // Writes "a,b;c,d;" for two pairs, the form strToFloat2Vec reads back.
    static QString float2VecToStr(const Float2Vec& list);
    static QString float2ToStr(const Float2& pair);

    // Every field of the text form, in text order; the names are also profile file keys.
    static const QVector<PrefField<SlicePrefExpert>>& fields();
    // Must equal the number of entries in fields(): two material ids plus 133 other members.
    // fromString compares against the table's own size, so a wrong value here does not show up
    // there.
    static constexpr int textFieldCnt = 135;
    // Material ids the text form accepts; -1 means none.
    static constexpr int minMaterialId = -1;
    // Has to stay in step with the material catalogue: if it is too high, the text form lets in
    // ids that the dialogs would index past, and if it is too low, it shuts out valid ones.
    static constexpr int maxMaterialId = 11;

    // General: materials and layer height
    int materialId = -1;
    // None lies inside the accepted range, so a record whose materials were never chosen can still
    // be written and read back.
    int supportMaterialId = -1;
    bool varLHeightEnable = false;
    float layerHeight = 0.18f;
    float firstHeight = 0.27f;
    // Empty by default, so even an untouched record writes an empty token here.
    Float2Vec varZHeights;
    // General: speed
    float baseSpeed = 60.0f;
    float travelSpeed = 80.0f;
    float minSpeed = 5.0f;
    float firstMaxSpeed = 20.0f;
    float firstMaxTravelSpeed = 70.0f;
    // General: temperature
    float rightTemp = 220.0f;
    float leftTemp = 220.0f;
    float modelTemp = 220.0f;
    float supportTemp = 220.0f;
    // A fresh SolubleSupportPref holds 0 for this and for the other temperatures, so a block must
    // be filled in before it is applied over these defaults.
    float platTemp = 50.0f;
    // General: retraction
    float retractLen0 = 1.3f;
    float retractSpeed0 = 30.0f;
    float retractLen1 = 1.3f;
    float retractSpeed1 = 30.0f;
    float retractLenModel = 1.3f;
    float retractSpeedModel = 30.0f;
    float retractLenSupport = 1.3f;
    float retractSpeedSupport = 30.0f;
    bool reduceRetraction = false;
    // Perimeter
    float perimeterShellCnt = 2.0f;
    float perimeterMaxOverlap = 30.0f;
    float perimeterOuterSpeed = 50.0f;
    float perimeterOuterMaxSpeed = 40.0f;
    float perimeterVisibleInnerSpeed = 70.0f;
    float perimeterInvisibleInnerSpeed = 100.0f;
    SStartMode perimeterStartMode = SStartClosest;
    float perimeterStartClosestX0 = -10000.0f;
    float perimeterStartClosestY0 = -100.0f;
    float perimeterStartClosestX1 = -10000.0f;
    float perimeterStartClosestY1 = -100.0f;
    bool perimeterAlterableStart = true;
    // Infill
    float infillTopSolidCnt = 3.0f;
    // Counts are floats in this record, like speeds and lengths, so the type does not rule out a
    // fraction; code that needs a whole number has to convert.
    float infillBottomSolidCnt = 3.0f;
    float infillDensity = 15.0f;
    SPattern infillPattern = SPatternHexagon;
    float infillStartAngle = 45.0f;
    float infillCrossAngle = 90.0f;
    float infillOverlap = 15.0f;
    bool infillVaseMode = false;
    float infillSolidSpeed = 70.0f;
    float infillSparseSpeed = 100.0f;
    float infillSolidCombineCnt = 1.0f;
    float infillSparseCombineCnt = 2.0f;
    float infillMinCombineLayerArea = 500.0f;
    float infillInsideSolidInterval = 0.0f;
    float infillInsideSolidCnt = 1.0f;
    // Supports
    bool supportEnable = true;
    SSupport supportExtruder = SSupportAuto;
    bool supportSeparateIntfc = false;
    float supportTopIntfcCnt = 3.0f;
    float supportBottomIntfcCnt = 3.0f;
    float supportTreeSpeed = 60.0f;
    float supportTreeSpaceXy = 0.2f;
    float supportTreeShellCnt = 3.0f;
    bool supportTreeLiftTravel = true;
    float supportLineSpeed = 100.0f;
    float supportLineSpaceXy = 0.35f;
    float supportLineSpaceZ = 0.2f;
    float supportLineSpaceRaft = 0.15f;
    // SolubleSupportPref keeps this setting as an int, and C++ does not convert an int to an enum
    // implicitly, so copying it here takes a cast.
    SLineSupportShape supportLinePathShape = SLineSupportPolyline;
    float supportLinePathDensity = 20.0f;
    float supportLinePathSpace = 2.0f;
    float supportLinePathAngle = 45.0f;
    float supportLineThickness = 65.0f;
    float supportLineTopSolidCnt = 0.0f;
    bool supportLineOutline = false;
    // Raft
    bool raftEnable = false;
    SExtruder raftExtruder = SExtruderAuto;
    float raftMargin = 5.0f;
    // SolubleSupportPref has no distance for this, just the flag raftAboveLiftOn, so it cannot be
    // copied across by name like its neighbours.
    float raftAboveLift = 0.2f;
    float raftAboveMaxSpeed = 30.0f;
    float raftBottomHeight = 0.4f;
    float raftBottomPathWidth = 2.0f;
    float raftBottomDensity = 50.0f;
    float raftBottomSpeed = 10.0f;
    float raftMiddleHeight = 0.2f;
    float raftMiddleCnt = 1.0f;
    float raftMiddleSpeed = 60.0f;
    float raftTopHeight = 0.2f;
    float raftTopCrossAngle = 90.0f;
    float raftTopCnt = 2.0f;
    float raftTopSpeed = 60.0f;
    // Additions: pre-extrusion, wall, brim, wiping tower
    bool preExtrudeEnable = true;
    float preExtrudeMargin = 5.0f;
    float preExtrudeLen = 120.0f;
    float preExtrudeSpeed = 20.0f;
    bool wallEnable = false;
    float wallShellCnt = 2.0f;
    float wallMargin = 2.5f;
    float wallSpeed = 60.0f;
    bool wallExcludeInterior = false;
    bool brimEnable = false;
    SExtruder brimExtruder = SExtruderAuto;
    float brimMargin = 5.0f;
    float brimLayerCnt = 1.0f;
    float brimSpeed = 60.0f;
    bool brimExcludeInterior = false;
    float primeTowerSpeed = 60.0f;
    // Cooling and temperature changes
    float deceAreaThreshold = 50.0f;
    float delayAreaThreshold = 0.0f;
    float delayMaxTime = 1.5f;
    float chamberTemp = 40.0f;
    float chamberFanSpeed = 60.0f;
    SFan fanMode = SFanOnRaftBottom;
    // Also an int in SolubleSupportPref, so it needs the same cast as supportLinePathShape.
    SExtraFan extFanMode = SExtraFanAlwaysOn;
    float fanHeight = 0.0f;
    Float2Vec heightTempsR;
    Float2Vec heightTempsL;
    // A single pair, not a list, so it has no empty state: its token always carries two numbers,
    // and an empty token makes fromString fail.
    Float2 heightTempPlat = {-1.0f, -1.0f};
    // Advanced
    float voltageX = 100.0f;
    float voltageY = 100.0f;
    float voltageZ = 40.0f;
    float voltageA = 100.0f;
    float voltageB = 100.0f;
    float voltageModel = 100.0f;
    float voltageSupport = 100.0f;
    bool bridgeEnable = true;
    float bridgeAreaThreshold = 15.0f;
    float bridgeSpeed = 80.0f;
    float extrusionRatio = 109.0f;
    float firstExtrusionRatio = 109.0f;
    float pathWidth = 0.4f;
    float pathPrecision = 0.1f;
    // Other
    bool offsetEnable = false;
    float offsetOuter = 0.0f;
    float offsetInner = 0.1f;
    float offsetZ = 0.0f;
    // Single heights, not pairs, so the pair codecs do not apply to this list.
    QVector<float> pauseHeights;
    // Last token of the text form. A setting added behind it would be number 136, and texts
    // written before that would no longer be accepted.
    bool sequentialPrinting = false;

    // Not part of the text form: soluble-support blocks keyed by support material id.
    std::map<int, SolubleSupportPref> solubleSupportPrefs;
};

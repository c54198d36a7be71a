#pragma once

#include "settings/PrefField.h"
#include "settings/SliceEnums.h"

#include <QString>
#include <QVector>

// Slicing preferences of the standard mode. The first 16 fields are the ones the user
// edits and the only ones in the text form; the rest always come from the built-in
// preset (setInvisiblePref) so that stored texts never pin them.
class SlicePref
{
public:
    SlicePref() = default;

    QString toString() const;
    // Every field, one line each, for people to read.
    QString toReadableString() const;
    bool fromString(const QString& text);
    void setInvisiblePref(const SlicePref& src);

    // Every field in declaration order; the first visibleFieldCnt make up the text form.
    static const QVector<PrefField<SlicePref>>& fields();
    static constexpr int visibleFieldCnt = 16;

    // Visible fields.
    float layerHeight = 0.18f;
    float firstHeight = 0.27f;
    int perimeterShellCnt = 2;
    int infillTopSolidCnt = 3;
    int infillBottomSolidCnt = 3;
    int infillDensity = 15;
    SPattern infillPattern = SPatternHexagon;
    int infillCombineCnt = 2;
    int baseSpeed = 60;
    int travelSpeed = 80;
    int rightTemp = 220;
    int leftTemp = 220;
    int platTemp = 50;
    SFan fanMode = SFanOnRaftBottom;
    float fanHeight = 0.0f;
    QVector<float> pauseHeights;

    // Invisible fields.
    float firstMaxSpeed = 20.0f;
    float firstMaxTravelSpeed = 70.0f;
    float retractLen0 = 1.3f;
    float retractLen1 = 1.3f;
    float retractSpeed0 = 30.0f;
    float retractSpeed1 = 30.0f;
    bool reduceRetraction = false;
    float perimeterOuterSpeed = 50.0f;
    float perimeterOuterMaxSpeed = 40.0f;
    float perimeterVisibleInnerSpeed = 70.0f;
    float perimeterInvisibleInnerSpeed = 100.0f;
    float supportLineSpeed = 100.0f;
    float supportLineSpaceXy = 0.35f;
    float supportLineSpaceZ = 0.2f;
    float supportLineSpaceRaft = 0.15f;
    float supportLinePathDensity = 20.0f;
    SLineSupportShape supportLinePathShape = SLineSupportPolyline;
    float supportLinePathSpace = 2.0f;
    float supportLineThickness = 55.0f;
    float supportLineTopSolidCnt = 0.0f;
    bool supportLineOutline = false;
    bool raftEnable = false;
    float raftAboveLift = 0.2f;
    float raftBottomSpeed = 10.0f;
    float delayAreaThreshold = 0.0f;
    float delayMaxTime = 1.5f;
    SExtraFan extFanMode = SExtraFanAlwaysOn;
    float pathWidth = 0.4f;
    float extrusionRatio = 109.0f;
    float firstExtrusionRatio = 109.0f;
    bool offsetEnable = false;
    float offsetOuter = 0.0f;
    float offsetInner = 0.1f;
};

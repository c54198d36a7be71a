#pragma once

#include "settings/SliceEnums.h"

// Settings the expert editor applies in one step when a soluble support material is
// chosen; each field feeds the expert record field of the same name.
struct SolubleSupportPref
{
    float rightTemp = 0.0f;
    float leftTemp = 0.0f;
    float voltageLeft = 0.0f;
    float baseSpeed = 0.0f;
    float firstMaxSpeed = 0.0f;
    float firstMaxTravelSpeed = 0.0f;
    float platTemp = 0.0f;
    float retractLen0 = 0.0f;
    float retractSpeed0 = 0.0f;
    float retractLen1 = 0.0f;
    float retractSpeed1 = 0.0f;
    float supportLineSpeed = 0.0f;
    float supportLineSpaceXy = 0.0f;
    float supportLineSpaceZ = 0.0f;
    float supportLineSpaceRaft = 0.0f;
    int supportLinePathShape = SLineSupportPolyline;
    float supportLinePathDensity = 0.0f;
    float supportLinePathSpace = 0.0f;
    float supportLineThickness = 0.0f;
    float supportLineTopSolidCnt = 0.0f;
    bool supportLineOutline = false;
    bool raftEnable = false;
    bool raftAboveLiftOn = false;
    float raftBottomSpeed = 0.0f;
    bool wallEnable = false;
    int extFanMode = SExtraFanAlwaysOn;
};

#pragma once

#include "SupportParam.h"

#include <vector>

// Options of automatic and manual supports; the factory defaults live in the catalogue.
struct CfgSupport
{
    int type = 0; // 0 tree supports, any other value line supports
    double overhagThresh = 0.0; // degrees
    double treePostSize = 0.0;  // mm
    double treeBaseSize = 0.0;  // mm
    double treeBaseHeight = 0.0; // mm
    double linePillarSize = 0.0; // mm
    bool touchPlatOnly = false;
};

// The support generator's settings for these options, on top of its defaults. The support
// task and the 3D view both build their settings here, so both round alike.
support::SupportParam toSupportParam(const CfgSupport& cfg);

// The range the support options dialog offers for one option. The generator trusts what it
// gets, so values read from the settings file are brought into these ranges too.
struct SupportRange
{
    double CfgSupport::*field;
    double lo;
    double hi;
};
const std::vector<SupportRange>& supportRanges();
// The range of one option of the table; throws std::out_of_range for a field it lacks.
const SupportRange& supportRange(double CfgSupport::*field);

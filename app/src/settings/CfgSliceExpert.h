#pragma once

#include "settings/SliceEnums.h"

#include <QString>

#include <map>

// The expert slicing dialog's choice for one machine. An entry the dialog inserts for an
// unknown machine starts with an empty name and level 0.
struct CfgSliceExpertMachine
{
    QString prefName; // built-in preset or user profile, compared exactly
    SSln prefSln = SSlnLow;
};

// Group "sliceExpert": the expert slicing dialog's last choices.
struct CfgSliceExpert
{
    bool previewAfterSlice = true;
    bool printAfterSlice = false;
    std::map<int, CfgSliceExpertMachine> machines; // by machine id
};

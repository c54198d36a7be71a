#pragma once

#include "settings/SliceEnums.h"

#include <map>

// The basic slicing dialog's choices for one machine; stored under "<field>_<machine id>".
struct CfgSliceMachine
{
    int materialR = 0;
    int materialL = 0;
    int support = 0; // SSupport
    int raft = 0;    // SRaft
    SSln solution = SSlnLow;
    bool brim = false;
    bool wall = false;
};

// Group "slice": the basic slicing dialog's last choices.
struct CfgSlice
{
    bool previewAfterSlice = true;
    bool printAfterSlice = false;
    std::map<int, CfgSliceMachine> machines; // by machine id
};

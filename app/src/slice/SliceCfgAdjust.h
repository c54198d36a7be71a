#pragma once

#include "front/SliceProfile.h"

// Fixed corrections of a filled profile for the loaded materials and the machine model;
// the last step of filling a profile from the basic settings. Material ids are the
// catalogue's, -1 for an extruder without material.
class SliceCfgAdjust
{
public:
    void adjustProfile(engine::SliceProfile& profile, int materialRight, int materialLeft);
    void adjustProfileByMaterial(engine::SliceProfile& profile, int materialRight, int materialLeft);
    void adjustProfileByMachine(engine::SliceProfile& profile, int materialRight, int materialLeft);
    void adjustProfileOskaru3(engine::SliceProfile& profile);
    void adjustProfileMirelle3(engine::SliceProfile& profile);
};

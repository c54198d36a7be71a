#pragma once

// Enumerations shared by the slicing preference records, the stored dialog choices and
// the profile files. Values are stored as plain integers, so they must never be renumbered.

enum SPattern : int { SPatternLine = 0, SPatternHexagon = 1, SPatternTriangle = 2, SPattern3D = 3 };

enum SFan : int {
    SFanAlwaysOn = 0,
    SFanAlwaysOff = 1,
    SFanOnRaftBottom = 2,
    SFanOnHeight = 3,
    SFanOnRaftTop = 4
};

enum SExtraFan : int { SExtraFanAlwaysOn = 0, SExtraFanAlwaysOff = 1 };

enum SLineSupportShape : int { SLineSupportPolyline = 0, SLineSupportGrid = 1 };

enum SExtruder : int { SExtruderRight = 0, SExtruderLeft = 1, SExtruderAuto = 2 };

enum SSupport : int { SSupportAuto = 0, SSupportNone = 1, SSupportRight = 2, SSupportLeft = 3 };

enum SRaft : int { SRaftAuto = 0, SRaftNone = 1, SRaftRight = 2, SRaftLeft = 3 };

enum SStartMode : int { SStartRandom = 0, SStartClosest = 1, SStartInnerRecess = 2 };

// Quality level; also the index into a preset vector.
enum SSln : int { SSlnLow = 0, SSlnStandard = 1, SSlnHigh = 2, SSlnHyper = 3 };

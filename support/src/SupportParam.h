#pragma once

#include "SupportType.h"

#include <cstdint>

namespace support
{

// Settings of one generation run, copied by value; lengths in millimetres, heights of
// tips and feet in layers. Holds whatever it is given: nothing here checks the values.
struct SupportParam
{
    SupportType type = Tree;
    float overhangAngle = 45.0f;
    float stationSpace = 3.6f;
    float layerHeight = 0.2f;
    bool tipInset = true;
    bool touchPlatformOnly = true;
    bool linkPillars = false;
    bool hasBallDiameter = false;
    bool skipLayerOpening = false;
    float baseZOffset = 0.1f;
    float postDiameter = 2.0f;
    float tipDiameter = 0.6f;
    float ballDiameter = 0.8f;
    float baseDiameter = 3.6f;
    std::int32_t segments = 16;
    std::int32_t tipLayers = 3;
    std::int32_t baseLayers = 2;
    float liftHeight = 0.0f;
};

// True when the generator can work with the record: finite values inside the ranges the
// geometry needs (a zero layer height or post diameter would divide by zero, a huge length
// would overflow the integer micrometre grid). Every entry of the generator asks this first.
bool isUsableSupportParam(const SupportParam& param);
// A copy of the record with every value isUsableSupportParam would refuse replaced by its
// default, for showing stored supports whatever their record holds.
SupportParam usableSupportParam(const SupportParam& param);

} // namespace support

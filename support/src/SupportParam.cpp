#include "SupportParam.h"

#include <cmath>
#include <initializer_list>

namespace support
{

namespace
{
constexpr float kMaxLength = 1000.0f;
constexpr float kMinLayerHeight = 0.01f;
constexpr float kMinStationSpace = 0.1f;

bool lengthInRange(float value, float minimum)
{
    return std::isfinite(value) && value >= minimum && value <= kMaxLength;
}
} // namespace

bool isUsableSupportParam(const SupportParam& p)
{
    if (!std::isfinite(p.overhangAngle) || p.overhangAngle < 1.0f || p.overhangAngle > 90.0f)
        return false;
    if (!lengthInRange(p.layerHeight, kMinLayerHeight) || !lengthInRange(p.stationSpace, kMinStationSpace))
        return false;
    if (!lengthInRange(p.postDiameter, 0.0f) || p.postDiameter <= 0.0f)
        return false;
    for (float length : {p.tipDiameter, p.baseDiameter, p.baseZOffset, p.liftHeight})
        if (!std::isfinite(length) || std::fabs(length) > kMaxLength)
            return false;
    if (p.tipDiameter < 0.0f || p.baseDiameter < 0.0f)
        return false;
    if (!std::isfinite(p.ballDiameter) || p.ballDiameter > kMaxLength ||
        (p.hasBallDiameter && p.ballDiameter <= 0.0f))
        return false;
    return p.segments >= 3 && p.tipLayers >= 0 && p.baseLayers >= 0;
}

} // namespace support

#include "SupportParam.h"

#include <cmath>

namespace support
{

namespace
{
constexpr float kMaxLength = 1000.0f;
constexpr float kMinLayerHeight = 0.01f;
constexpr float kMinStationSpace = 0.1f;
// More sides than this only multiplies the triangles of every display part.
constexpr std::int32_t kMaxSegments = 360;
// Taller tips and feet than this exceed any print the layer heights allow.
constexpr std::int32_t kMaxEndLayers = 10000;

bool within(float value, float minimum, float maximum)
{
    return std::isfinite(value) && value >= minimum && value <= maximum;
}

bool within(std::int32_t value, std::int32_t minimum, std::int32_t maximum)
{
    return value >= minimum && value <= maximum;
}

// One checked field: whether the record's value is usable, and how to put the default back.
struct FieldRule
{
    bool (*usable)(const SupportParam&);
    void (*reset)(SupportParam&, const SupportParam& defaults);
};

#define SUPPORT_FIELD(field, test)                                                                                    \
    FieldRule                                                                                                         \
    {                                                                                                                 \
        [](const SupportParam& p) { return test; },                                                                   \
            [](SupportParam& p, const SupportParam& d) { p.field = d.field; }                                         \
    }

// A zero layer height or post diameter would divide by zero, a huge length would overflow
// the integer micrometre grid, and a huge count would allocate without end.
const FieldRule kRules[] = {
    SUPPORT_FIELD(overhangAngle, within(p.overhangAngle, 1.0f, 90.0f)),
    SUPPORT_FIELD(layerHeight, within(p.layerHeight, kMinLayerHeight, kMaxLength)),
    SUPPORT_FIELD(stationSpace, within(p.stationSpace, kMinStationSpace, kMaxLength)),
    SUPPORT_FIELD(postDiameter, within(p.postDiameter, 0.0f, kMaxLength) && p.postDiameter > 0.0f),
    SUPPORT_FIELD(tipDiameter, within(p.tipDiameter, 0.0f, kMaxLength)),
    SUPPORT_FIELD(baseDiameter, within(p.baseDiameter, 0.0f, kMaxLength)),
    SUPPORT_FIELD(baseZOffset, within(p.baseZOffset, -kMaxLength, kMaxLength)),
    SUPPORT_FIELD(liftHeight, within(p.liftHeight, -kMaxLength, kMaxLength)),
    SUPPORT_FIELD(ballDiameter, std::isfinite(p.ballDiameter) && p.ballDiameter <= kMaxLength &&
                                     (!p.hasBallDiameter || p.ballDiameter > 0.0f)),
    SUPPORT_FIELD(segments, within(p.segments, 3, kMaxSegments)),
    SUPPORT_FIELD(tipLayers, within(p.tipLayers, 0, kMaxEndLayers)),
    SUPPORT_FIELD(baseLayers, within(p.baseLayers, 0, kMaxEndLayers)),
};

#undef SUPPORT_FIELD

} // namespace

bool isUsableSupportParam(const SupportParam& param)
{
    for (const FieldRule& rule : kRules)
        if (!rule.usable(param))
            return false;
    return true;
}

SupportParam usableSupportParam(const SupportParam& param)
{
    const SupportParam defaults;
    SupportParam out = param;
    for (const FieldRule& rule : kRules)
        if (!rule.usable(out))
            rule.reset(out, defaults);
    return out;
}

} // namespace support

#include "SupportGeneratorImpl.h"

#include <algorithm>

namespace support
{

ClipperLib::cInt SupportGeneratorImpl::mmToMicron(float mm)
{
    // The product stays single precision and the half is added in double, so values
    // match the planners that round lengths the same way.
    return static_cast<ClipperLib::cInt>(static_cast<double>(mm * 1000.0f) + 0.5);
}

cwmesh::Vector3 SupportGeneratorImpl::convertPointToVector3(const SupportPoint& p, float layerHeight, float offset)
{
    return {static_cast<float>(p.x) / 1000.0f, static_cast<float>(p.y) / 1000.0f,
            layerToMM(p.layer, layerHeight, offset)};
}

SupportPoint SupportGeneratorImpl::convertVector3ToPoint(const cwmesh::Vector3& v, float layerHeight)
{
    SupportPoint p;
    p.x = mmToMicron(v.x);
    p.y = mmToMicron(v.y);
    p.layer = static_cast<std::int32_t>(v.z / layerHeight);
    return p;
}

float SupportGeneratorImpl::layerToMM(std::int32_t layer, float layerHeight, float offset)
{
    return std::max(0.0f, static_cast<float>(layer) * layerHeight + offset);
}

ClipperLib::IntPoint SupportGeneratorImpl::calcInterpolationPoint(const SupportPoint& a, const SupportPoint& b,
                                                                  std::int32_t layer)
{
    if (layer == a.layer || a.layer == b.layer)
        return {a.x, a.y};
    if (layer == b.layer)
        return {b.x, b.y};
    const float f = static_cast<float>(layer - a.layer) / static_cast<float>(b.layer - a.layer);
    const auto along = [f](ClipperLib::cInt from, ClipperLib::cInt to) {
        return static_cast<ClipperLib::cInt>(static_cast<float>(to - from) * f + static_cast<float>(from));
    };
    return {along(a.x, b.x), along(a.y, b.y)};
}

} // namespace support

#pragma once

#include "SupportPoint.h"
#include "base/Vector3.h"

#include <clipper.hpp>

#include <cstdint>

namespace support
{

// The support generator. For now it carries the conversions between the engine's units
// (micrometres across, layer indices up) and millimetres; every stage uses these and no
// other formulas.
class SupportGeneratorImpl
{
public:
    // Millimetres to micrometres: value x 1000 + 0.5, truncated toward zero.
    static ClipperLib::cInt mmToMicron(float mm);

    // (x / 1000, y / 1000, layerToMM(layer, layerHeight, offset)).
    static cwmesh::Vector3 convertPointToVector3(const SupportPoint& p, float layerHeight, float offset);
    // x and y by mmToMicron, layer = trunc(z / layerHeight).
    static SupportPoint convertVector3ToPoint(const cwmesh::Vector3& v, float layerHeight);
    // max(0, layer x layerHeight + offset): never below the build plate.
    static float layerToMM(std::int32_t layer, float layerHeight, float offset);
    // Position of segment a-b at a layer; exactly a or b at their own layers (and a when
    // both lie on one layer), otherwise interpolated in float and truncated.
    static ClipperLib::IntPoint calcInterpolationPoint(const SupportPoint& a, const SupportPoint& b,
                                                       std::int32_t layer);
};

} // namespace support

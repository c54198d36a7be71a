#pragma once

#include <cstdint>

namespace graph
{

// How a picture is laid over a sphere. Other values are mapped like AMM_STRETCH.
enum AnaglyphMapMode : std::int32_t
{
    // The picture covers the whole sphere, stretched.
    AMM_STRETCH = 0,
    // The picture keeps its aspect ratio; the sphere is stretched along Z instead.
    AMM_ELLIPSOID = 2,
};

// What the image-to-relief dialog asks for, copied by value: fifteen 4-byte fields.
// Lengths in millimetres.
struct AnaglyphParam
{
    // 0 plate, 1 tube, 2 canister, 3 lamp shade, 5 sphere; anything else a seal.
    int type = 0;
    float width = 0.0f;
    float depth = 0.0f;
    float height = 0.0f;
    // Height range of the picture above the base.
    float reliefHeight = 0.0f;
    // Seal only: height range of the picture on top of the block.
    float patternThickness = 0.0f;
    // Thickness under the thinnest pixel.
    float baseThickness = 0.0f;
    // Lamp shade only: its closed end.
    float topThickness = 0.0f;
    // Canister only: its floor.
    float bottomThickness = 0.0f;
    // Smallest spacing of the sample grid.
    float pixelSize = 0.2f;
    float topDiameter = 0.0f;
    float bottomDiameter = 0.0f;
    float radius = 0.0f;
    AnaglyphMapMode mapMode = AMM_STRETCH;
    // true: darker pixels are thicker.
    alignas(4) bool darkBulge = false;
};

static_assert(sizeof(AnaglyphParam) == 15 * 4, "fifteen 4-byte fields");

} // namespace graph

#pragma once

#include <cstdint>
#include <vector>

namespace graph
{

struct svg_point_t
{
    float x = 0.0f;
    float y = 0.0f;
};

// One filled region of a resin layer: its contours one after the other.
struct svg_part_t
{
    std::vector<svg_point_t> points;
    // Per contour, the index one past its last point; the tessellator starts a contour at each.
    std::vector<std::int32_t> contourEnds;
};

struct svg_layer_t
{
    // Exposed area as the file gives it; 0 when absent.
    float area = 0.0f;
    std::vector<svg_part_t> parts;
};

// A resin printer's slice file as read.
struct svg_file_t
{
    float layerHeight = 0.0f;
    // Seconds of exposure of a normal layer.
    float baseTime = 0.0f;
    // First layers exposed with the attach time.
    std::uint32_t attachLayer = 0;
    // Layers over which the exposure falls from the attach time to the base time.
    std::uint32_t buildInLayer = 8;
    float attachTime = 0.0f;
    std::vector<svg_layer_t> layers;
};

} // namespace graph

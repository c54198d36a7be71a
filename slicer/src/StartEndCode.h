#pragma once

#include "config/slicer_config_t.h"

#include <string>
#include <vector>

namespace cwslicer
{

// What the start and end code need to know of the print.
struct PrintFacts
{
    bool headUsed[2] = {false, false};
    float topZ = 0.0f;      // highest printed z
    float sizeZ = 0.0f;     // build height
};

// The temperature a head prints at. Settings made for one head leave the other's at 0; a head
// that prints nonetheless (the models of a print are given to the heads apart from the
// settings) gets the temperature of the other, never none.
int printingTemperature(const slicer_config_t& config, int head);

// Start and end code of the printer family named by startEndFlavor: heating (the dialect
// uses M104/M140 and waits with M116; M109 is reserved for the frame mode), homing, motor
// current, frame mode, and parking per stopPos. One line per entry.
std::vector<std::string> startCode(const slicer_config_t& config, const PrintFacts& facts);
std::vector<std::string> endCode(const slicer_config_t& config, const PrintFacts& facts);

} // namespace cwslicer

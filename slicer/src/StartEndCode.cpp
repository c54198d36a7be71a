/*
 * Builds the lines that go before and after a print's layers, in the order the printer is to run
 * them. Both builders take their moves from the same row of the family table, and they heat or
 * cool only the heads that the print facts mark as used. The start code sets the heaters before
 * homing and waits for them near its end, so that heating and homing overlap.
 */
#include "StartEndCode.h"

#include "BackendSettings.h"

#include <algorithm>

namespace cwslicer
{

namespace
{

// How each printer family homes and where it parks; indexed by startEndFlavor.
struct Flavor
{
    const char* homeXY;
    const char* homeZ;
    const char* parkXY;
};
const Flavor kFlavors[] = {
    {"G162 X Y F2500", "G161 Z F1100", "G162 X Y F2500"}, // quiller
    {"G161 X Y F2500", "G161 Z F1100", "G161 X Y F2500"}, // mirelle3
    {"G162 X Y F2500", "G162 Z F1100", "G162 X Y F2500"}, // tevrolan406
};

const Flavor& flavorOf(const slicer_config_t& config)
{
    // A value outside 0 to 2 takes row 0 instead of reading past the table. The 3 must grow with
    // the table, or a new row is never reached.
    const int index = config.startEndFlavor >= 0 && config.startEndFlavor < 3 ? config.startEndFlavor : 0;
    return kFlavors[index];
}

// F words count per minute, the settings per second: 10 becomes 600.
std::string zFeed(const slicer_config_t& config) { return formatNumber(config.travelZSpeed * 60.0f); }

} // namespace

int printingTemperature(const slicer_config_t& config, int head)
{
    const int temps[2] = {config.rightTemp, config.leftTemp};
    // The head must be 0 or 1, as 1 - head picks the other: right 0 and left 210 give head 0 a
    // temperature of 210.
    return temps[head] > 0 ? temps[head] : temps[1 - head];
}

std::vector<std::string> startCode(const slicer_config_t& config, const PrintFacts& facts)
{
    const Flavor& flavor = flavorOf(config);
    std::vector<std::string> lines = {"G21", "G90", "M82"};
    if (config.voltage.enable)
        lines.push_back("G130 X" + std::to_string(config.voltage.voltageX) + " Y" +
                        std::to_string(config.voltage.voltageY) + " Z" + std::to_string(config.voltage.voltageZ) +
                        " A" + std::to_string(config.voltage.voltageA) + " B" +
                        std::to_string(config.voltage.voltageB));
    if (config.dittoPrint.enable)
        lines.push_back(config.dittoPrint.mirror ? "M109 T1" : "M109 T0");
    if (config.platTemp > 0)
        lines.push_back("M140 S" + std::to_string(config.platTemp) + " T0");
    for (int head = 0; head < 2; ++head)
        if (facts.headUsed[head])
            lines.push_back("M104 S" + std::to_string(printingTemperature(config, head)) + " T" + std::to_string(head));
    // A fan left on by the control panel or an aborted print would run through the layers on
    // which the rule keeps it off: off it goes, unless the rule has it on from the first layer.
    const FanStart fan = fanStart(config);
    if (fan.never || fan.layer > 0 || fan.height > 0.0f)
        lines.push_back("M127");
    lines.push_back(flavor.homeXY);
    lines.push_back(flavor.homeZ);
    lines.push_back("M132 X Y Z A B");
    lines.push_back("G1 Z5 F" + zFeed(config));
    // The wait follows the lift to Z5, so the nozzles finish heating away from the plate.
    lines.push_back("M116");
    lines.push_back("G92 E0");
    return lines;
}

std::vector<std::string> endCode(const slicer_config_t& config, const PrintFacts& facts)
{
    const Flavor& flavor = flavorOf(config);
    std::vector<std::string> lines = {"M127", "M107"};
    for (int head = 0; head < 2; ++head)
        if (facts.headUsed[head])
            lines.push_back("M104 S0 T" + std::to_string(head));
    lines.push_back("M140 S0 T0");
    // Ten above the print, but within the build height: a top of 50 under 150 gives 60, a top of
    // 145 gives 150. The inner maximum keeps a print taller than the build height from pulling the
    // nozzle down into it.
    const float clear = std::min(facts.topZ + 10.0f, std::max(facts.sizeZ, facts.topZ));
    lines.push_back("G1 Z" + formatNumber(clear) + " F" + zFeed(config));
    lines.push_back(config.stopPos == 0 ? "G1 X0 Y0 F" + formatNumber(config.travelSpeed * 60.0f)
                                        : std::string(flavor.parkXY));
    lines.push_back("M18");
    return lines;
}

} // namespace cwslicer

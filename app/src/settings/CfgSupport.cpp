/*
 * Turns the support options into the generator's parameters and holds the table of ranges for the
 * numeric ones. The conversion does not consult the table; it only keeps its conversions to int
 * within what an int can hold.
 */
#include "settings/CfgSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace
{

// Truncation toward zero; values an int cannot hold are held to its range, NaN gives 0.
int truncated(double v)
{
    // std::clamp would pass NaN through, and casting NaN to int is undefined.
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::clamp(v, static_cast<double>(std::numeric_limits<int>::min()),
                                       static_cast<double>(std::numeric_limits<int>::max())));
}

} // namespace

support::SupportParam toSupportParam(const CfgSupport& cfg)
{
    support::SupportParam p;
    p.overhangAngle = static_cast<float>(cfg.overhagThresh);
    p.touchPlatformOnly = cfg.touchPlatOnly;
    if (cfg.type != 0)
    {
        // The early return leaves the base and layer counts at the generator's defaults, as only
        // the tree branch sets them.
        p.type = support::Line;
        p.stationSpace = 0.2f;
        p.postDiameter = static_cast<float>(cfg.linePillarSize);
        return p;
    }
    p.type = support::Tree;
    p.postDiameter = static_cast<float>(cfg.treePostSize);
    p.baseDiameter = static_cast<float>(cfg.treeBaseSize);
    // A 3 mm post gives 4.5, cut to 4 layers; a 1 mm post gives 1 and is raised to 3.
    p.tipLayers = std::max(3, truncated(cfg.treePostSize * 1.5));
    // The support layer height as stored in single precision: a base of 0.5 mm is 2 layers.
    const double layer = static_cast<double>(0.2f);
    // Adding 0.5 before the cut rounds to the nearest layer. 0.2f lies slightly above 0.2, so 0.5
    // / layer stays just under 2.5 and is not rounded up to 3.
    p.baseLayers = truncated(cfg.treeBaseHeight / layer + 0.5);
    return p;
}

const std::vector<SupportRange>& supportRanges()
{
    // Built once at the first call and kept for the run, so references from supportRange() stay
    // valid.
    static const std::vector<SupportRange> ranges = {
        {&CfgSupport::overhagThresh, 20.0, 75.0},  {&CfgSupport::treePostSize, 1.0, 6.0},
        {&CfgSupport::treeBaseSize, 3.0, 10.0},    {&CfgSupport::treeBaseHeight, 0.0, 10.0},
        {&CfgSupport::linePillarSize, 1.0, 8.0},
    };
    return ranges;
}

const SupportRange& supportRange(double CfgSupport::*field)
{
    for (const SupportRange& r : supportRanges()) {
        if (r.field == field)
            return r;
    }
    throw std::out_of_range("support option without a range");
}

#pragma once

// Prime tower options; the factory defaults live in the catalogue.
struct CfgPrimeTower
{
    double size = 0.0;      // outer edge of the square tower, mm
    double thickness = 0.0; // wall thickness, mm

    // What the options dialog offers; the wall's upper end follows the size
    // (ConfigMgr::maxTowerWall).
    static constexpr double minSize = 10.0;
    static constexpr double maxSize = 100.0;
    static constexpr double minThickness = 1.0;
};

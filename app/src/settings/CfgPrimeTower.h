#pragma once

// Prime tower options; the factory defaults live in the catalogue.
struct CfgPrimeTower
{
    double size = 0.0;      // outer edge of the square tower, mm
    double thickness = 0.0; // wall thickness, mm
};

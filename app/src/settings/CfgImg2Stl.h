#pragma once

// Group "img2stl": the options of turning a picture into a relief model.
struct CfgImg2Stl
{
    int shape = 0; // 0 plane, 1 sphere, 2 tube, 3 canister, 4 lamp, 5 seal
    double baseThickness = 0.6;    // mm
    double maxThickness = 4.0;     // mm
    double patternThickness = 1.5; // mm
    double topThickness = 2.0;     // mm
    double bottomThickness = 2.0;  // mm
    bool darkBulge = true;         // darker is thicker
    bool enableEllipsoid = false;
};

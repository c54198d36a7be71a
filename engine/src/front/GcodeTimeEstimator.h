#ifndef ENGINE_GCODE_TIME_ESTIMATOR_H
#define ENGINE_GCODE_TIME_ESTIMATOR_H

#include "front/PrintTimeEstimator.h"

namespace engine {

// The print time and filament of a G-code or .gx file, read and estimated the way the
// preview does it (the document layer's G-code reader and planner), without building the
// preview itself.
class GcodeTimeEstimator : public PrintTimeEstimator {
public:
    // Results: 0 read; 4 an extension other than gcode, g or gx; 1 a file that cannot be
    // read; 2 out of memory; 3 another failure. The switch time (seconds) is added per
    // extruder switch, except for .gx files. Both heads use the same filament when the file
    // prints a duplicate or mirrored second copy.
    int getPrintTimeAndMaterial(const QString& gcodePath, float extruderSwitchTime,
                                float& minutes, float& right, float& left) override;
};

} // namespace engine

#endif

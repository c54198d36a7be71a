#ifndef ENGINE_PRINT_TIME_ESTIMATOR_H
#define ENGINE_PRINT_TIME_ESTIMATOR_H

#include <QString>

namespace engine {

// Reads a G-code file and estimates its print time and filament. The estimate lives in the
// document layer's G-code reader; the writer reaches it only through this interface, so that
// it can be built and tested without that layer.
class PrintTimeEstimator {
public:
    virtual ~PrintTimeEstimator() = default;

    // minutes: print time, with extruderSwitchTime seconds added per extruder switch;
    // right, left: filament of extruder 0 and 1. Returns 0 when the file was read; on any
    // other result the three values are not to be trusted.
    virtual int getPrintTimeAndMaterial(const QString& gcodePath, float extruderSwitchTime,
                                        float& minutes, float& right, float& left) = 0;
};

} // namespace engine

#endif

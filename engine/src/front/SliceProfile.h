#ifndef ENGINE_SLICE_PROFILE_H
#define ENGINE_SLICE_PROFILE_H

#include "config/slicer_config_t.h"
#include "front/PrintMaterial.h"

#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace engine {

// Everything one slicing run needs besides the models. A plain value: the dialogs fill one,
// the slicing task keeps its own copy, the run reads it.
struct SliceProfile {
    // (height mm, value): a temperature in degrees, or a percentage of layerHeight.
    using HeightValues = std::vector<std::pair<float, float>>;

    QString slicerPath; // the slicer executable
    QString configPath; // base configuration file; the run's copy carries its own file
    QString tempDir;    // folder of the run's temporary files, created when missing
    int machineId = -1;   // the machine sliced for, recorded in the printer file; -1: none
    QString machineName;
    float maxSizeX = 0.0f; // build volume, mm
    float maxSizeY = 0.0f;
    float maxSizeZ = 0.0f;
    float extruderSwitchTime = 0.0f; // seconds added per extruder switch to the print time
    bool x3gOutput = false;
    bool sequentialPrint = false; // one model finished before the next starts
    // 0: no support meshes; 3: supports printed by extruder 1 (left); other: extruder 0.
    std::int32_t supportExtruder = 0;
    PrintMaterial rightMaterial = MaterialUnset; // extruder 0
    PrintMaterial leftMaterial = MaterialUnset;  // extruder 1
    std::vector<float> pauseHeights; // mm
    HeightValues resetTempsR; // extruder 0 temperature from a height on
    HeightValues resetTempsL; // extruder 1 temperature from a height on
    HeightValues gradualHeights; // layer height as a percentage of layerHeight from a height on
    // Holds defaults until whoever prepares the profile loads the base configuration into it.
    cwslicer::slicer_config_t config;
};

} // namespace engine

#endif

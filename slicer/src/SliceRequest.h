#pragma once

#include <string>
#include <utility>
#include <vector>

namespace cwslicer
{

enum class ModelRole
{
    Model,
    LineSupport, // marks where support lines are generated
    TreeSupport  // printed as support structure itself
};

// One "--model" argument.
struct ModelInput
{
    std::string file;
    int extruder = 0; // 0 right head, 1 left head
    ModelRole role = ModelRole::Model;
    bool slc = false; // contour stack instead of a cwm mesh
    int sequence = 0;
    float preExtrudeLen = 0.0f;
};

using HeightValues = std::vector<std::pair<float, float>>;

// Everything the command line asks of one run.
struct SliceRequest
{
    bool x3g = false;
    std::string outputPath;
    std::string configPath;
    float sizeX = 0.0f, sizeY = 0.0f, sizeZ = 0.0f;
    std::vector<ModelInput> models;
    std::vector<float> pauseHeights;
    HeightValues gradualHeights; // height, layer height from there on
    HeightValues resetTemps[2];  // height, temperature; per head
};

// Reads argv[1..argc-1]; options in any order. Throws SliceError naming the first fault.
SliceRequest parseCommandLine(int argc, const char* const argv[]);

} // namespace cwslicer

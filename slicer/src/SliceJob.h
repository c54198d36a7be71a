#pragma once

#include "InputModels.h"
#include "ProgressReporter.h"
#include "SliceRequest.h"
#include "config/slicer_config_t.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace cwslicer
{

// One run of the engine: reads the configuration and the models, has the backend slice
// them, writes the printer's G-code (or x3g) under a temporary name beside the output and
// renames it into place only when it is complete. Throws SliceError for every failure; the
// output path is then left untouched.
class SliceJob
{
public:
    SliceJob(const SliceRequest& request, ProgressReporter& progress);
    void run();

private:
    const SliceRequest& m_request;
    ProgressReporter& m_progress;
};

// The steps of a run before the backend, for whoever wants to hand the backend the very input
// a run hands it. Each throws SliceError naming the fault.
// The configuration at path; it must be a readable regular file.
slicer_config_t loadConfig(const std::string& path);
// The request's models, scaled as configured, checked against the build volume and the prime
// tower's square, without the print sequences that hold nothing printable. A tower beyond the
// plate or with a vase is refused.
std::vector<LoadedModel> readModels(const SliceRequest& request, const slicer_config_t& config,
                                    const std::function<void(double)>& progress);
// Writes the backend's model file and settings file; returns each sequence's prime length.
std::map<int, float> writeBackendInput(const SliceRequest& request, const slicer_config_t& config,
                                       const std::vector<LoadedModel>& models, const std::string& amfPath,
                                       const std::string& settingsPath);
std::vector<std::string> backendArguments(const std::string& settingsPath, const std::string& amfPath,
                                          const std::string& gcodePath);

// Rewrites dialect G-code for the x3g converter: the print range and frame mode have no x3g
// command, and pauses become the converter's pause-at-height macro.
void prepareForX3g(const std::string& gcodePath, const std::string& preparedPath);

} // namespace cwslicer

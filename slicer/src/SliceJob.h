#pragma once

#include "ProgressReporter.h"
#include "SliceRequest.h"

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

// Rewrites dialect G-code for the x3g converter: the print range and frame mode have no x3g
// command, and pauses become the converter's pause-at-height macro.
void prepareForX3g(const std::string& gcodePath, const std::string& preparedPath);

} // namespace cwslicer

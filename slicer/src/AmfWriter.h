#pragma once

#include "InputModels.h"
#include "SliceRequest.h"

#include <string>
#include <utility>
#include <vector>

namespace cwslicer
{

// The backend's input file: one object per print sequence, in sequence order, named
// "seq<N>" so that its paths can be found in the G-code; each input mesh is one volume of
// its sequence's object. Models come first, so that where a support mesh overlaps a model
// the model keeps the overlap.
struct AmfContent
{
    const std::vector<LoadedModel>* models = nullptr;
    std::vector<std::pair<std::string, std::string>> supportVolumeSettings;
    // Layer heights from given heights on; empty for the configured height throughout.
    float layerHeight = 0.0f;
    HeightValues gradualHeights;
};

// Writes the file; throws SliceError when it cannot be written.
void writeAmf(const std::string& path, const AmfContent& content);

// The object name of a sequence and its reverse (-1 for another name).
std::string sequenceObjectName(int sequence);
int sequenceFromObjectName(const std::string& name);

// The heights profile for layer height `base` up to `top`, switching to each given layer
// height at its height (pairs sorted by height first).
std::string layerHeightProfile(float base, float top, HeightValues heights);

} // namespace cwslicer

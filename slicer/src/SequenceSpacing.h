#pragma once

#include "InputModels.h"

#include <vector>

namespace cwslicer
{

// One sequence after another, the backend refuses, in its own words, sequences whose outlines
// seen from above (their convex hulls) stand closer than its clearance or overlap, as a model
// within a ring's hole does. Checked here first: throws SliceError naming the models of every
// sequence concerned.
void checkSequenceSpacing(const std::vector<LoadedModel>& models, float clearance);

// The distance between two convex outlines (counter-clockwise); 0 where they overlap.
struct PlanePoint
{
    double x = 0.0, y = 0.0;
};
std::vector<PlanePoint> convexHull(std::vector<PlanePoint> points);
double hullDistance(const std::vector<PlanePoint>& a, const std::vector<PlanePoint>& b);

} // namespace cwslicer

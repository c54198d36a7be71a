#pragma once

namespace graph
{

// One stop of the layer-height colouring.
struct GradualLayer
{
    // Mapped by the gradual program to its colour ramp as 10 x value.
    float value = 0.0f;
    // Position of the stop as a fraction 0..1 of the model's height range.
    float position = 0.0f;
};

} // namespace graph

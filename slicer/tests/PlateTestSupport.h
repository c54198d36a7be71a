#pragma once

#include "PlateGrid.h"

namespace slicertest
{

// The rectangle from (x0, y0) to (x1, y1) on the plate.
inline cwslicer::PlateBox plateBox(float x0, float y0, float x1, float y1)
{
    cwslicer::PlateBox b;
    b.add(x0, y0, 0);
    b.add(x1, y1, 0);
    return b;
}

} // namespace slicertest

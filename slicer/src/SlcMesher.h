#pragma once

#include "SlcParser.h"
#include "base/Mesh.h"

namespace cwslicer
{

// Turns a contour stack into a closed mesh: each layer's contours, holes included, become a
// slab from the layer's z up by the layer thickness, with walls along every contour and caps
// triangulated by the tessellator. Contours are oriented by nesting (outer counter-clockwise,
// holes clockwise), so files with either winding give outward-facing walls.
// Returns false when the tessellator fails.
bool meshFromContours(const cwmesh::slc_data_t& contours, cwmesh::Mesh& mesh);

} // namespace cwslicer

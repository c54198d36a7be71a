/*
 * Defines the shared constants; thanks to the constexpr constructor they are ready before any
 * dynamic initialiser runs, so other globals may be built from them.
 */
#include "base/Vector3.h"

namespace cwmesh
{

const Vector3 Vector3::zero(0.0f, 0.0f, 0.0f);
const Vector3 Vector3::unitX(1.0f, 0.0f, 0.0f);
const Vector3 Vector3::unitY(0.0f, 1.0f, 0.0f);
const Vector3 Vector3::unitZ(0.0f, 0.0f, 1.0f);
const Vector3 Vector3::negativeUnitX(-1.0f, 0.0f, 0.0f);
const Vector3 Vector3::negativeUnitY(0.0f, -1.0f, 0.0f);
const Vector3 Vector3::negativeUnitZ(0.0f, 0.0f, -1.0f);
const Vector3 Vector3::unitScale(1.0f, 1.0f, 1.0f);

} // namespace cwmesh

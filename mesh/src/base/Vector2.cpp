/*
 * Defines the shared constants; the constexpr constructor lets them be initialised before any
 * dynamic initialiser runs.
 */
#include "base/Vector2.h"

namespace cwmesh
{

const Vector2 Vector2::zero(0.0f, 0.0f);
const Vector2 Vector2::unitX(1.0f, 0.0f);
const Vector2 Vector2::unitY(0.0f, 1.0f);
const Vector2 Vector2::negativeUnitX(-1.0f, 0.0f);
const Vector2 Vector2::negativeUnitY(0.0f, -1.0f);
const Vector2 Vector2::unitScale(1.0f, 1.0f);

} // namespace cwmesh

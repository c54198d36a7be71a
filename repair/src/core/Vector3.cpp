/*
 * Supplies the length and in-place normalising of Vector3.
 */
#include "core/Vector3.h"

#include <cmath>

namespace cwrepair {

const Vector3 Vector3::ZERO(0.0f, 0.0f, 0.0f);

float Vector3::length() const
{
    return std::sqrt(squaredLength());
}

float Vector3::normalise()
{
    const float len = length();
    // A zero vector skips the division and stays zero; callers can tell by the returned 0.
    if (len > 0.0f) {
        const float inv = 1.0f / len;
        x *= inv;
        y *= inv;
        z *= inv;
    }
    float* components[] = {&x, &y, &z};
    for (float* c : components) {
        if (std::fabs(*c) <= 1e-4f)
            *c = 0.0f;
    }
    return len;
}

} // namespace cwrepair

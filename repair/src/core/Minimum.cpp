/*
 * Keeps the best index in one pass, where candidate 0 also means none yet.
 */
#include "core/Minimum.h"

namespace cwrepair {

int Minimum(const int* values, int count)
{
    int candidate = 0;
    for (int i = 1; i < count; ++i) {
        if (values[i] > 0 && (candidate == 0 || values[i] < values[candidate]))
            candidate = i;
    }
    return candidate;
}

} // namespace cwrepair

/*
 * Runs the shared partitioning with a C-style compare function; fewer than two items are left
 * untouched.
 */
#include "core/QSort.h"

namespace cwrepair {

void QSort::quickSort(void** items, int n, CompareFn compare)
{
    qsort_prv(items, 0, n - 1, compare);
}

void QSort::qsort_prv(void** items, int left, int right, CompareFn compare)
{
    sortRange(items, left, right, [compare](void* a, void* b) { return compare(a, b) < 0; });
}

} // namespace cwrepair

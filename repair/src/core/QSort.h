#pragma once

#include <utility>

namespace cwrepair {

// Quicksort over arrays of item pointers; compare(a, b) < 0 when a sorts before b.
// Not stable.
class QSort
{
public:
    typedef int (*CompareFn)(void* a, void* b);

    static void quickSort(void** items, int n, CompareFn compare);
    static void qsort_prv(void** items, int left, int right, CompareFn compare);

    // The one partitioning scheme, shared with callers that sort other handles by their items.
    template <typename T, typename Less>
    static void sortRange(T* items, int left, int right, Less less)
    {
        while (left < right) {
            std::swap(items[left], items[(left + right) / 2]);
            int last = left;
            for (int i = left + 1; i <= right; ++i) {
                if (less(items[i], items[left]))
                    std::swap(items[++last], items[i]);
            }
            std::swap(items[left], items[last]);
            sortRange(items, left, last - 1, less);
            left = last + 1;
        }
    }
};

} // namespace cwrepair

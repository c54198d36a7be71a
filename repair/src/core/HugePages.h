#pragma once

#include <cstddef>
#include <vector>

namespace cwrepair {

// Large models touch hundreds of megabytes of fresh memory, and with small pages the
// page faults and clearing cost more than the repair itself. Memory asked to be backed
// by huge pages (where the system allows it on request) is far cheaper to first touch.

// Asks for huge pages under the whole 2 MiB pages inside [start, start + bytes); only
// advice, without effect on small ranges or where the system does not take it.
void adviseHugePages(const void* start, std::size_t bytes);

// reserve, with huge pages asked for the reserved room before it is first touched.
template <typename T, typename A>
void reserveHuge(std::vector<T, A>& v, std::size_t n)
{
    v.reserve(n);
    adviseHugePages(v.data(), v.capacity() * sizeof(T));
}

// Block allocator of the record pools: a large model takes its records in a few big
// blocks, which get huge pages.
struct RecordAllocator
{
    typedef std::size_t size_type;
    typedef std::ptrdiff_t difference_type;

    static char* malloc(size_type bytes);
    static void free(char* block);
};

} // namespace cwrepair

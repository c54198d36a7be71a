#pragma once

#include <cstddef>

namespace cwrepair {

// Block allocator of the record pools. A large model takes its records in a few big
// blocks; those are asked to be backed by huge pages, which spares the hundreds of
// thousands of page faults that first touching them would otherwise cost.
struct RecordAllocator
{
    typedef std::size_t size_type;
    typedef std::ptrdiff_t difference_type;

    static char* malloc(size_type bytes);
    static void free(char* block);
};

} // namespace cwrepair

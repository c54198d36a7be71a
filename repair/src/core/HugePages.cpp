/*
 * Rounds address ranges to whole 2 MiB pages and asks the kernel through madvise to back them with
 * huge pages, both for callers' own buffers and for the large blocks handed out here.
 */
#include "core/HugePages.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

namespace cwrepair {

namespace {
const std::size_t kHugePage = std::size_t(2) << 20;
}

void adviseHugePages(const void* start, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(start);
    // Rounding the start up and the end down keeps the advice inside the caller's range: bytes 1
    // MiB to 5 MiB advise only 2 MiB to 4 MiB.
    const std::uintptr_t first = (begin + kHugePage - 1) / kHugePage * kHugePage;
    const std::uintptr_t last = (begin + bytes) / kHugePage * kHugePage;
    if (start && last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}

char* RecordAllocator::malloc(size_type bytes)
{
    if (bytes < kHugePage)
        return static_cast<char*>(std::malloc(bytes));
    // aligned_alloc wants a multiple of the alignment, so 3 MiB is taken as 4 MiB. A failed
    // allocation passes through as null.
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* block = std::aligned_alloc(kHugePage, rounded);
    adviseHugePages(block, rounded);
    return static_cast<char*>(block);
}

void RecordAllocator::free(char* block)
{
    std::free(block);
}

} // namespace cwrepair

/*
 * Serves small blocks from the ordinary heap and those of 2 MiB or more aligned and advised for
 * huge pages; std::free releases both kinds.
 */
#include "core/RecordAllocator.h"

#include <cstdlib>
#include <sys/mman.h>

namespace cwrepair {

namespace {
const std::size_t kHugePage = std::size_t(2) << 20;
}

char* RecordAllocator::malloc(size_type bytes)
{
    if (bytes < kHugePage)
        return static_cast<char*>(std::malloc(bytes));
    // Rounded up so that the advice covers whole huge pages: 3 MiB becomes 4 MiB.
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* block = std::aligned_alloc(kHugePage, rounded);
#ifdef MADV_HUGEPAGE
    // Only advice: without huge pages the block works the same.
    if (block)
        ::madvise(block, rounded, MADV_HUGEPAGE);
#endif
    return static_cast<char*>(block);
}

void RecordAllocator::free(char* block)
{
    std::free(block);
}

} // namespace cwrepair

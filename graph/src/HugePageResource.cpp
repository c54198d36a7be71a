/*
 * Serves small requests from the aligned operator new and large ones from 2 MiB aligned blocks;
 * allocation and release repeat the same size and alignment test, so a block returns to the
 * allocator it came from.
 */
#include "HugePageResource.h"

#include "MeshIO.h"

#include <cstdlib>
#include <new>

namespace graph
{

namespace
{

constexpr std::size_t hugePage = std::size_t(2) << 20;
constexpr std::size_t largeBlock = std::size_t(1) << 20;

std::size_t roundedUp(std::size_t bytes)
{
    // A request of 3 MiB becomes 4 MiB: aligned_alloc expects a size that is a multiple of the
    // alignment.
    return (bytes + hugePage - 1) / hugePage * hugePage;
}

} // namespace

HugePageResource* HugePageResource::instance()
{
    static HugePageResource resource;
    return &resource;
}

void* HugePageResource::do_allocate(std::size_t bytes, std::size_t alignment)
{
    if (bytes < largeBlock || alignment > hugePage)
        return ::operator new(bytes, std::align_val_t(alignment));
    void* p = std::aligned_alloc(hugePage, roundedUp(bytes));
    if (!p)
        throw std::bad_alloc();
    cwmesh::adviseHugePages(p, roundedUp(bytes));
    return p;
}

void HugePageResource::do_deallocate(void* p, std::size_t bytes, std::size_t alignment)
{
    if (bytes < largeBlock || alignment > hugePage)
        ::operator delete(p, bytes, std::align_val_t(alignment));
    else
        std::free(p);
}

} // namespace graph

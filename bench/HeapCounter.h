#pragma once

// Counts the heap a benchmark program holds: every operator new and delete of the program
// goes through here. Include it in one source file of a program only.

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace
{
std::atomic<long long> g_heapNow{0};
std::atomic<long long> g_heapPeak{0};

void* counted(void* p)
{
    if (!p)
        throw std::bad_alloc();
    const long long now = g_heapNow += static_cast<long long>(malloc_usable_size(p));
    long long peak = g_heapPeak.load();
    while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now))
    {
    }
    return p;
}

void uncounted(void* p)
{
    if (p)
    {
        g_heapNow -= static_cast<long long>(malloc_usable_size(p));
        std::free(p);
    }
}
} // namespace

void* operator new(std::size_t n)
{
    return counted(std::malloc(n ? n : 1));
}
void* operator new[](std::size_t n)
{
    return counted(std::malloc(n ? n : 1));
}
void operator delete(void* p) noexcept
{
    uncounted(p);
}
void operator delete[](void* p) noexcept
{
    uncounted(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    uncounted(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    uncounted(p);
}

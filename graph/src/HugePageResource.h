#pragma once

#include <cstddef>
#include <memory_resource>

namespace graph
{

// Memory for large buffers that are filled once, such as the segments of a print preview:
// blocks of a megabyte or more are aligned to whole 2 MiB pages and asked to be backed by huge
// pages, so that filling them takes a few hundred page faults instead of many thousands.
class HugePageResource : public std::pmr::memory_resource
{
public:
    static HugePageResource* instance();

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override
    {
        return this == &other;
    }
};

} // namespace graph

#pragma once

#include <boost/pool/pool.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace cwrepair {

// Block allocator of the record pools. Blocks start on a cache line, so that records
// whose size is a multiple of one (the faces) each lie on a single line. Ordinary small
// pages, not huge ones: on a busy machine the system may first have to gather free huge
// pages, which costs more than the page faults they spare.
struct RecordAllocator
{
    typedef std::size_t size_type;
    typedef std::ptrdiff_t difference_type;

    static char* malloc(size_type bytes)
    {
        const std::size_t line = 64;
        char* block = static_cast<char*>(std::aligned_alloc(line, (bytes + line - 1) / line * line));
        // A large model's records fill their blocks whole. The pages of a large block
        // are asked of the system in one call: touched one by one, each costs a fault of
        // its own, which on a virtual machine took a fifth of a million-face repair. A
        // system that cannot do it leaves them to be had as they are touched.
        if (block && bytes >= (std::size_t(1) << 20)) {
            static const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
            char* from = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(block) + page - 1) / page * page);
            char* to = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(block) + bytes) / page * page);
            if (to > from)
                ::madvise(from, std::size_t(to - from), MADV_POPULATE_WRITE);
        }
        return block;
    }
    static void free(char* block) { std::free(block); }
};

// The pool of one kind of working-mesh record.
class RecordPool : public boost::pool<RecordAllocator>
{
public:
    using boost::pool<RecordAllocator>::pool;

    // Room for count records one after another in one new block; throws std::bad_alloc
    // when it cannot be had. Unlike records taken one by one, the block is not first
    // written through to list its free records: a large model's intake touches it only
    // as the records are made.
    char* block(std::size_t count)
    {
        // The pool counts room for several records in requested sizes, which are
        // smaller than the stride when the record size is not a multiple of it.
        const std::size_t requested = get_requested_size();
        void* room = ordered_malloc((count * stride() + requested - 1) / requested);
        set_next_size(32);
        if (!room)
            throw std::bad_alloc();
        return static_cast<char*>(room);
    }
    // The distance between records in a block.
    std::size_t stride() const { return alloc_size(); }
};

// Records made in turn in a block of room for count of them; the room left unused
// goes back to the pool for single records.
class RecordBlock
{
public:
    RecordBlock(RecordPool& pool, std::size_t count)
        : m_pool(pool), m_room(count > 0 ? pool.block(count) : nullptr), m_count(count)
    {
    }
    ~RecordBlock()
    {
        for (std::size_t i = m_made; i < m_count; ++i)
            m_pool.free(m_room + i * m_pool.stride());
    }
    RecordBlock(const RecordBlock&) = delete;
    RecordBlock& operator=(const RecordBlock&) = delete;

    // Makes the next record; there must be room left.
    template <typename T, typename... Args>
    T* make(Args&&... args)
    {
        return new (m_room + m_made++ * m_pool.stride()) T(std::forward<Args>(args)...);
    }

private:
    RecordPool& m_pool;
    char* m_room;
    std::size_t m_count;
    std::size_t m_made = 0;
};

} // namespace cwrepair

/*
 * Checks that a block of records reserved from a pool and single records taken afterwards never
 * share memory. Records are made in a block, the block's scope ends and returns its unused room,
 * and single allocations then have to fill exactly that room. Finally the records are freed, so
 * the pool can be purged.
 */
#include "core/RecordPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

using namespace cwrepair;

namespace {
// A record whose size is no multiple of the pool's alignment, as a face record is.
struct Odd
{
    explicit Odd(int32_t v)
    {
        for (int32_t& x : values)
            x = v;
    }
    bool holds(int32_t v) const
    {
        for (int32_t x : values)
            if (x != v)
                return false;
        return true;
    }
    int32_t values[17];
};
// With 8-byte pointers the 68 bytes leave a remainder of 4, so the stride between records has to
// differ from their size.
static_assert(sizeof(Odd) % sizeof(void*) != 0, "the record must not fill whole pool slots");
} // namespace

TEST(RecordPoolTest, ABlockHoldsItsRecordsApartAndGivesBackWhatIsLeft)
{
    RecordPool pool(sizeof(Odd), 32, 1 << 16);
    struct Case
    {
        const char* name;
        std::size_t room;
        std::size_t made;
    };
    for (const Case& c : {Case{"all used", 1000, 1000}, Case{"some left", 1000, 600}, Case{"one", 1, 1}}) {
        std::vector<Odd*> made;
        {
            RecordBlock block(pool, c.room);
            for (std::size_t i = 0; i < c.made; ++i)
                made.push_back(block.make<Odd>(int32_t(i)));
        }
        // Single records take the room left over first; none may lie over a made one.
        std::set<Odd*> taken(made.begin(), made.end());
        for (std::size_t i = c.made; i < c.room; ++i) {
            // The value -1 occurs in no made record, so a partial overlap shows up in the holds
            // check below even where the addresses differ. In the second case 400 such records
            // must fit behind the 600 made ones.
            Odd* single = new (pool.malloc()) Odd(-1);
            EXPECT_TRUE(taken.insert(single).second) << c.name;
            EXPECT_GE(single, made.front()) << c.name << ": from the block";
            EXPECT_LT(reinterpret_cast<char*>(single), reinterpret_cast<char*>(made.front()) + c.room * pool.stride())
                << c.name << ": from the block";
        }
        for (std::size_t i = 0; i < made.size(); ++i)
            ASSERT_TRUE(made[i]->holds(int32_t(i))) << c.name << ", record " << i;
        for (Odd* record : taken)
            pool.free(record);
    }
    EXPECT_TRUE(pool.purge_memory());
}

/*
 * Checks forEachLayer from its caller's side: each index runs exactly once, the progress reports
 * never fall and end at the item count, and an exception thrown by one item comes out of the call
 * with its type kept.
 */
#include "LayerWorkers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

TEST(LayerWorkers, EveryItemOnceAndProgressRises)
{
    for (const std::size_t n : {0u, 1u, 15u, 200u})
    {
        std::vector<std::atomic<int>> runs(n);
        std::vector<std::size_t> progress;
        support::forEachLayer(
            n, [&](std::size_t i) { ++runs[i]; }, [&](std::size_t done) { progress.push_back(done); });
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_EQ(runs[i], 1) << "item " << i << " of " << n;
        // Even n = 0 has to report once, with 0, because back() needs an entry to read.
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), n);
        for (std::size_t k = 1; k < progress.size(); ++k)
            EXPECT_LE(progress[k - 1], progress[k]);
    }
}

TEST(LayerWorkers, FailureReachesTheCaller)
{
    EXPECT_THROW(support::forEachLayer(
                     500,
                     [](std::size_t i)
                     {
                         if (i == 37)
                             throw std::bad_alloc();
                     },
                     [](std::size_t) {}),
                 std::bad_alloc);
}

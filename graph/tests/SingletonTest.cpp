#include "Singleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{

// Slow to build, so that every thread asks while the first is still building.
struct SlowToBuild
{
    static std::atomic<int> s_built;
    SlowToBuild()
    {
        ++s_built;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_ready = true;
    }
    bool m_ready = false;
};
std::atomic<int> SlowToBuild::s_built{0};

} // namespace

TEST(GraphSingleton, FirstUseFromManyThreadsBuildsOneObjectAndWaitsForIt)
{
    constexpr int kThreads = 8;
    std::vector<SlowToBuild*> seen(kThreads, nullptr);
    // One byte per thread: the bits of a vector<bool> share bytes, so writes from the threads would race.
    std::vector<char> ready(kThreads, 0);
    std::atomic<int> waiting{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            // All threads start asking together.
            ++waiting;
            while (waiting < kThreads)
                std::this_thread::yield();
            seen[i] = graph::Singleton<SlowToBuild>::instance();
            ready[i] = seen[i]->m_ready;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(SlowToBuild::s_built, 1);
    for (int i = 0; i < kThreads; ++i)
    {
        EXPECT_EQ(seen[i], seen[0]) << i;
        EXPECT_TRUE(ready[i]) << "thread " << i << " got an object still being built";
    }
}

/*
 * Checks how Singleton builds its object on first use: with eight threads asking at once, with a
 * constructor that asks for its own instance, and with one that throws. Each test has a type of
 * its own, because the counts hold only if the first use happens inside that test.
 */
#include "utils/Singleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

struct Slow
{
    static std::atomic<int> s_built;
    Slow()
    {
        ++s_built;
        // Holds construction open between the count and the flag, so a thread given the object too
        // early would read m_ready as false.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_ready = true;
    }
    bool m_ready = false;
};
std::atomic<int> Slow::s_built{0};

struct Reentrant
{
    Reentrant() : m_self(Singleton<Reentrant>::instance()) {}
    Reentrant* m_self;
};

struct FailsOnce
{
    static int s_tries;
    FailsOnce()
    {
        // The first try sees 0 and throws, leaving 1; the second sees 1 and succeeds, leaving 2.
        if (s_tries++ == 0)
            throw std::runtime_error("first");
    }
};
int FailsOnce::s_tries = 0;

} // namespace

TEST(Singleton, ConcurrentFirstUseBuildsOnceAndNeverHandsOutAHalfBuiltObject)
{
    std::vector<Slow*> seen(8, nullptr);
    std::vector<char> ready(8, false); // one byte per thread: vector<bool> packs neighbours into one
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            seen[i] = Singleton<Slow>::instance();
            ready[i] = seen[i]->m_ready;
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(Slow::s_built, 1);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(seen[i], seen[0]);
        EXPECT_TRUE(ready[i]);
    }
}

TEST(Singleton, ConstructorAskingForItselfGetsTheObjectUnderConstruction)
{
    Reentrant* inst = Singleton<Reentrant>::instance();
    EXPECT_EQ(inst->m_self, inst);
}

TEST(Singleton, ThrowingConstructorPublishesNothingAndReleasesTheLock)
{
    EXPECT_THROW(Singleton<FailsOnce>::instance(), std::runtime_error);
    FailsOnce* inst = nullptr;
    // Asks from another thread because a lock still held by the throwing thread might let that
    // same thread in again; here it would block.
    std::thread other([&] { inst = Singleton<FailsOnce>::instance(); });
    other.join();
    EXPECT_NE(inst, nullptr);
    EXPECT_EQ(Singleton<FailsOnce>::instance(), inst);
    EXPECT_EQ(FailsOnce::s_tries, 2);
}

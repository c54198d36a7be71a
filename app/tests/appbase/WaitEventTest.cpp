#include "utils/DblEvent.h"
#include "utils/WaitEvent.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QReadWriteLock>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include <unistd.h>

namespace {

const unsigned long kForever = ULONG_MAX;
// A time-out a flag that is already right must never reach; well above any scheduling delay
// of a loaded machine, so that only a wait that ignores the flag gets near it.
const unsigned long kLong = 20000;
const qint64 kReturnsAtAll = kLong / 2;
const int kActorDelayMs = 30;

// Runs wait() on this thread while another thread runs act() after a short delay; returns
// the milliseconds from before the other thread starts until the wait ends, so a wait that
// a set() ends lasts at least the delay even when this thread is late to start waiting.
qint64 timedWait(const std::function<void()>& wait, const std::function<void()>& act)
{
    QElapsedTimer timer;
    timer.start();
    std::thread actor([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(kActorDelayMs));
        act();
    });
    wait();
    const qint64 elapsed = timer.elapsed();
    actor.join();
    return elapsed;
}

} // namespace

// Lower bounds only: a wait lasts at least its time-out or until the set() that ends it. An
// upper bound holds only where the point is that the wait returns at all.
TEST(WaitEvent, WakeUpTable)
{
    struct Case
    {
        const char* name;
        bool initial;
        unsigned long timeout;
        bool setTo; // what the other thread sets after the delay
        bool expected;
        qint64 minMs;
    };
    const Case cases[] = {
        {"already true", true, kLong, true, true, 0},
        {"false, no time", false, 0, false, false, 0},
        {"set true wakes", false, kForever, true, true, kActorDelayMs - 5},
        {"set false does not wake", false, 100, false, false, 95},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WaitEvent event(c.initial);
        bool result = !c.expected;
        const qint64 ms = timedWait([&] { result = event.waitTrue(c.timeout); },
                                    [&] { event.set(c.setTo); });
        EXPECT_EQ(result, c.expected);
        EXPECT_GE(ms, c.minMs);
        EXPECT_LT(ms, kReturnsAtAll);
        EXPECT_EQ(event.get(), c.initial || c.setTo);
    }
}

TEST(DblEvent, WakeUpTable)
{
    struct Case
    {
        const char* name;
        bool initial;
        bool waitForTrue;
        unsigned long timeout;
        bool setTo;
        qint64 minMs;
    };
    const Case cases[] = {
        {"false already", false, false, kLong, false, 0},
        {"true already", true, true, kLong, true, 0},
        {"set false wakes waitFlse", true, false, kForever, false, kActorDelayMs - 5},
        {"set true wakes waitTrue", false, true, kForever, true, kActorDelayMs - 5},
        {"same value wakes nobody", true, false, 100, true, 95},
        {"time-out ends the wait", false, true, 60, false, 55},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DblEvent event(c.initial);
        const qint64 ms = timedWait(
            [&] { c.waitForTrue ? event.waitTrue(c.timeout) : event.waitFlse(c.timeout); },
            [&] { event.set(c.setTo); });
        EXPECT_GE(ms, c.minMs);
        EXPECT_LT(ms, kReturnsAtAll);
        EXPECT_EQ(event.get(), c.setTo);
    }
}

namespace {

// Flags passed back and forth between two threads, each waiting for the other's, as a worker
// and its ender do: every round may meet the other thread inside the flag's lock.
void pingPong(int rounds)
{
    WaitEvent ping(false);
    WaitEvent pong(false);
    std::thread other([&] {
        for (int i = 0; i < rounds; ++i) {
            ping.waitTrue(kForever);
            ping.set(false);
            pong.set(true);
        }
    });
    for (int i = 0; i < rounds; ++i) {
        ping.set(true);
        pong.waitTrue(kForever);
        pong.set(false);
    }
    other.join();
}

// What the exit's teardown freed is reused by the rest of the exit: memory of every size is
// taken and written over, never given back, so that what was freed holds other bytes.
void reuseFreedMemory()
{
    for (std::size_t size = 16; size <= (std::size_t(1) << 20); size *= 2) {
        for (int i = 0; i < 8; ++i) {
            void* taken = std::malloc(size);
            if (taken)
                std::memset(taken, 0xA5, size);
        }
    }
}

void pingPongAtExit()
{
    reuseFreedMemory();
    pingPong(20000);
    std::fprintf(stderr, "the flags worked at the exit\n");
    std::fflush(stderr);
}

// A read-write lock of the toolkit held by one thread and asked for by another: the toolkit
// then makes its list of waiting states, and tears it down as the process exits.
void contendAReadWriteLock()
{
    QReadWriteLock lock;
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop)
            QReadLocker read(&lock);
    });
    for (int i = 0; i < 100000; ++i)
        QWriteLocker write(&lock);
    stop = true;
    reader.join();
}

[[noreturn]] void exitWithFlagsUsedAtTheExit()
{
    // A flag that hangs fails here rather than holding the test.
    ::alarm(60);
    std::atexit(pingPongAtExit);
    contendAReadWriteLock();
    std::exit(3);
}

} // namespace

// The end at the display's loss runs inside the process's exit, after the toolkit has torn down
// what it made once that end was registered: the flags the workers wait on still work there.
TEST(WaitEventDeathTest, TheFlagsWorkInsideTheProcesssExit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWithFlagsUsedAtTheExit(), ::testing::ExitedWithCode(3), "the flags worked at the exit");
}

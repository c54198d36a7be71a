#include "utils/DblEvent.h"
#include "utils/WaitEvent.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <chrono>
#include <climits>
#include <functional>
#include <thread>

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

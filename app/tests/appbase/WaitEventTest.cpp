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

// Runs wait() on this thread while another thread runs act() after a short delay;
// returns the milliseconds the wait took.
qint64 timedWait(const std::function<void()>& wait, const std::function<void()>& act)
{
    std::thread actor([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        act();
    });
    QElapsedTimer timer;
    timer.start();
    wait();
    const qint64 elapsed = timer.elapsed();
    actor.join();
    return elapsed;
}

} // namespace

TEST(WaitEvent, WakeUpTable)
{
    struct Case
    {
        const char* name;
        bool initial;
        unsigned long timeout;
        bool setTo; // what the other thread sets after 30 ms
        bool expected;
        qint64 minMs, maxMs;
    };
    const Case cases[] = {
        {"already true", true, kForever, true, true, 0, 25},
        {"false, no time", false, 0, false, false, 0, 25},
        {"set true wakes", false, kForever, true, true, 25, 5000},
        {"set false does not wake", false, 100, false, false, 95, 5000},
    };
    for (const auto& c : cases) {
        WaitEvent event(c.initial);
        bool result = !c.expected;
        const qint64 ms = timedWait([&] { result = event.waitTrue(c.timeout); },
                                    [&] { event.set(c.setTo); });
        EXPECT_EQ(result, c.expected) << c.name;
        EXPECT_GE(ms, c.minMs) << c.name;
        EXPECT_LE(ms, c.maxMs) << c.name;
        EXPECT_EQ(event.get(), c.initial || c.setTo) << c.name;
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
        qint64 minMs, maxMs;
    };
    const Case cases[] = {
        {"false already", false, false, kForever, false, 0, 25},
        {"true already", true, true, kForever, true, 0, 25},
        {"set false wakes waitFlse", true, false, kForever, false, 25, 5000},
        {"set true wakes waitTrue", false, true, kForever, true, 25, 5000},
        {"same value wakes nobody", true, false, 100, true, 95, 5000},
        {"time-out ends the wait", false, true, 60, false, 55, 5000},
    };
    for (const auto& c : cases) {
        DblEvent event(c.initial);
        const qint64 ms = timedWait(
            [&] { c.waitForTrue ? event.waitTrue(c.timeout) : event.waitFlse(c.timeout); },
            [&] { event.set(c.setTo); });
        EXPECT_GE(ms, c.minMs) << c.name;
        EXPECT_LE(ms, c.maxMs) << c.name;
        EXPECT_EQ(event.get(), c.setTo) << c.name;
    }
}

#pragma once

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <time.h>

// What the machine lets this process do while a timed check runs, measured beside it: a
// thread of its own works a short fixed piece every few milliseconds and notes how much longer
// than its own processor time each piece took (the stretch a busy machine puts on work), how
// late it woke (how long a ready thread waits for a processor) and how many threads were ready
// to run for each processor (a program of many threads that hand work to each other gets its
// share of the processors, which a single short piece does not feel). A bound on time or on a
// gap in an event loop is scaled with them, so that it is as strict as written on an idle
// machine and a busy one does not fail it.
//
//     MachinePace pace;
//     ... the work whose gap is bounded ...
//     pace.stop();
//     EXPECT_LT(gapMs, pace.scaled(1000));
class MachinePace
{
public:
    MachinePace() : m_thread([this] { run(); }) {}
    ~MachinePace() { stop(); }
    MachinePace(const MachinePace&) = delete;
    MachinePace& operator=(const MachinePace&) = delete;

    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    // Wall time over processor time of the pieces, at least 1.
    double stretch() const
    {
        const double cpu = double(m_cpuNs.load());
        return cpu > 0 ? std::max(1.0, double(m_wallNs.load()) / cpu) : 1.0;
    }
    qint64 latestWakeMs() const { return m_latestWakeNs.load() / 1000000; }

    // Threads ready to run per processor on average, at least 1.
    double crowding() const
    {
        const qint64 samples = m_samples.load();
        const double perProcessor = samples > 0 ? double(m_readySum.load()) / double(samples) / processors() : 1.0;
        return std::max(1.0, perProcessor);
    }

    // `boundMs` as the machine stood while it was measured: stretched as the pieces were or by
    // the crowding, whichever is more, plus the longest a ready thread waited.
    qint64 scaled(qint64 boundMs) const
    {
        return qint64(double(boundMs) * std::max(stretch(), crowding())) + latestWakeMs();
    }

private:
    static qint64 nowNs(clockid_t clock)
    {
        timespec ts{};
        clock_gettime(clock, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }

    static double processors() { return std::max(1u, std::thread::hardware_concurrency()); }

    // The threads ready to run now, this one among them, as the kernel counts them.
    static qint64 readyThreads()
    {
        std::ifstream stat("/proc/stat");
        std::string word;
        qint64 count = 0;
        while (stat >> word) {
            if (word == "procs_running" && stat >> count)
                return count;
        }
        return 1;
    }

    void run()
    {
        constexpr auto kPause = std::chrono::milliseconds(5);
        volatile unsigned sink = 0;
        while (!m_stop) {
            const qint64 asleep = nowNs(CLOCK_MONOTONIC);
            std::this_thread::sleep_for(kPause);
            const qint64 late = nowNs(CLOCK_MONOTONIC) - asleep - 5000000;
            m_latestWakeNs = std::max(m_latestWakeNs.load(), late);
            const qint64 wall = nowNs(CLOCK_MONOTONIC);
            const qint64 cpu = nowNs(CLOCK_THREAD_CPUTIME_ID);
            for (unsigned i = 0; i < 200000; ++i) // about half a millisecond of work
                sink = sink * 31 + i;
            m_wallNs += nowNs(CLOCK_MONOTONIC) - wall;
            m_cpuNs += nowNs(CLOCK_THREAD_CPUTIME_ID) - cpu;
            m_readySum += readyThreads();
            ++m_samples;
        }
    }

    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_wallNs{0};
    std::atomic<qint64> m_cpuNs{0};
    std::atomic<qint64> m_latestWakeNs{0};
    std::atomic<qint64> m_readySum{0};
    std::atomic<qint64> m_samples{0};
    std::thread m_thread;
};

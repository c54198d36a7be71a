#include "utils/EndBound.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <time.h>

namespace {

qint64 threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// One processor this process may run on.
int oneProcessor()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
            return cpu;
    return 0;
}

// Works on `cpu` alone until it has had `ms` of processor time of its own.
void workOn(int cpu, qint64 ms)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    const qint64 start = threadCpuMs();
    volatile unsigned sink = 0;
    while (threadCpuMs() - start < ms)
        for (unsigned i = 0; i < 100000; ++i)
            sink = sink * 31 + i;
}

// Three workers share one processor, so each waits while the others run: their work takes
// longer than the bound by the wall clock, never by the time they could work.
TEST(EndBound, TheTimeThreadsWaitForAProcessorIsNotCounted)
{
    constexpr int kBoundMs = 1000;
    constexpr qint64 kWorkMs = 400; // each; the three together outlast the bound on one processor
    EndBound bound(kBoundMs);
    QElapsedTimer wall;
    wall.start();
    const int cpu = oneProcessor();
    std::atomic<int> done{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 3; ++i)
        workers.emplace_back([cpu, &done] {
            workOn(cpu, kWorkMs);
            ++done;
        });
    // Looked at in turns, as the end does: a thread's wait is known only while it runs.
    int left = kBoundMs;
    while (done < 3) {
        left = bound.left();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (std::thread& worker : workers)
        worker.join();
    ASSERT_GT(wall.elapsed(), kBoundMs);
    EXPECT_GT(left, 0) << "the workers' wait for the processor was counted";
    EXPECT_GT(bound.left(), 0);
}

// Nothing keeps a thread that waits for what never comes from running: the bound passes for
// it as by the wall clock, and never before.
TEST(EndBound, ItPassesForAThreadThatWaitsForWhatNeverComes)
{
    constexpr int kBoundMs = 200;
    EndBound bound(kBoundMs);
    QElapsedTimer wall;
    wall.start();
    // Only against a hang: however busy the machine, it passes within the most stretch.
    while (bound.left() > 0 && wall.elapsed() < 60000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(bound.left(), 0);
    EXPECT_GE(wall.elapsed(), kBoundMs);
}

} // namespace

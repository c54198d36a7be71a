#include "utils/EndBound.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <dirent.h>

namespace {

// The time thread `tid` of this process has waited for a processor, in ns; -1 when unknown
// (gone, or a kernel that does not count it).
qint64 runQueueWaitNs(const char* tid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%s/schedstat", tid);
    FILE* file = std::fopen(path, "re");
    if (!file)
        return -1;
    long long onCpu = 0;
    long long waiting = -1;
    if (std::fscanf(file, "%lld %lld", &onCpu, &waiting) != 2)
        waiting = -1;
    std::fclose(file);
    return waiting;
}

} // namespace

EndBound::EndBound(int ms) : m_ms(ms)
{
    m_clock.start();
    readWaits();
    m_waitedNs = 0; // only what is waited from here on counts
}

int EndBound::left()
{
    readWaits();
    const qint64 elapsed = m_clock.elapsed();
    // Never less than told before: a wait read later must not bring back a bound that passed.
    m_worked = std::max({m_worked, elapsed - m_waitedNs / 1000000, elapsed / kMostStretch});
    return int(std::max<qint64>(m_ms - m_worked, 0));
}

// Plain reads: this also runs inside exit(), once the display has gone.
void EndBound::readWaits()
{
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        const qint64 waited = runQueueWaitNs(entry->d_name);
        if (waited < 0)
            continue;
        // A thread begun since the bound was set counts from its start.
        qint64& last = m_threadWaits.emplace(std::atol(entry->d_name), 0).first->second;
        m_waitedNs += std::max<qint64>(waited - last, 0);
        last = waited;
    }
    ::closedir(tasks);
}

#pragma once

#include <QDeadlineTimer>
#include <QReadWriteLock>
#include <QWaitCondition>

#include <climits>

// Waits on cond (with lock held) until counter moves away from its value at entry or the
// time-out passes; returns whether it moved. Spurious wake-ups never end the wait, since
// callers that wait forever go on without looking at the flag again.
inline bool waitForCount(QWaitCondition& cond, QReadWriteLock& lock,
                         const unsigned long long& counter, unsigned long timeout)
{
    const unsigned long long start = counter;
    const QDeadlineTimer deadline = timeout == ULONG_MAX
        ? QDeadlineTimer(QDeadlineTimer::Forever)
        : QDeadlineTimer(static_cast<qint64>(timeout));
    while (counter == start) {
        if (!cond.wait(&lock, deadline))
            return counter != start;
    }
    return true;
}

#pragma once

#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>

#include <climits>

// A wait condition that counts its wake-ups, so that a spurious wake-up of the underlying
// condition variable never ends a wait: callers that wait forever go on without looking
// at their flag again.
//
// It pairs with a plain mutex, never a read-write lock: a contended read-write lock takes its
// waiting state from a list the toolkit tears down as the process exits, and the end at the
// display's loss runs inside that exit, where such a lock hangs or crashes.
class EventCond
{
public:
    // Call with the mutex held.
    void wakeAll()
    {
        ++m_wakeCnt;
        m_cond.wakeAll();
    }

    // Call with the mutex held; true when woken, false when the time-out (ms, ULONG_MAX
    // for none) passed first.
    bool wait(QMutex& mutex, unsigned long timeout)
    {
        const unsigned long long start = m_wakeCnt;
        const QDeadlineTimer deadline = timeout == ULONG_MAX
            ? QDeadlineTimer(QDeadlineTimer::Forever)
            : QDeadlineTimer(static_cast<qint64>(timeout));
        while (m_wakeCnt == start) {
            if (!m_cond.wait(&mutex, deadline))
                return m_wakeCnt != start;
        }
        return true;
    }

private:
    QWaitCondition m_cond;
    unsigned long long m_wakeCnt = 0;
};

/*
 * A bool under a mutex with one condition: a change to true wakes the waiters, a change to false
 * is only stored.
 */
#include "utils/WaitEvent.h"

WaitEvent::WaitEvent(bool value) : m_value(value) {}

bool WaitEvent::get() const
{
    QMutexLocker lock(&m_lock);
    return m_value;
}

void WaitEvent::set(bool value)
{
    QMutexLocker lock(&m_lock);
    if (value != m_value && value)
        m_trueCond.wakeAll();
    m_value = value;
}

bool WaitEvent::waitTrue(unsigned long timeout)
{
    QMutexLocker lock(&m_lock);
    // A wake-up counts even if the flag has been cleared again before this thread runs.
    return m_value || m_trueCond.wait(m_lock, timeout);
}

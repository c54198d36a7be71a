#include "utils/WaitEvent.h"
#include "utils/EventWait.h"

WaitEvent::WaitEvent(bool value) : m_value(value), m_lock(QReadWriteLock::NonRecursive) {}

bool WaitEvent::get() const
{
    QReadLocker lock(&m_lock);
    return m_value;
}

void WaitEvent::set(bool value)
{
    QWriteLocker lock(&m_lock);
    if (value == m_value)
        return;
    m_value = value;
    if (value) {
        ++m_trueCnt;
        m_trueCond.wakeAll();
    }
}

bool WaitEvent::waitTrue(unsigned long timeout)
{
    QReadLocker lock(&m_lock);
    if (m_value)
        return true;
    return waitForCount(m_trueCond, m_lock, m_trueCnt, timeout);
}

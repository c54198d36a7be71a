#include "utils/DblEvent.h"
#include "utils/EventWait.h"

DblEvent::DblEvent(bool value) : m_value(value), m_lock(QReadWriteLock::NonRecursive) {}

bool DblEvent::get() const
{
    QReadLocker lock(&m_lock);
    return m_value;
}

void DblEvent::set(bool value)
{
    QWriteLocker lock(&m_lock);
    if (value == m_value)
        return;
    m_value = value;
    if (value) {
        ++m_trueCnt;
        m_trueCond.wakeAll();
    } else {
        ++m_falseCnt;
        m_falseCond.wakeAll();
    }
}

void DblEvent::waitTrue(unsigned long timeout)
{
    QReadLocker lock(&m_lock);
    if (!m_value)
        waitForCount(m_trueCond, m_lock, m_trueCnt, timeout);
}

void DblEvent::waitFlse(unsigned long timeout)
{
    QReadLocker lock(&m_lock);
    if (m_value)
        waitForCount(m_falseCond, m_lock, m_falseCnt, timeout);
}

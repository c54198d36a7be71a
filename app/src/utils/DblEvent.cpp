/*
 * A bool under a mutex with one condition for each value: set() wakes those waiting for the new
 * value, and a wait returns at once when the flag already has it.
 */
#include "utils/DblEvent.h"

DblEvent::DblEvent(bool value) : m_value(value) {}

bool DblEvent::get() const
{
    QMutexLocker lock(&m_lock);
    return m_value;
}

void DblEvent::set(bool value)
{
    QMutexLocker lock(&m_lock);
    // Waking before the store is fine, since waiters cannot go on until the mutex is released.
    if (value != m_value)
        (value ? m_trueCond : m_falseCond).wakeAll();
    m_value = value;
}

void DblEvent::waitTrue(unsigned long timeout)
{
    QMutexLocker lock(&m_lock);
    if (!m_value)
        m_trueCond.wait(m_lock, timeout);
}

void DblEvent::waitFlse(unsigned long timeout)
{
    QMutexLocker lock(&m_lock);
    if (m_value)
        m_falseCond.wait(m_lock, timeout);
}

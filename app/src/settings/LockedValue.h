#pragma once

#include <QMutex>
#include <QMutexLocker>

// A setting that worker threads read while the GUI thread may assign it. Readers get a
// copy taken under the lock, so they never see a value half-way through assignment.
template <class T>
class LockedValue
{
public:
    LockedValue() = default;
    explicit LockedValue(const T& value) : m_value(value) {}
    LockedValue(const LockedValue&) = delete;
    LockedValue& operator=(const LockedValue&) = delete;

    LockedValue& operator=(const T& value)
    {
        QMutexLocker lock(&m_mutex);
        m_value = value;
        return *this;
    }

    T get() const
    {
        QMutexLocker lock(&m_mutex);
        return m_value;
    }
    operator T() const { return get(); }

private:
    mutable QMutex m_mutex;
    T m_value{};
};

#pragma once

#include "utils/EventCond.h"

#include <QMutex>

// A flag another thread can wait on until it becomes true. Time-outs are milliseconds;
// ULONG_MAX waits forever.
class WaitEvent
{
public:
    explicit WaitEvent(bool value);
    WaitEvent(const WaitEvent&) = delete;
    WaitEvent& operator=(const WaitEvent&) = delete;

    bool get() const;
    void set(bool value);
    // True when the flag was already true or a set(true) came before the time-out.
    bool waitTrue(unsigned long timeout);

private:
    bool m_value;
    mutable QMutex m_lock;
    EventCond m_trueCond;
};

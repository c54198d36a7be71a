#pragma once

#include "utils/EventCond.h"

#include <QMutex>

// A flag another thread can wait on until it becomes true or false. Time-outs are
// milliseconds; ULONG_MAX waits forever.
class DblEvent
{
public:
    explicit DblEvent(bool value);
    DblEvent(const DblEvent&) = delete;
    DblEvent& operator=(const DblEvent&) = delete;

    bool get() const;
    void set(bool value);
    void waitTrue(unsigned long timeout);
    void waitFlse(unsigned long timeout);

private:
    bool m_value;
    mutable QMutex m_lock;
    EventCond m_trueCond;
    EventCond m_falseCond;
};

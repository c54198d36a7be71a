#pragma once

#include "back/printer/ComCmd.h"

#include <QSharedPointer>

#include <condition_variable>
#include <list>
#include <mutex>
#include <utility>

// The commands waiting on one connection, lower priority numbers first and equal numbers
// in arrival order. Any thread may push; the connection thread takes.
class ComCmdQue
{
public:
    // With dropIfSameType, a command of a class already queued is not added.
    void pushBack(QSharedPointer<ComCmd> cmd, int priority, bool dropIfSameType);
    // Waits up to `ms` (a push ends the wait early), then takes the head, or null.
    QSharedPointer<ComCmd> popFront(unsigned long ms);
    void clear();

private:
    std::mutex m_mutex;
    std::condition_variable m_pushed;
    std::list<std::pair<QSharedPointer<ComCmd>, int>> m_entries;
};

/*
 * Keeps the list sorted as commands are pushed, so that taking one only removes the head; one
 * mutex guards the list.
 */
#include "back/printer/ComCmdQue.h"

#include <algorithm>
#include <chrono>

void ComCmdQue::pushBack(QSharedPointer<ComCmd> cmd, int priority, bool dropIfSameType)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The class alone decides, whatever the priority of the queued command.
    if (dropIfSameType &&
        std::any_of(m_entries.begin(), m_entries.end(),
                    [&](const auto& entry) { return entry.first->isSameType(cmd.data()); }))
        return;
    // Walks back from the tail past larger numbers only: with 1, 3, 3 queued, a new 1 lands second
    // and a new 3 last.
    auto at = m_entries.end();
    while (at != m_entries.begin() && std::prev(at)->second > priority)
        --at;
    m_entries.emplace(at, std::move(cmd), priority);
    m_pushed.notify_one();
}

QSharedPointer<ComCmd> ComCmdQue::popFront(unsigned long ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_pushed.wait_for(lock, std::chrono::milliseconds(ms));
    if (m_entries.empty())
        return {};
    QSharedPointer<ComCmd> head = std::move(m_entries.front().first);
    m_entries.pop_front();
    return head;
}

void ComCmdQue::clear()
{
    // Declared outside the locked block, so it outlives the lock and destroys the commands on
    // return.
    std::list<std::pair<QSharedPointer<ComCmd>, int>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        dropped.swap(m_entries);
    }
    // The commands go outside the lock: an upload command reports from its destructor.
}

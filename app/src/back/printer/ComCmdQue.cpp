#include "back/printer/ComCmdQue.h"

#include <algorithm>

void ComCmdQue::pushBack(QSharedPointer<ComCmd> cmd, int priority, bool dropIfSameType)
{
    QMutexLocker lock(&m_mutex);
    if (dropIfSameType &&
        std::any_of(m_entries.begin(), m_entries.end(),
                    [&](const auto& entry) { return entry.first->isSameType(cmd.data()); }))
        return;
    auto at = m_entries.end();
    while (at != m_entries.begin() && std::prev(at)->second > priority)
        --at;
    m_entries.emplace(at, std::move(cmd), priority);
    m_pushed.wakeOne();
}

QSharedPointer<ComCmd> ComCmdQue::popFront(unsigned long ms)
{
    QMutexLocker lock(&m_mutex);
    m_pushed.wait(&m_mutex, ms);
    if (m_entries.empty())
        return {};
    QSharedPointer<ComCmd> head = std::move(m_entries.front().first);
    m_entries.pop_front();
    return head;
}

void ComCmdQue::clear()
{
    std::list<std::pair<QSharedPointer<ComCmd>, int>> dropped;
    {
        QMutexLocker lock(&m_mutex);
        dropped.swap(m_entries);
    }
    // The commands go outside the lock: an upload command reports from its destructor.
}

/*
 * Joins chunks of any size into lines: "ab\ncd" queues "ab" and holds "cd", and a later "e\n"
 * completes "cde".
 */
#include "front/LineBuffer.h"

namespace engine {

void LineBuffer::append(const QByteArray& bytes)
{
    int from = 0;
    while (from < bytes.size()) {
        const int feed = bytes.indexOf('\n', from);
        const int end = feed < 0 ? bytes.size() : feed;
        const int room = maxLine - m_partial.size();
        // Of a 1500-byte line the first 1024 bytes are kept; the rest is skipped up to its line
        // feed, where the next line starts afresh.
        if (room > 0)
            m_partial.append(bytes.constData() + from, qMin(room, end - from));
        if (feed < 0)
            return;
        finishLine();
        from = feed + 1;
    }
}

bool LineBuffer::take(QByteArray& line)
{
    if (m_lines.empty())
        return false;
    line = m_lines.front();
    m_lines.pop_front();
    return true;
}

QByteArray LineBuffer::takeRest()
{
    QByteArray rest;
    rest.swap(m_partial);
    return rest;
}

void LineBuffer::finishLine()
{
    if (m_partial.endsWith('\r'))
        m_partial.chop(1);
    m_lines.push_back(m_partial);
    m_partial.clear();
}

} // namespace engine

/*
 * Holds at most one left motion per printer under a mutex: a new note replaces the last, and
 * taking removes it.
 */
#include "back/printer/LeftMotions.h"

void LeftMotions::note(const QString& printer, const com::Com::AskedMotion& left)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Nothing left also clears an older entry, so a later take cannot return it.
    if (left.kinds == 0)
        m_left.erase(printer);
    else
        m_left[printer] = left;
}

com::Com::AskedMotion LeftMotions::take(const QString& printer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_left.find(printer);
    if (found == m_left.end())
        return {};
    const com::Com::AskedMotion left = found->second;
    m_left.erase(found);
    return left;
}

int LeftMotions::secondsLeft(const com::Com::AskedMotion& left)
{
    const int64_t ms = left.kinds == 0 ? 0 : left.until - com::motion_time();
    // Adding 999 rounds up: 1 ms gives 1, 1000 ms gives 1, 1001 ms gives 2.
    return ms > 0 ? int((ms + 999) / 1000) : 0;
}

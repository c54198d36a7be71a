/*
 * Hashes and counts the bytes being sent, then compares both with the earlier check; a restart
 * empties both.
 */
#include "back/printer/UploadMatch.h"

void UploadMatch::add(const char* data, int length)
{
    m_sent.addData(data, length);
    m_sentBytes += length;
}

void UploadMatch::restart()
{
    m_sent.reset();
    m_sentBytes = 0;
}

bool UploadMatch::same() const
{
    return m_sentBytes == m_checked.bytes && m_sent.result() == m_checked.digest;
}

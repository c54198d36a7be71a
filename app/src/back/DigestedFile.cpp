/*
 * Computes a file's digest alongside a reader that may jump about in it. m_taken marks how far the
 * digest has come and m_pos where the next read starts; readData adds only bytes beyond m_taken,
 * and seek first reads any gap, so the digest never skips a part. finish reads the rest and hands
 * out the result.
 */
#include "back/DigestedFile.h"

#include <limits>
#include <vector>

namespace {
constexpr qint64 kReadOnBytes = 4 << 20;
} // namespace

qint64 DigestedFile::readData(char* data, qint64 maxSize)
{
    const qint64 got = QFile::readData(data, maxSize);
    if (!m_digested)
        return got;
    if (got < 0) {
        m_failed = true;
        return got;
    }
    const qint64 end = m_pos + got;
    if (end > m_taken && m_pos <= m_taken) {
        // With 100 bytes taken, a read of 80 from position 60 ends at 140: the first 40 are
        // skipped and the last 40 are added.
        m_hash.addData(data + (m_taken - m_pos), int(end - m_taken));
        m_taken = end;
    }
    // Only an empty answer to a real request proves the end; a short read does not.
    if (got == 0 && maxSize > 0 && m_pos >= m_taken)
        m_sawEnd = true;
    m_pos = end;
    return got;
}

bool DigestedFile::seek(qint64 pos)
{
    if (!m_digested)
        return QFile::seek(pos);
    if (pos > m_taken && !readOn(pos, {}))
        return false;
    if (!QFile::seek(pos))
        return false;
    m_pos = pos;
    return true;
}

bool DigestedFile::readOn(qint64 until, const Progress& progress)
{
    if (!QFile::seek(m_taken))
        return false;
    m_pos = m_taken;
    std::vector<char> block(static_cast<std::size_t>(kReadOnBytes));
    while (m_taken < until) {
        const qint64 got = read(block.data(), std::min(kReadOnBytes, until - m_taken));
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (progress && !progress(m_taken, size()))
            return false;
    }
    return true;
}

std::optional<PrintFileDigest> DigestedFile::finish(const Progress& progress)
{
    if (!m_digested)
        return PrintFileDigest{};
    bool stopped = false;
    // Remembers that the caller stopped the reading, since readOn also returns false on a read
    // error, which must give an unknown digest instead.
    const Progress told = [&](qint64 read, qint64 total) {
        stopped = progress && !progress(read, total);
        return !stopped;
    };
    if (!m_sawEnd && !m_failed && !readOn(std::numeric_limits<qint64>::max(), told) && stopped)
        return std::nullopt;
    if (m_failed || !m_sawEnd)
        return PrintFileDigest{};
    return PrintFileDigest{m_taken, m_hash.result()};
}

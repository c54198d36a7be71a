#include "settings/SafeIniFile.h"

#include "ReplacingFile.h"

#include <QFile>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Type codes of the version-4.0 stream that QSettings reads values with.
enum StreamType : quint32 { Bool = 1, Int = 2, UInt = 3, LongLong = 4, ULongLong = 5, Double = 6, Map = 8,
                            List = 9, String = 10, StringList = 11, DateTime = 16, Float = 38, Float4 = 135 };

// Reads big-endian numbers from a payload, failing instead of reading past its end.
class PayloadReader
{
public:
    explicit PayloadReader(const QByteArray& bytes) : m_bytes(bytes) {}

    bool atEnd() const { return m_at == m_bytes.size(); }
    bool skip(qint64 n)
    {
        if (n < 0 || n > m_bytes.size() - m_at)
            return false;
        m_at += static_cast<int>(n);
        return true;
    }
    bool u32(quint32& value)
    {
        if (m_bytes.size() - m_at < 4)
            return false;
        value = 0;
        for (int k = 0; k < 4; ++k)
            value = value << 8 | static_cast<quint8>(m_bytes[m_at++]);
        return true;
    }

private:
    const QByteArray& m_bytes;
    int m_at = 0;
};

// Bytes of a value of one of the plain kinds we write; -1 for any other kind.
int plainSize(quint32 type)
{
    switch (type) {
    case Bool: return 1;
    case Int: case UInt: case Float: case Float4: return 4;
    case LongLong: case ULongLong: case Double: return 8;
    case DateTime: return 9; // day number, milliseconds, time spec
    default: return -1;
    }
}

bool plainValue(PayloadReader& in)
{
    quint32 type = 0;
    return in.u32(type) && plainSize(type) >= 0 && in.skip(plainSize(type));
}

bool text(PayloadReader& in)
{
    quint32 bytes = 0;
    if (!in.u32(bytes))
        return false;
    return bytes == 0xFFFFFFFFu || (bytes % 2 == 0 && in.skip(bytes));
}

} // namespace

namespace {

// Each entry reads on its own, so a count claiming billions fails at the end of the bytes.
template <typename Entry> bool entries(PayloadReader& in, Entry&& entry)
{
    quint32 count = 0;
    if (!in.u32(count))
        return false;
    for (quint32 k = 0; k < count; ++k) {
        if (!entry())
            return false;
    }
    return true;
}

bool knownValue(PayloadReader& in, quint32 type)
{
    switch (type) {
    case Map: return entries(in, [&] { return text(in) && plainValue(in); });
    case List: return entries(in, [&] { return plainValue(in); });
    case StringList: return entries(in, [&] { return text(in); });
    case String: return text(in);
    default: return plainSize(type) >= 0 && in.skip(plainSize(type));
    }
}

} // namespace

namespace {

// How a date-time of the stream version the toolkit writes them with ends: its time spec, and
// for a fixed offset the offset, for a zone the zone's name.
enum TimeSpec : quint8 { LocalTime = 0, Utc = 1, OffsetFromUtc = 2, TimeZone = 3 };

} // namespace

bool SafeIniFile::dateTimeKnown(const QByteArray& payload)
{
    // Type, null flag, day (8 bytes), milliseconds (4), spec (1).
    constexpr int kSpecAt = 4 + 1 + 8 + 4;
    PayloadReader in(payload);
    quint32 type = 0;
    if (!in.u32(type) || type != DateTime || payload.size() <= kSpecAt || !in.skip(kSpecAt - 4 + 1))
        return false;
    quint32 offset = 0;
    switch (static_cast<quint8>(payload[kSpecAt])) {
    case LocalTime: case Utc: return in.atEnd();
    case OffsetFromUtc: return in.u32(offset) && in.atEnd();
    case TimeZone: return text(in) && in.atEnd(); // the zone's name
    default: return false;
    }
}

bool SafeIniFile::payloadKnown(const QByteArray& payload)
{
    PayloadReader in(payload);
    quint32 type = 0;
    return in.u32(type) && knownValue(in, type) && in.atEnd();
}


namespace {

// A file of garbage may fail the check on every line: the log names a few of its keys, once
// each, and counts the rest.
constexpr int kKeysLogged = 10;

} // namespace

void SafeIniFile::logDropped(const QString& path, const QStringList& dropped)
{
    QSet<QString> keys;
    for (const QString& key : dropped) {
        if (keys.contains(key))
            continue;
        keys.insert(key);
        if (keys.size() <= kKeysLogged)
            std::printf("Settings file (%s): value of %s is not of a kind we store, ignored\n", qUtf8Printable(path),
                        qUtf8Printable(key));
    }
    if (keys.size() > kKeysLogged)
        std::printf("Settings file (%s): %d more keys whose values are not of a kind we store, ignored\n",
                    qUtf8Printable(path), keys.size() - kKeysLogged);
}

namespace {

// A file that does not exist reads as empty, also where a folder of its path is a file: the
// settings then start from their defaults and their write tells why it failed.
bool missing(int error) { return error == ENOENT || error == ENOTDIR; }

int readAll(int fd, QByteArray& bytes)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            return SafeIniFile::kReadWhole;
        if (got > 0)
            bytes.append(buffer, int(got));
        else if (errno != EINTR)
            return errno;
    }
}

} // namespace

namespace {

// Another program that rewrites the file in place, or replaces it, while it is read leaves a
// mix of two versions; it is read again a few times before the file counts as not read whole.
constexpr int kReadTries = 5;

// Not blocking: a FIFO at the name would wait for a writer. Through the links the save follows
// alone: what the save would not write through is not read and copied either.
int openForRead(const QString& path)
{
    return cwmesh::ReplacingFile::openForReading(QFile::encodeName(path).toStdString(),
                                                 O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

// What any change of a file changes: its size, its times (to the nanosecond the file system
// keeps) or, where it was replaced, its node.
bool sameVersion(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
        && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec
        && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// One read of the open file: kReadWhole where it held one version all the time (the name
// still leading to it), else kChangedWhileRead or the system's error.
int readOnce(int fd, const QString& path, QByteArray& bytes)
{
    bytes.clear();
    struct stat before, after, named;
    if (::fstat(fd, &before) != 0)
        return errno;
    if (!S_ISREG(before.st_mode))
        return SafeIniFile::kNotAFile;
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return errno;
    const int cause = readAll(fd, bytes);
    if (cause != SafeIniFile::kReadWhole)
        return cause;
    const bool one = ::fstat(fd, &after) == 0 && sameVersion(before, after) && after.st_size == bytes.size()
        && ::stat(QFile::encodeName(path).constData(), &named) == 0 && sameVersion(after, named);
    return one ? SafeIniFile::kReadWhole : SafeIniFile::kChangedWhileRead;
}

} // namespace

int SafeIniFile::readWhole(const QString& path, QByteArray& bytes)
{
    bytes.clear();
    int cause = kChangedWhileRead;
    for (int attempt = 0; attempt < kReadTries && cause == kChangedWhileRead; ++attempt) {
        const int fd = openForRead(path);
        if (fd < 0)
            return missing(errno) ? kReadWhole : errno;
        cause = readOnce(fd, path, bytes);
        ::close(fd);
    }
    if (cause != kReadWhole)
        bytes.clear();
    return cause;
}

const char* SafeIniFile::causeForLog(int cause)
{
    switch (cause) {
    case kNotAFile: return "not a regular file";
    case kChangedWhileRead: return "the file changed while it was read";
    default: return std::strerror(cause);
    }
}

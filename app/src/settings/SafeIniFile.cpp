#include "settings/SafeIniFile.h"

#include "ReplacingFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSettings>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kVariantStart = "@Variant(";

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

// Qt's INI unescaping of one value: quotes, backslash escapes (greedy hexadecimal and octal
// codes), and unquoted commas that make the value a list. Leading blanks of each element and
// trailing blanks of unquoted ones are dropped.
QStringList valueElements(const QByteArray& raw)
{
    QStringList elements;
    QString current;
    bool inQuotes = false;
    bool quoted = false;
    int chopLimit = 0;
    int i = 0;
    const int n = raw.size();
    auto skipBlanks = [&] {
        while (i < n && (raw[i] == ' ' || raw[i] == '\t'))
            ++i;
        chopLimit = current.size();
    };
    auto chopTrailing = [&] {
        if (quoted)
            return;
        while (current.size() > chopLimit && (current.endsWith(QLatin1Char(' ')) || current.endsWith(QLatin1Char('\t'))))
            current.chop(1);
    };
    auto greedyCode = [&](int base) {
        uint value = 0;
        while (i < n) {
            const char c = raw[i];
            const int digit = c >= '0' && c <= '9' ? c - '0'
                            : c >= 'a' && c <= 'f' ? c - 'a' + 10
                            : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
            if (digit >= base)
                break;
            value = value * uint(base) + uint(digit);
            ++i;
        }
        current += QChar(static_cast<ushort>(value));
    };
    static const char simple[] = "a\ab\bf\fn\nr\rt\tv\v\"\"?\?''\\\\";
    skipBlanks();
    while (i < n) {
        const char c = raw[i];
        if (c == '\\') {
            if (++i >= n)
                break;
            const char e = raw[i++];
            const char* s = e ? std::strchr(simple, e) : nullptr;
            if (s && (s - simple) % 2 == 0)
                current += QLatin1Char(s[1]);
            else if (e == 'x')
                greedyCode(16);
            else if (e >= '0' && e <= '7') {
                --i;
                greedyCode(8);
            }
            chopLimit = current.size();
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipBlanks();
        } else if (c == ',' && !inQuotes) {
            chopTrailing();
            elements << current;
            current.clear();
            quoted = false;
            ++i;
            skipBlanks();
        } else {
            current += QChar(static_cast<uchar>(c));
            ++i;
        }
    }
    chopTrailing();
    elements << current;
    return elements;
}

bool elementSafe(const QString& element)
{
    if (!element.startsWith(QLatin1String(kVariantStart)) || !element.endsWith(QLatin1Char(')')))
        return true;
    return SafeIniFile::payloadKnown(element.toLatin1().mid(9).chopped(1));
}

// A line may need decoding only when it holds an '@' or an escape that could make one.
bool lineSafe(const QByteArray& line)
{
    if (!line.contains('@') && !line.contains('\\'))
        return true;
    // A quote left open could carry the value on into the next line, where it would not be
    // checked as a value: such a line is malformed anyway.
    int quotes = 0;
    for (int i = 0; i < line.size(); ++i) {
        if (line[i] == '\\')
            ++i;
        else if (line[i] == '"')
            ++quotes;
    }
    if (quotes % 2 != 0)
        return false;
    const int equals = line.indexOf('=');
    for (const QString& element : valueElements(line.mid(equals + 1))) {
        if (!elementSafe(element))
            return false;
    }
    return true;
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

bool SafeIniFile::payloadKnown(const QByteArray& payload)
{
    PayloadReader in(payload);
    quint32 type = 0;
    return in.u32(type) && knownValue(in, type) && in.atEnd();
}


QByteArray SafeIniFile::withoutUnsafeValues(const QByteArray& text, QStringList* dropped)
{
    QByteArray kept;
    kept.reserve(text.size());
    int start = 0;
    while (start < text.size()) {
        // A backslash takes the next byte with it, a line break included: the line goes on.
        int end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            end += text[end] == '\\' ? 2 : 1;
        end = qMin(end, text.size());
        const QByteArray line = text.mid(start, end - start);
        if (lineSafe(line))
            kept += line;
        else if (dropped)
            *dropped << QString::fromUtf8(line.left(qMax(0, line.indexOf('='))).trimmed());
        if (end < text.size())
            kept += text[end];
        start = end + 1;
    }
    return kept;
}

namespace {

// A file of garbage may fail the check on every line: the log names a few of its keys, once
// each, and counts the rest.
constexpr int kKeysLogged = 10;

void logDropped(const QString& path, const QStringList& dropped)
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

} // namespace

bool SafeIniFile::readGuarded(const QString& path, QByteArray& safe, bool* anyDropped)
{
    safe.clear();
    if (anyDropped)
        *anyDropped = false;
    const QFileInfo info(path);
    if (!info.exists())
        return true;
    QFile in(path);
    if (!info.isFile() || !in.open(QIODevice::ReadOnly))
        return false;
    QStringList dropped;
    safe = SafeIniFile::withoutUnsafeValues(in.readAll(), &dropped);
    logDropped(path, dropped);
    if (anyDropped)
        *anyDropped = !dropped.isEmpty();
    return true;
}

QString SafeIniFile::cleanInPlace(const QString& path)
{
    QByteArray safe;
    bool dropped = false;
    if (!readGuarded(path, safe, &dropped))
        return QString();
    if (!dropped)
        return path;
    if (cwmesh::ReplacingFile::replace(QFile::encodeName(path).toStdString(), safe.constData(),
                                       std::size_t(safe.size())))
        return path;
    // Left as it is, the file would reach the deserializer at every read.
    std::printf("Cannot rewrite the settings file (%s) without them\n", qUtf8Printable(path));
    return QString();
}

SafeIniFile::SafeIniFile(const QString& path)
{
    QByteArray safe;
    bool dropped = false;
    if (!readGuarded(path, safe, &dropped))
        return;
    if (!dropped) {
        m_path = path;
        return;
    }
    m_copy = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("strativo-ini-XXXXXX")));
    if (m_copy->open() && m_copy->write(safe) == safe.size() && m_copy->flush())
        m_path = m_copy->fileName();
}

// Read back through the same guard every reader of the file goes through. Every line the settings
// writer writes ends in a line feed: a file cut inside its last value holds every key but lacks it.
bool SafeIniFile::holdsAllKeys(const QString& path, QStringList keys)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        return false;
    const SafeIniFile checked(path);
    if (checked.readablePath().isEmpty())
        return false;
    const QSettings back(checked.readablePath(), QSettings::IniFormat);
    QStringList found = back.allKeys();
    found.sort();
    keys.sort();
    return back.status() == QSettings::NoError && found == keys;
}

// The settings writer keeps no reason: trying what it did tells it. A file beside the target of
// the size the settings now take, and some room to grow, is written and thrown away.
int SafeIniFile::probedCause(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return SafeIniFile::kNotAFile;
    // A name too long, or a file where a folder of the path belongs, tells itself.
    struct stat named;
    if (::stat(QFile::encodeName(path).constData(), &named) != 0 && errno != ENOENT)
        return errno;
    constexpr qint64 kGrowth = 4096;
    cwmesh::ReplacingFile probe(QFile::encodeName(path).toStdString(), "probe");
    errno = 0;
    if (!probe.open())
        return errno != 0 ? errno : SafeIniFile::kNoCause;
    const std::string bytes(static_cast<std::size_t>(info.size() + kGrowth), '\n');
    errno = 0;
    if (!probe.write(bytes.data(), bytes.size()) || ::fsync(probe.handle()) != 0)
        return errno != 0 ? errno : SafeIniFile::kNoCause;
    return SafeIniFile::kNoCause;
}

namespace {

const char* causeForLog(int cause)
{
    switch (cause) {
    case SafeIniFile::kNotAFile: return "not a regular file";
    case SafeIniFile::kIncomplete: return "the file put in place is incomplete";
    case SafeIniFile::kNoCause: return "no reason given";
    default: return std::strerror(cause);
    }
}

} // namespace

void SafeIniFile::logUnwritten(const Unwritten& failure)
{
    std::printf("Fail To Write Settings File(%s): %s; %s\n", qUtf8Printable(failure.path), causeForLog(failure.cause),
                failure.kept ? "the file keeps what it held before" : "no file was made");
}

#include "settings/WholeIniFile.h"

#include "settings/IniLock.h"

#include "ReplacingFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Another copy holds the lock only while it writes a small file; a copy that hangs while it
// holds it makes this write fail, told, rather than the program hang.
constexpr int kLockWaitMs = 5000;

std::string native(const QString& path) { return QFile::encodeName(path).toStdString(); }

int putInPlace(const QString& target, const QByteArray& bytes)
{
    const QFileInfo info(target);
    if (info.exists() && !info.isFile())
        return WholeIniFile::kNotAFile;
    cwmesh::ReplacingFile file(native(target));
    errno = 0;
    if (file.open() && file.write(bytes.constData(), std::size_t(bytes.size())) && file.commit())
        return WholeIniFile::kWritten;
    return errno != 0 ? errno : WholeIniFile::kNoCause;
}

// Where the lock file could not be made the toolkit keeps no reason: trying to make a file
// beside the target tells it.
int lockCause(IniLock::Result locked, const QString& target)
{
    if (locked == IniLock::kHeld)
        return WholeIniFile::kNotLocked;
    if (locked == IniLock::kNotAFile)
        return WholeIniFile::kLockNotAFile;
    cwmesh::ReplacingFile probe(native(target), "probe");
    errno = 0;
    if (!probe.open() || !probe.write("\n", 1) || ::fsync(probe.handle()) != 0)
        return errno != 0 ? errno : WholeIniFile::kNoCause;
    return WholeIniFile::kNotLocked;
}

// Compared as read back: a text read from the file ("true", "0.3") equals the value it stands
// for, whichever way an earlier writer rendered it.
bool sameValue(const QVariant& known, const QVariant& value)
{
    if (IniText::encodeValue(known) == IniText::encodeValue(value))
        return true;
    QVariant converted = known;
    return known.userType() == QMetaType::QString && value.userType() != QMetaType::QString
        && converted.convert(value.userType()) && converted == value;
}

const char* causeForLog(int cause)
{
    switch (cause) {
    case WholeIniFile::kNoCause: return "no reason given";
    case WholeIniFile::kNotLocked: return "another copy of the program held its lock";
    case WholeIniFile::kNotReadWhole: return "it could not be read whole, so it is left as it is";
    case WholeIniFile::kLockNotAFile: return "the name of its lock (the file's name and \".lock\") is held by no file; "
                                             "remove what holds it";
    default: return SafeIniFile::causeForLog(cause);
    }
}

bool ownRegularFile(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode)
        && info.st_uid == ::geteuid();
}

bool sameFile(const QString& a, const QString& b)
{
    struct stat x, y;
    return ::stat(QFile::encodeName(a).constData(), &x) == 0 && ::stat(QFile::encodeName(b).constData(), &y) == 0
        && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// Every line an INI writer writes ends in a line feed, and a settings file it wrote is never
// empty: a file cut short lacks the last one.
bool endsWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return false;
    file.seek(file.size() - 1);
    return file.read(1) == "\n";
}

// Earlier writers kept a second name of the old file (tag "keep") while the toolkit wrote the
// new one, and a kill could leave it. Where the file it stood for is cut, it is the good copy and
// comes back under the name; else it is only a second name and goes.
int settleKeptNames(const QString& target, const QStringList& names)
{
    const std::string targetName = native(QFileInfo(target).fileName());
    int removed = 0;
    for (const QString& name : names) {
        const QString kept = QFileInfo(target).dir().filePath(name);
        if (!cwmesh::ReplacingFile::isTemporaryOf(native(name), targetName, "keep") || !ownRegularFile(kept))
            continue;
        if (sameFile(kept, target) || endsWhole(target))
            removed += QFile::remove(kept) ? 1 : 0;
        else if (::rename(QFile::encodeName(kept).constData(), QFile::encodeName(target).constData()) == 0)
            ++removed;
    }
    return removed;
}

// The lock file of a writer that ended goes too. Other names beside the file are left alone: a
// name of the file plus a few letters and digits may be a copy the user made ("config.bak001"),
// and nothing tells it from what an earlier version's writer left.
int removeStaleLock(const QString& target) { return IniLock::removeStale(target) ? 1 : 0; }

} // namespace

WholeIniFile::WholeIniFile(const QString& target) : m_target(target), m_readCause(read())
{
    m_known = m_text.values();
    if (m_lastLineOpen) {
        m_openKey = m_text.lastKey();
        m_openValue = m_text.values().value(m_openKey);
    }
}

int WholeIniFile::read()
{
    m_seen = stampOf(m_target);
    QByteArray bytes;
    const int cause = SafeIniFile::readWhole(m_target, bytes);
    if (cause != SafeIniFile::kReadWhole) {
        std::printf("Settings file (%s) not read whole: %s; its defaults are used, and it is left as it is\n",
                    qUtf8Printable(m_target), SafeIniFile::causeForLog(cause));
        return cause;
    }
    m_text = IniText(bytes);
    m_lastLineOpen = !bytes.isEmpty() && bytes.back() != '\n' && bytes.back() != '\r';
    SafeIniFile::logDropped(m_target, m_text.dropped());
    return cause;
}

WholeIniFile::Stamp WholeIniFile::stampOf(const QString& path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {info.st_dev, info.st_ino, info.st_size,
            static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
}

void WholeIniFile::beginGroup(const QString& group) { m_group += group + QLatin1Char('/'); }

void WholeIniFile::endGroup()
{
    const int slash = m_group.lastIndexOf(QLatin1Char('/'), -2);
    m_group = m_group.left(slash + 1);
}

QString WholeIniFile::fullKey(const QString& key) const { return m_group + key; }

QMap<QString, QVariant> WholeIniFile::current() const
{
    QMap<QString, QVariant> values = m_text.values();
    for (auto it = m_changes.begin(); it != m_changes.end(); ++it) {
        if (it.value())
            values.insert(it.key(), *it.value());
        else
            values.remove(it.key());
    }
    return values;
}

// What the caller reads it holds from then on: after a re-read brought another copy's value,
// handing the value read before is a change again. A key the file lacks reads as the default,
// which the caller holds as well.
QVariant WholeIniFile::value(const QString& key, const QVariant& defaultValue) const
{
    const QString full = fullKey(key);
    const auto change = m_changes.find(full);
    if (change != m_changes.end())
        return change.value() ? *change.value() : defaultValue;
    const auto read = m_text.values().find(full);
    if (read != m_text.values().end()) {
        m_known.insert(full, read.value());
        return read.value();
    }
    if (defaultValue.isValid())
        m_assumed.insert(full, defaultValue);
    return defaultValue;
}

bool WholeIniFile::contains(const QString& key) const
{
    const auto change = m_changes.find(fullKey(key));
    return change != m_changes.end() ? bool(change.value()) : m_text.values().contains(fullKey(key));
}

QStringList WholeIniFile::allKeys() const
{
    QStringList keys;
    const QMap<QString, QVariant> values = current();
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (it.key().startsWith(m_group))
            keys << it.key().mid(m_group.size());
    }
    return keys;
}

void WholeIniFile::setValue(const QString& key, const QVariant& value)
{
    const QString full = fullKey(key);
    const auto known = m_known.find(full);
    if (known != m_known.end() && sameValue(known.value(), value))
        m_changes.remove(full);
    else
        m_changes.insert(full, value);
}

// Every key of the file as last read goes, also one another copy added that this copy learned
// at a re-read; a key the file lacks has nothing to remove, and a value set for it later is
// this copy's, even where it equals the default it was read with.
void WholeIniFile::remove(const QString& key)
{
    const QString full = fullKey(key);
    const auto under = [&](const QString& k) {
        return key.isEmpty() ? k.startsWith(m_group) : k == full || k.startsWith(full + QLatin1Char('/'));
    };
    QSet<QString> removed;
    const QMap<QString, QVariant>* const lists[] = {&m_known, &m_text.values()};
    for (const QMap<QString, QVariant>* keys : lists) {
        for (auto it = keys->begin(); it != keys->end(); ++it) {
            if (under(it.key()))
                removed.insert(it.key());
        }
    }
    for (auto it = m_changes.begin(); it != m_changes.end(); ++it) {
        if (under(it.key()))
            removed.insert(it.key());
    }
    for (const QString& k : removed) {
        m_assumed.remove(k);
        if (m_text.values().contains(k)) {
            m_changes.insert(k, std::nullopt);
        } else {
            m_changes.remove(k);
            m_known.remove(k);
        }
    }
}

int WholeIniFile::write()
{
    if (!readWhole()) {
        logUnwritten(unwritten(m_target, kNotReadWhole));
        return kNotReadWhole;
    }
    if (m_changes.isEmpty())
        return kWritten;
    // A missing folder is made, as the toolkit's own writer makes it, before its lock is taken.
    QDir().mkpath(QFileInfo(m_target).absolutePath());
    IniLock lock(m_target);
    const IniLock::Result locked = lock.lock(kLockWaitMs);
    const int cause = locked == IniLock::kLocked ? writeLocked() : lockCause(locked, m_target);
    if (cause != kWritten)
        logUnwritten(unwritten(m_target, cause));
    return cause;
}

// What another copy wrote since this one last read or wrote the file is taken in first: its
// changes stay, as this copy's go onto them.
int WholeIniFile::writeLocked()
{
    if (!(stampOf(m_target) == m_seen)) {
        m_readCause = read();
        if (!readWhole())
            return m_readCause;
    }
    keepWhatOthersAdded();
    IniText next = m_text;
    for (auto it = m_changes.begin(); it != m_changes.end(); ++it) {
        if (it.value())
            next.setValue(it.key(), *it.value());
        else
            next.remove(it.key());
    }
    const int cause = putInPlace(m_target, next.text());
    if (cause != kWritten)
        return cause;
    m_seen = stampOf(m_target);
    m_text = next;
    for (auto it = m_changes.begin(); it != m_changes.end(); ++it) {
        if (it.value())
            m_known.insert(it.key(), next.values().value(it.key()));
        else
            m_known.remove(it.key());
    }
    for (auto it = m_changes.begin(); it != m_changes.end(); ++it)
        m_assumed.remove(it.key());
    m_changes.clear();
    m_openKey.clear();
    return kWritten;
}

// A key the file lacked when this copy read it was read as its default; handed back as that
// default, it is no value the user set here. Where another copy wrote the key meanwhile, its
// value stays rather than the default going over it.
void WholeIniFile::keepWhatOthersAdded()
{
    // The value of a last line read open may be cut; where the file now holds another, the line
    // was written on, and its value stays.
    const auto open = m_changes.find(m_openKey);
    if (!m_openKey.isEmpty() && open != m_changes.end() && m_text.values().value(m_openKey) != m_openValue)
        m_changes.erase(open);
    for (auto it = m_assumed.begin(); it != m_assumed.end(); ++it) {
        const auto change = m_changes.find(it.key());
        if (change != m_changes.end() && change.value() && sameValue(it.value(), *change.value())
            && m_text.values().contains(it.key())) {
            m_changes.erase(change);
            m_known.insert(it.key(), it.value());
        }
    }
}

WholeIniFile::Unwritten WholeIniFile::unwritten(const QString& target, int cause)
{
    return {target, cause, cause != kWritten && QFileInfo(target).isFile()};
}

void WholeIniFile::logUnwritten(const Unwritten& failure)
{
    std::printf("Fail To Write Settings File(%s): %s; %s\n", qUtf8Printable(failure.path), causeForLog(failure.cause),
                failure.kept ? "the file keeps what it held before" : "no file was made");
}

int WholeIniFile::removeLeftovers(const QString& target)
{
    const std::string path = native(target);
    int removed = cwmesh::ReplacingFile::removeLeftovers(path) + cwmesh::ReplacingFile::removeLeftovers(path, "probe");
    const QStringList names = QFileInfo(target).dir().entryList(QDir::Files | QDir::Hidden | QDir::System);
    removed += settleKeptNames(target, names);
    return removed + removeStaleLock(target);
}

int WholeIniFile::removeLeftoversIn(const QString& folder, const QString& suffix)
{
    // A name cut at the length limit no longer shows the file it stood for: the replacing
    // writer's clean-up of the folder knows it by its pattern.
    int removed = cwmesh::ReplacingFile::removeLeftoversIn(native(folder), native(suffix))
        + cwmesh::ReplacingFile::removeLeftoversIn(native(folder), native(suffix), "probe");
    QSet<QString> targets;
    const QString mark = suffix + QLatin1Char('.');
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const int at = name.indexOf(mark, 0, Qt::CaseInsensitive); // as the folder's scan takes them
        if (at > 0)
            targets.insert(name.left(at + suffix.size()));
    }
    for (const QString& name : targets)
        removed += removeLeftovers(QDir(folder).filePath(name));
    return removed;
}

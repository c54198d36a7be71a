#include "settings/WholeIniFile.h"

#include "ReplacingFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QSet>

#include <cerrno>
#include <string>

#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kCopyFolder = QStringLiteral("strativo-settings-");

int lockFolder(int fd, int operation)
{
    int result;
    do
        result = ::flock(fd, operation);
    while (result != 0 && errno == EINTR);
    return result;
}

// True when the open folder still lies at path: a remover may have taken it away before the
// lock was held.
bool liesAt(int fd, const QByteArray& path)
{
    struct stat named, open;
    return ::lstat(path.constData(), &named) == 0 && ::fstat(fd, &open) == 0 && named.st_dev == open.st_dev
        && named.st_ino == open.st_ino;
}

// The folders of the copies alive: an owner that lives as long as the process (the settings
// manager) is never destroyed, and its folder goes as the process ends. An end without the exit
// handlers (a kill) leaves it to the next start.
class LiveFolders
{
public:
    ~LiveFolders()
    {
        for (const QString& folder : m_folders)
            QDir(folder).removeRecursively();
    }
    void add(const QString& folder)
    {
        const QMutexLocker lock(&m_mutex);
        m_folders.insert(folder);
    }
    void remove(const QString& folder)
    {
        const QMutexLocker lock(&m_mutex);
        m_folders.remove(folder);
    }

private:
    QMutex m_mutex;
    QSet<QString> m_folders;
};

LiveFolders& liveFolders()
{
    static LiveFolders folders;
    return folders;
}

// Makes a private folder of a fresh name in the system's temporary folder and locks it; its
// descriptor, or -1.
int makeLockedFolder(QString& path)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = QFile::encodeName(QDir::temp().filePath(kCopyFolder + QStringLiteral("XXXXXX")));
        if (!::mkdtemp(name.data()))
            return -1;
        const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            ::rmdir(name.constData());
            return -1;
        }
        lockFolder(fd, LOCK_EX);
        if (liesAt(fd, name)) {
            path = QFile::decodeName(name);
            return fd;
        }
        ::close(fd);
    }
    return -1;
}

std::string native(const QString& path) { return QFile::encodeName(path).toStdString(); }

int putInPlace(const QString& target, const QByteArray& bytes)
{
    const QFileInfo info(target);
    if (info.exists() && !info.isFile())
        return SafeIniFile::kNotAFile;
    // A missing folder is made, as the toolkit's own writer makes it.
    QDir().mkpath(info.absolutePath());
    cwmesh::ReplacingFile file(native(target));
    errno = 0;
    if (file.open() && file.write(bytes.constData(), std::size_t(bytes.size())) && file.commit())
        return SafeIniFile::kWritten;
    return errno != 0 ? errno : SafeIniFile::kNoCause;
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

// The toolkit's temporary name of a file: its name, a dot and six random letters and digits.
// Six small letters alone may be a word ("config.backup"), a name someone gave a copy: such a
// name is left alone.
bool isToolkitTemporary(const QString& name, const QString& targetName)
{
    if (name.size() != targetName.size() + 7 || !name.startsWith(targetName + QLatin1Char('.')))
        return false;
    bool word = true;
    for (const QChar c : name.right(6)) {
        if (c.unicode() >= 128 || !c.isLetterOrNumber())
            return false;
        word = word && c.isLower();
    }
    return !word;
}

// The toolkit's writer makes its temporary files while it holds the lock file "<target>.lock":
// whoever may take the lock knows that writer has ended. Taking it removes a stale lock file too.
int removeToolkitTemporaries(const QString& target, const QStringList& names)
{
    const QString targetName = QFileInfo(target).fileName();
    QStringList temporaries;
    for (const QString& name : names) {
        if (isToolkitTemporary(name, targetName))
            temporaries << QFileInfo(target).dir().filePath(name);
    }
    const QString lockName = target + QStringLiteral(".lock");
    if (temporaries.isEmpty() && !QFileInfo::exists(lockName))
        return 0;
    QLockFile lock(lockName);
    if (!lock.tryLock(0))
        return 0;
    int removed = 0;
    for (const QString& path : temporaries) {
        if (ownRegularFile(path) && QFile::remove(path))
            ++removed;
    }
    lock.unlock();
    return removed;
}

} // namespace

WholeIniFile::WholeIniFile(const QString& target) : m_target(target), m_folderHandle(makeLockedFolder(m_folder))
{
    // Always absolute: an empty name would stand for the current folder.
    if (m_folderHandle >= 0 && QFileInfo(m_folder).isAbsolute()) {
        m_copy = QDir(m_folder).filePath(QStringLiteral("copy.ini"));
        liveFolders().add(m_folder);
    }
    takeTarget();
    m_settings = std::make_unique<QSettings>(m_copy, QSettings::IniFormat);
}

// The folder goes while it is still locked: no remover is at it meanwhile.
WholeIniFile::~WholeIniFile()
{
    m_settings.reset();
    if (m_folderHandle < 0)
        return;
    if (m_copy.isEmpty()) {
        ::close(m_folderHandle);
        return;
    }
    liveFolders().remove(m_folder);
    QDir(m_folder).removeRecursively();
    ::close(m_folderHandle);
}

int WholeIniFile::removeEndedCopies()
{
    int removed = 0;
    const QDir temp = QDir::temp();
    for (const QString& name : temp.entryList({kCopyFolder + QStringLiteral("*")}, QDir::Dirs | QDir::Hidden)) {
        const QByteArray path = QFile::encodeName(temp.filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info;
        if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && lockFolder(fd, LOCK_EX | LOCK_NB) == 0
            && liesAt(fd, path) && QDir(QFile::decodeName(path)).removeRecursively())
            ++removed;
        ::close(fd);
    }
    return removed;
}

WholeIniFile::Stamp WholeIniFile::stampOf(const QString& path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {info.st_dev, info.st_ino, info.st_size,
            static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
}

bool WholeIniFile::takeTarget()
{
    m_seen = stampOf(m_target);
    QByteArray safe;
    if (!SafeIniFile::readGuarded(m_target, safe))
        safe.clear(); // no regular file: nothing to take
    if (!safe.isEmpty() && !safe.endsWith('\n'))
        safe += '\n';
    if (m_copy.isEmpty())
        return false;
    const Stamp before = stampOf(m_copy);
    QFile copy(m_copy);
    if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate) || copy.write(safe) != safe.size() || !copy.flush())
        return false;
    // QSettings reads its file again when its size or time changed since it last did: the time
    // moves on even where the new text came within the same tick.
    if (before.size >= 0) {
        const long long later = before.modified + 1000000000LL;
        const timespec times[2] = {{0, UTIME_OMIT}, {time_t(later / 1000000000LL), long(later % 1000000000LL)}};
        ::futimens(copy.handle(), times);
    }
    return true;
}

int WholeIniFile::write()
{
    if (!(stampOf(m_target) == m_seen))
        takeTarget();
    m_settings->sync();
    int cause = SafeIniFile::kWritten;
    QFile copy(m_copy);
    if (!SafeIniFile::holdsAllKeys(m_copy, m_settings->allKeys()) || !copy.open(QIODevice::ReadOnly)) {
        cause = SafeIniFile::probedCause(m_copy.isEmpty() ? QDir::temp().filePath(QStringLiteral("copy.ini")) : m_copy);
        if (cause == SafeIniFile::kNoCause)
            cause = SafeIniFile::kIncomplete;
    } else {
        cause = putInPlace(m_target, copy.readAll());
    }
    if (cause == SafeIniFile::kWritten) {
        m_seen = stampOf(m_target);
        return cause;
    }
    SafeIniFile::logUnwritten(unwritten(m_target, cause));
    return cause;
}

SafeIniFile::Unwritten WholeIniFile::unwritten(const QString& target, int cause)
{
    return {target, cause, cause != SafeIniFile::kWritten && QFileInfo(target).isFile()};
}

int WholeIniFile::removeLeftovers(const QString& target)
{
    const std::string path = native(target);
    int removed = cwmesh::ReplacingFile::removeLeftovers(path) + cwmesh::ReplacingFile::removeLeftovers(path, "probe");
    const QStringList names = QFileInfo(target).dir().entryList(QDir::Files | QDir::Hidden | QDir::System);
    removed += settleKeptNames(target, names);
    return removed + removeToolkitTemporaries(target, names);
}

int WholeIniFile::removeLeftoversIn(const QString& folder, const QString& suffix)
{
    QSet<QString> targets;
    const QString mark = suffix + QLatin1Char('.');
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const int at = name.indexOf(mark, 0, Qt::CaseInsensitive); // as the folder's scan takes them
        if (at > 0)
            targets.insert(name.left(at + suffix.size()));
    }
    int removed = 0;
    for (const QString& name : targets)
        removed += removeLeftovers(QDir(folder).filePath(name));
    return removed;
}

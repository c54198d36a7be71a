#include "settings/IniLock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSysInfo>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How often a lock held by a live writer is tried again.
constexpr int kStepMs = 100;

QString lockNameOf(const QString& target) { return target + QStringLiteral(".lock"); }

enum class LockState { Free, Held, NotAFile };

// The toolkit's lock file names its writer: process id, program, host.
bool writerEnded(int fd)
{
    char text[512];
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    if (got <= 0)
        return false; // made this instant, not yet written: its writer lives
    const QList<QByteArray> lines = QByteArray(text, int(got)).split('\n');
    bool number = false;
    const qint64 pid = lines.value(0).toLongLong(&number);
    const QByteArray host = lines.value(2);
    if (!number || pid <= 0 || (!host.isEmpty() && host != QSysInfo::machineHostName().toUtf8()))
        return false;
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// A writer holds an exclusive flock on its lock file as long as it lives. One that is free and
// names a process that has ended is stale, and goes; its node is checked once more so a lock
// another copy made meanwhile under the name stays.
LockState settle(const QString& name)
{
    const QByteArray path = QFile::encodeName(name);
    struct stat named;
    if (::lstat(path.constData(), &named) != 0)
        return LockState::Free;
    if (!S_ISREG(named.st_mode))
        return LockState::NotAFile;
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return LockState::Held;
    bool stale = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && writerEnded(fd);
    struct stat opened, still;
    stale = stale && ::fstat(fd, &opened) == 0 && ::lstat(path.constData(), &still) == 0
        && opened.st_dev == still.st_dev && opened.st_ino == still.st_ino && ::unlink(path.constData()) == 0;
    ::close(fd);
    return stale ? LockState::Free : LockState::Held;
}

} // namespace

IniLock::IniLock(const QString& target) : m_name(lockNameOf(target)), m_lock(m_name) {}

IniLock::Result IniLock::lock(int waitMs)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (settle(m_name) == LockState::NotAFile)
            return kNotAFile;
        if (m_lock.tryLock(kStepMs))
            return kLocked;
        if (m_lock.error() != QLockFile::LockFailedError)
            return kOther;
        if (waited.hasExpired(waitMs))
            return kHeld;
    }
}

bool IniLock::removeStale(const QString& target)
{
    const QString name = lockNameOf(target);
    struct stat named;
    if (::lstat(QFile::encodeName(name).constData(), &named) != 0)
        return false;
    if (settle(name) == LockState::Free)
        return true;
    // The toolkit's own judgement too: a lock older than any write takes.
    QLockFile lock(name);
    if (!lock.tryLock(0))
        return false;
    lock.unlock();
    return true;
}

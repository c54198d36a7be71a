#include "front/TempFileMgr.h"

#include "TempFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSharedMemory>

#include <atomic>
#include <cstdlib>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>
#endif

namespace engine {

namespace {

QString markKey(const QString& owner)
{
    return QStringLiteral("VX_%1").arg(owner);
}

#ifdef Q_OS_UNIX
// Whether process pid is gone, or killed and not yet reaped by its parent: a start right
// after a kill finds it so, and it runs no more.
bool processGone(pid_t pid)
{
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // The state follows the name, which is in parentheses and may hold any character.
    const QByteArray line = stat.readAll();
    const int nameEnd = line.lastIndexOf(')');
    return nameEnd >= 0 && line.mid(nameEnd + 2, 1) == "Z";
}
#endif

// Some platforms keep a segment after its process was killed; the process table does not
// lie. Anything that is not a process id, or a process we may not signal, counts as running.
bool processEnded(const QString& owner)
{
#ifdef Q_OS_UNIX
    bool isNumber = false;
    const qint64 pid = owner.toLongLong(&isNumber);
    if (!isNumber || pid <= 0 || pid != qint64(pid_t(pid)))
        return false;
    return processGone(pid_t(pid));
#else
    Q_UNUSED(owner);
    return false;
#endif
}

#ifdef Q_OS_UNIX
// A process that runs and belongs to this user: a copy of the program that may still use what
// it made. A number the system has handed to another user's process since is not one.
bool ownProcessRuns(pid_t pid)
{
    if (pid <= 0 || processGone(pid))
        return false;
    const QFileInfo process(QStringLiteral("/proc/%1").arg(pid));
    return !process.exists() || process.ownerId() == ::geteuid();
}

// The semaphore that the guard key file at `path` names, and the process that used it last
// (0 when none did yet); -1 when there is none.
int guardSemaphore(const QString& path, pid_t& lastUser)
{
    const key_t key = ::ftok(QFile::encodeName(path).constData(), 'Q');
    const int id = key == -1 ? -1 : ::semget(key, 1, 0);
    lastUser = id == -1 ? 0 : pid_t(::semctl(id, 0, GETPID));
    return id;
}
#endif

// The mark this process made, destroyed when the process exits normally: the process-wide
// manager is never destroyed, and a segment left behind would stay in the system. Detaching
// alone is not enough: the semaphore guarding the segment and its key file in the temporary
// folder go only with the object.
std::atomic<QSharedMemory*> s_madeMark{nullptr};

void releaseMarkAtExit()
{
    delete s_madeMark.exchange(nullptr);
}

} // namespace

TempFileMgr::TempFileMgr() : m_dir(QStringLiteral("."))
{
    lock();
}

TempFileMgr::TempFileMgr(const QString& dir)
{
    lock();
    setPath(dir);
}

TempFileMgr::~TempFileMgr()
{
    // A mark that was made is this object's unless the exit handler has taken it already.
    QSharedMemory* own = m_mark;
    if (!m_madeMark || s_madeMark.compare_exchange_strong(own, nullptr))
        delete m_mark;
}

bool TempFileMgr::releaseMark()
{
    QSharedMemory* made = s_madeMark.exchange(nullptr);
    delete made;
    return made != nullptr;
}

void TempFileMgr::lock()
{
    if (m_madeMark)
        return;
    if (!m_mark)
        m_mark = new QSharedMemory;
    m_mark->setKey(markKey(QString::number(QCoreApplication::applicationPid())));
    // The key file's key keeps 16 bits of its inode: it may name what a killed copy left
    // behind, which is replaced then, so that this copy's mark is its own.
    if (!m_mark->create(1, QSharedMemory::ReadWrite)
        && !(m_mark->error() == QSharedMemory::AlreadyExists && removeDeadSegment(m_mark->nativeKey())
             && m_mark->create(1, QSharedMemory::ReadWrite)))
        return;
    m_madeMark = true;
    s_madeMark = m_mark;
    static const bool registered = std::atexit(releaseMarkAtExit) == 0;
    Q_UNUSED(registered);
}

bool TempFileMgr::setPath(const QString& dir)
{
    const bool made = QDir().mkpath(dir);
    m_dir = QDir(dir).absolutePath();
    return made;
}

QString TempFileMgr::getTempFile(const QString& name) const
{
    const QFileInfo info(name);
    QString path = m_dir + QLatin1Char('/') + info.baseName() + QLatin1Char('_')
                   + QString::number(QCoreApplication::applicationPid());
    if (!info.suffix().isEmpty())
        path += QLatin1Char('.') + info.suffix();
    return path;
}

void TempFileMgr::removeTempFiles(const QString& prefix) const
{
    QDir dir(m_dir);
    const QStringList names =
        dir.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QString base = QFileInfo(name).baseName();
        const QString owner = base.mid(base.lastIndexOf(QLatin1Char('_')) + 1);
        if (!isLock(owner))
            dir.remove(name);
    }
}

void TempFileMgr::removeLeftovers(const QString& systemTemp) const
{
    removeTempFiles(QStringLiteral("CWTemp"));
    removeEngineFolders(systemTemp);
    removeDeadMarks(QDir::tempPath());
}

// The toolkit names a mark's key files by the letters of its key and the key's hash, the
// same for the segment and for the semaphore that guards it, and derives the system keys
// from the files.
bool TempFileMgr::removeDeadSegment(const QString& keyFile)
{
#ifdef Q_OS_UNIX
    const key_t key = ::ftok(QFile::encodeName(keyFile).constData(), 'Q');
    const int id = key == -1 ? -1 : ::shmget(key, 0, 0);
    struct shmid_ds state = {};
    if (id == -1 || ::shmctl(id, IPC_STAT, &state) != 0)
        return false;
    // Nobody holds it, and its maker is gone: a copy making its mark holds it from the start.
    if (state.shm_nattch != 0 || ownProcessRuns(state.shm_cpid))
        return false;
    return ::shmctl(id, IPC_RMID, nullptr) == 0;
#else
    Q_UNUSED(keyFile);
    return false;
#endif
}

void TempFileMgr::removeDeadMarks(const QString& keyFolder)
{
#ifdef Q_OS_UNIX
    static const QString memory = QStringLiteral("qipc_sharedmemory_VX");
    static const QString guard = QStringLiteral("qipc_systemsem_VX");
    const QDir folder(keyFolder);
    // This copy's own key files, whatever objects their keys name.
    QSharedMemory* const made = s_madeMark;
    const QString ownHash = made ? QFileInfo(made->nativeKey()).fileName().mid(memory.size()) : QString();
    const auto ours = [&ownHash](const QFileInfo& info, const QString& hash) {
        return !info.isSymLink() && info.ownerId() == ::geteuid() && (ownHash.isEmpty() || hash != ownHash);
    };
    // A copy making its mark makes the guard a moment before the segment and uses it a moment
    // later: a guard nobody used, or only this copy (looking at other copies' marks), is
    // removed only that old.
    const QDateTime settled = QDateTime::currentDateTimeUtc().addSecs(-60);
    // The guard of a mark whose segment was a dead copy's, or that stands alone: it is removed
    // unless a running copy used it last. A key that names a running copy's semaphore (16 bits
    // of the inode) leaves that one alone.
    const auto removeGuard = [&](const QString& hash, bool segmentDead) {
        const QString path = folder.filePath(guard + hash);
        const QFileInfo info(path);
        pid_t lastUser = 0;
        const int id = guardSemaphore(path, lastUser);
        const bool unknown = lastUser == 0 || lastUser == ::getpid();
        if (id != -1 && !unknown && ownProcessRuns(lastUser))
            return;
        if (unknown && !segmentDead && info.lastModified().toUTC() >= settled)
            return;
        if (id != -1)
            ::semctl(id, 0, IPC_RMID);
        QFile::remove(path);
    };
    for (const QString& name : folder.entryList({memory + QLatin1Char('*')}, QDir::Files | QDir::Hidden)) {
        const QString path = folder.filePath(name);
        const QString hash = name.mid(memory.size());
        if (!ours(QFileInfo(path), hash) || !removeDeadSegment(path))
            continue;
        QFile::remove(path);
        removeGuard(hash, true);
    }
    for (const QString& name : folder.entryList({guard + QLatin1Char('*')}, QDir::Files | QDir::Hidden)) {
        const QString hash = name.mid(guard.size());
        if (ours(QFileInfo(folder.filePath(name)), hash) && !folder.exists(memory + hash))
            removeGuard(hash, false);
    }
#else
    Q_UNUSED(keyFolder);
#endif
}

QString TempFileMgr::systemTemp()
{
    return QFile::decodeName(QByteArray::fromStdString(cwmesh::TempFolder::path()));
}

void TempFileMgr::removeEngineFolders(const QString& systemTemp)
{
    QDir work(systemTemp);
    static const QRegularExpression name(QStringLiteral("^cwslicer-([0-9]+)-[^/]+$"));
    const QStringList folders = work.entryList({QStringLiteral("cwslicer-*")},
                                               QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& folder : folders) {
        const QRegularExpressionMatch match = name.match(folder);
        const QFileInfo info(work.filePath(folder));
        // Another user's folders, and links, are not ours to remove.
        if (match.hasMatch() && !info.isSymLink() && info.ownerId() == ::geteuid()
            && processEnded(match.captured(1)))
            QDir(info.filePath()).removeRecursively();
    }
}

bool TempFileMgr::isLock(const QString& owner) const
{
#ifdef Q_OS_UNIX
    // Only the segment is looked at. Attaching would take the guard of the owner's mark and
    // leave this copy its last user: the guard of an owner killed a moment ago would then look
    // like one a copy is still making, and outlive this start. A dead owner's mark goes whole
    // with the start's removal of dead marks.
    const QSharedMemory mark(markKey(owner));
    const key_t key = ::ftok(QFile::encodeName(mark.nativeKey()).constData(), 'Q');
    if (key == -1 || ::shmget(key, 0, 0) == -1)
        return false;
#else
    QSharedMemory mark(markKey(owner));
    if (!mark.attach(QSharedMemory::ReadWrite))
        return false;
    mark.detach();
#endif
    return !processEnded(owner);
}

} // namespace engine

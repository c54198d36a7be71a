#include "back/AppLog.h"

#include "settings/ConfigMgr.h"
#include "settings/PathMgr.h"
#include "utils/Singleton.h"
#include "utils/Utils.h"

#include <QFile>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const char* const kPlatform = "Linux";

} // namespace

void openMissingStandardStreams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number is taken, and every lower one is open by now: it is fd.
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

void onShowMsg(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    static const QString linkSuccess = QStringLiteral("QGLShader::link: \"No errors.");
    if (msg.startsWith(linkSuccess))
        return;
    // One write per line: puts would write the line feed on its own, and a line of another
    // copy sharing the log could come between.
    const QByteArray line = msg.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
}

void reopenPrintf()
{
    reopenLog(Utils::joinPath(Singleton<PathMgr>::instance()->m_tempDir, QStringLiteral("ui.log")));
}

namespace {

int lockLog(int fd, int operation)
{
    int result;
    do
        result = ::flock(fd, operation);
    while (result != 0 && errno == EINTR);
    return result;
}

// Another copy of the program may be writing the log: every copy appends, and holds a shared
// lock on it for as long as it (or a child process given its standard output) runs. A copy
// empties the log only when no other holds it, so the previous run's text goes while a running
// copy's lines stay whole.
void shareLog(int fd)
{
    if (lockLog(fd, LOCK_EX | LOCK_NB) == 0)
        static_cast<void>(::ftruncate(fd, 0));
    lockLog(fd, LOCK_SH);
}

} // namespace

// The file is opened before standard output is touched: reopening the stream in place
// would close it when the open fails, and every later print would write to a closed
// stream.
bool reopenLog(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    shareLog(fd);
    std::fflush(stdout);
    // The program opens its missing standard streams first, so the number the file is moved
    // onto is standard output's own, never another part's (the display's connection). Called
    // without that, the file may have got standard output's number itself, and stays.
    if (fd == STDOUT_FILENO) {
        ::fcntl(fd, F_SETFD, 0);
    } else {
        const bool moved = ::dup2(fd, STDOUT_FILENO) >= 0;
        ::close(fd);
        if (!moved)
            return false;
    }
    std::setbuf(stdout, nullptr);
    std::printf("%s\n", kPlatform);
    std::printf("version %s, %d bits\n", ConfigMgr::s_version, static_cast<int>(sizeof(void*) * 8));
    return true;
}

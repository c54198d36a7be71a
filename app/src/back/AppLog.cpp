#include "back/AppLog.h"

#include "settings/ConfigMgr.h"
#include "settings/PathMgr.h"
#include "utils/Singleton.h"
#include "utils/Utils.h"

#include <QFile>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char* const kPlatform = "Linux";

} // namespace

void onShowMsg(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    static const QString linkSuccess = QStringLiteral("QGLShader::link: \"No errors.");
    if (msg.startsWith(linkSuccess))
        return;
    std::puts(msg.toUtf8().constData());
}

void reopenPrintf()
{
    reopenLog(Utils::joinPath(Singleton<PathMgr>::instance()->m_tempDir, QStringLiteral("ui.log")));
}

// The file is opened before standard output is touched: reopening the stream in place
// would close it when the open fails, and every later print would write to a closed
// stream.
bool reopenLog(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::fflush(stdout);
    // Started without standard output, the file already got its descriptor and stays,
    // open for child processes as standard output always is.
    if (fd == STDOUT_FILENO) {
        ::fcntl(fd, F_SETFD, 0);
    } else {
        const bool moved = ::dup2(fd, STDOUT_FILENO) >= 0;
        ::close(fd);
        if (!moved)
            return false;
    }
    std::setbuf(stdout, nullptr);
    std::puts(kPlatform);
    std::printf("version %s, %d bits\n", ConfigMgr::s_version, static_cast<int>(sizeof(void*) * 8));
    return true;
}

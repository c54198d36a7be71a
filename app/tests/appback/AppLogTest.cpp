#include "TestApp.h"

#include "back/AppLog.h"
#include "settings/PathMgr.h"
#include "utils/Singleton.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// The log replaces the process's standard output, so every case runs in a child process
// (a death test) and the parent reads the file afterwards.

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

const QByteArray kHeader = "Linux\nversion 4.2.1, 64 bits\n";

struct Message
{
    const char* text;
    bool kept;
};

const Message kMessages[] = {
    {"QGLShader::link: \"No errors.", false},
    {"QGLShader::link: \"No errors.\" and more behind", false},
    {"qglshader::link: \"No errors.", true},
    {" QGLShader::link: \"No errors.", true},
    {"QGLShader::link: \"Vertex shader failed\"", true},
    {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x84\x83", true},
    {"", true},
};

} // namespace

TEST(AppLog, StartRewritesTheLogWithHeaderAndMessages)
{
    testApp();
    const QString log = Singleton<PathMgr>::instance()->m_tempDir + "/ui.log";
    {
        QFile old(log);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("text of the previous run\n");
    }
    EXPECT_EXIT(
        {
            reopenPrintf();
            const QMessageLogContext context;
            for (const Message& m : kMessages)
                onShowMsg(QtWarningMsg, context, QString::fromUtf8(m.text));
            std::printf("plain print %d\n", 7);
            std::_Exit(0); // no flush needed: the log is unbuffered
        },
        ::testing::ExitedWithCode(0), "");
    QByteArray expected = kHeader;
    for (const Message& m : kMessages) {
        if (m.kept)
            expected += QByteArray(m.text) + '\n';
    }
    expected += "plain print 7\n";
    EXPECT_EQ(readFile(log), expected);
}

// A log that cannot be opened leaves standard output working, and start-up goes on.
TEST(AppLog, UnopenableLogKeepsStandardOutput)
{
    QTemporaryDir dir;
    const QString blocked = dir.filePath("ui.log");
    ASSERT_TRUE(QDir().mkdir(blocked)); // a folder where the file belongs
    EXPECT_EXIT(
        {
            const bool reopened = reopenLog(blocked);
            const bool open = ::fcntl(STDOUT_FILENO, F_GETFD) != -1 && std::fflush(stdout) == 0;
            std::_Exit(!reopened && open ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Started without standard output (a closed descriptor 1), the log file itself gets that
// descriptor: it must stay open as standard output, or later prints would land in
// whatever file the process opens next.
TEST(AppLog, StartWithoutStandardOutputStillLogs)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("ui.log");
    const QString next = dir.filePath("next");
    EXPECT_EXIT(
        {
            ::close(STDOUT_FILENO);
            const bool reopened = reopenLog(log);
            const int other = ::open(QFile::encodeName(next).constData(), O_WRONLY | O_CREAT, 0644);
            std::printf("after start\n");
            std::_Exit(reopened && other >= 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(readFile(log), kHeader + "after start\n");
    EXPECT_EQ(readFile(next), QByteArray());
}

namespace {

// A copy of the program in a child process: it opens the log, prints `before`, tells the
// parent, waits for the parent's word (or its end) and prints `after`.
class LogWriter
{
public:
    LogWriter(const QString& log, const char* before, const char* after)
    {
        int ready[2], go[2];
        if (::pipe(ready) != 0 || ::pipe(go) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            if (!reopenLog(log))
                std::_Exit(1);
            std::printf("%s\n", before);
            char byte = 0;
            if (::write(ready[1], "r", 1) != 1 || ::read(go[0], &byte, 1) < 0)
                std::_Exit(1);
            std::printf("%s\n", after);
            std::_Exit(0);
        }
        ::close(ready[1]);
        ::close(go[0]);
        m_go = go[1];
        char byte = 0;
        m_ready = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~LogWriter() { finish(); }
    bool ready() const { return m_ready; }
    // Lets it print the rest and end; its exit code.
    int finish()
    {
        if (m_go >= 0)
            ::close(m_go);
        m_go = -1;
        int status = 0;
        if (m_pid > 0 && ::waitpid(m_pid, &status, 0) == m_pid)
            m_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        m_pid = -1;
        return m_code;
    }

private:
    pid_t m_pid = -1;
    int m_go = -1;
    int m_code = -1;
    bool m_ready = false;
};

} // namespace

// A second copy started while the first runs adds its lines to the log the first is writing;
// neither loses a line. Once both ended, the next start empties it.
TEST(AppLog, TwoCopiesWriteOneLogWithoutLosingALine)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("ui.log");
    {
        QFile old(log);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("text of the previous run\n");
    }
    {
        LogWriter first(log, "first copy started", "first copy goes on");
        ASSERT_TRUE(first.ready());
        LogWriter second(log, "second copy started", "second copy ends");
        ASSERT_TRUE(second.ready());
        EXPECT_EQ(second.finish(), 0);
        EXPECT_EQ(first.finish(), 0);
    }
    EXPECT_EQ(readFile(log), kHeader + "first copy started\n" + kHeader + "second copy started\n"
                                 + "second copy ends\n" + "first copy goes on\n");
    LogWriter next(log, "next start", "next start ends");
    ASSERT_TRUE(next.ready());
    EXPECT_EQ(next.finish(), 0);
    EXPECT_EQ(readFile(log), kHeader + "next start\nnext start ends\n");
}

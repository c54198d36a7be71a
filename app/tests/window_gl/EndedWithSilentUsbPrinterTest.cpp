// A USB printer that stops answering holds no end: the program, connected to a simulated
// printer on a simulated USB bus whose board hangs once connected, is ended while its link
// waits on the printer, and ends within its bound by its own path, not the forced one.
#include "WindowTestApp.h"
#include "../MachinePace.h"
#include "../WaitUntil.h"
#include "OwnDisplay.h"
#include "ThreadsLeft.h"

#include "settings/ConfigMgr.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

#include <sys/types.h>

namespace {

// The bound the program's end keeps on an idle machine, measured from the request to the
// process's end: a transfer waiting on the printer would alone take 3 s.
constexpr qint64 kEndBoundMs = 3000;

struct EndRow
{
    const char* name;
    int signal;   // 0: the window's Quit, or the display going away
    bool display; // the display goes away
    int status;   // the program's exit status
};

// The toolkit ends the program with status 1 when its display goes away.
const EndRow kEndRows[] = {
    {"SIGTERM", SIGTERM, false, 0},
    {"Quit", 0, false, 0},
    {"the display going away", 0, true, 1},
};

class ProgramWithUsbPrinter
{
public:
    ProgramWithUsbPrinter(const OwnDisplay& display, const QString& home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("TMPDIR"), home);
        env.insert(QStringLiteral("DISPLAY"), display.name());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("STRATIVO_TEST_USB_PRINTER"), QStringLiteral("silent"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral(THREADS_LEFT_PROGRAM), QStringList());
        m_process.waitForStarted(60000);
    }
    ~ProgramWithUsbPrinter()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    bool running() const { return m_process.state() == QProcess::Running; }
    QString output()
    {
        m_output += QString::fromLocal8Bit(m_process.readAll());
        return m_output;
    }
    void end(int signal)
    {
        if (signal)
            ::kill(pid_t(m_process.processId()), signal);
        else
            m_process.write("quit\n");
    }
    // Only against a hang: the time is measured by the caller.
    bool ended() { return waitUntil([this] { return !running(); }, 60000); }
    int exitCode() const { return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1; }

private:
    QProcess m_process;
    QString m_output;
};

TEST(EndedWithSilentUsbPrinter, TheProgramEndsWithinItsBoundByItsOwnPath)
{
    windowApp();
    for (const EndRow& e : kEndRows) {
        SCOPED_TRACE(std::string("ended by ") + e.name);
        OwnDisplay display;
        ASSERT_TRUE(display.started()) << "no X server for the program";
        QTemporaryDir home;
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral(".Strativo")));
        {
            // Settings of an earlier start: no first-start question over the window.
            QFile config(home.filePath(QStringLiteral(".Strativo/config")));
            ASSERT_TRUE(config.open(QIODevice::WriteOnly));
            config.write(QByteArray("[General]\nversion=") + ConfigMgr::s_version
                         + "\n[general_]\nshowOpenGLExcept=false\n");
        }
        ProgramWithUsbPrinter program(display, home.path());
        const QString waitedOn = QStringLiteral("test: usb printer waited on");
        ASSERT_TRUE(waitUntil([&] { return program.output().contains(waitedOn) || !program.running(); }, 60000))
            << program.output().toStdString();
        ASSERT_TRUE(program.output().contains(waitedOn)) << program.output().toStdString();
        MachinePace pace;
        QElapsedTimer took;
        took.start();
        if (e.display)
            display.end();
        else
            program.end(e.signal);
        ASSERT_TRUE(program.ended()) << "still up after the end was asked";
        const qint64 ms = took.elapsed();
        pace.stop();
        const QString log = program.output();
        const qint64 boundMs = pace.scaled(kEndBoundMs);
        std::printf("[ measured ] a silent USB printer, ended by %s: %lld ms (bound %lld ms)\n", e.name,
                    static_cast<long long>(ms), static_cast<long long>(boundMs));
        EXPECT_EQ(program.exitCode(), e.status) << log.toStdString();
        EXPECT_LT(ms, boundMs) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("did not end within"))) << log.toStdString();
        EXPECT_EQ(threadsLeft(log), QStringList()) << log.toStdString();
    }
}

} // namespace

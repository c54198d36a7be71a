#pragma once

// The program started as a user starts it, on an X server of its own and in a home folder of
// its own, for the tests that end it from outside and read what it left behind.
#include "OwnDisplay.h"
#include "../MachinePace.h"
#include "../WaitUntil.h"

#include "settings/ConfigMgr.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

#include <sys/types.h>

// Settings of an earlier start: no first-start question over the window.
inline bool writeEarlierStart(const QTemporaryDir& home)
{
    QFile config(home.filePath(QStringLiteral(".Strativo/config")));
    return QDir(home.path()).mkpath(QStringLiteral(".Strativo")) && config.open(QIODevice::WriteOnly)
           && config.write(QByteArray("[General]\nversion=") + ConfigMgr::s_version
                           + "\n[general_]\nshowOpenGLExcept=false\n") > 0;
}

// The program's log files under `home`, where its own messages go once it started.
inline QString logIn(const QString& home)
{
    QString all;
    QDirIterator files(home, {QStringLiteral("ui.log")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            all += QString::fromLocal8Bit(file.readAll());
    }
    return all;
}

// This process's environment with the program's home, temporary folder and display in it.
inline QProcessEnvironment programEnvironment(const OwnDisplay& display, const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("TMPDIR"), home);
    env.insert(QStringLiteral("DISPLAY"), display.name());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

// Starts `path` in `process`, its output and errors read as one.
inline void startProgram(QProcess& process, const QString& path, const QStringList& args,
                         const QProcessEnvironment& env)
{
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(path, args);
    process.waitForStarted(60000);
}

// A program a failed test left running does not outlive the test.
inline void killIfRunning(QProcess& process)
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(10000);
    }
}

// The program of THREADS_LEFT_PROGRAM, connected to the simulated printer at `port` on this
// machine (0: none), sending `print` when one is given, with `extra` in its environment.
class ProgramWithPrinter
{
public:
    ProgramWithPrinter(const OwnDisplay& display, const QString& home, quint16 port, const QString& print,
                       const QProcessEnvironment& extra = {})
    {
        QProcessEnvironment env = programEnvironment(display, home);
        if (port != 0)
            env.insert(QStringLiteral("STRATIVO_TEST_PRINTER"), QStringLiteral("127.0.0.1:%1").arg(port));
        if (!print.isEmpty())
            env.insert(QStringLiteral("STRATIVO_TEST_PRINT"), print);
        env.insert(extra);
        startProgram(m_process, QStringLiteral(THREADS_LEFT_PROGRAM), QStringList(), env);
    }
    ~ProgramWithPrinter() { killIfRunning(m_process); }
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
    // A step for the program's window thread: "busy", "go".
    void say(const char* line)
    {
        m_process.write(line);
        m_process.write("\n");
        m_process.waitForBytesWritten(10000);
    }
    // Only against a hang.
    bool told(const char* step)
    {
        const QString line = QStringLiteral("test: ") + QLatin1String(step);
        waitUntil([&] { return output().contains(line) || !running(); }, 60000);
        return output().contains(line);
    }
    // Only against a hang: the time is measured by the caller.
    bool ended() { return waitUntil([this] { return !running(); }, 60000); }
    qint64 pid() const { return m_process.processId(); }
    int exitCode() const { return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1; }

private:
    QProcess m_process;
    QString m_output;
};

// One way to end the program.
struct EndRow
{
    const char* name;
    int signal;   // 0: the window's Quit, or the display going away
    bool display; // the display goes away
    int status;   // the program's exit status
};

// How an end went: whether the program ended at all, how long it took from the request, and
// the bound as the machine's pace stretched it meanwhile.
struct TimedEnd
{
    bool ended;
    qint64 ms;
    qint64 boundMs;
};

// Ends `program` the way `e` says and measures it against `boundMs`, the bound on an idle machine.
inline TimedEnd endTimed(ProgramWithPrinter& program, OwnDisplay& display, const EndRow& e, qint64 boundMs)
{
    MachinePace pace;
    QElapsedTimer took;
    took.start();
    if (e.display)
        display.end();
    else
        program.end(e.signal);
    const bool ended = program.ended();
    const qint64 ms = took.elapsed();
    pace.stop();
    return {ended, ms, pace.scaled(boundMs)};
}

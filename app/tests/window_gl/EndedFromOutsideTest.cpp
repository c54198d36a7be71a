// SIGTERM (a logout, a shutdown) ends the program whatever it is doing: in a box opened before
// the main loop runs, in the machine choice of the first start, while a close waits for a
// task. The program itself is started as a user starts it, on an X server of its own, and
// signalled once its box is on the screen.
#include "ShownWindowTest.h"
#include "OwnDisplay.h"
#include "ProgramUnderTest.h"
#include "ThreadsLeft.h"
#include "ViewDriving.h"
#include "WindowTestApp.h"
#include "../HoldTask.h"
#include "../HttpTestServer.h"
#include "../ModalAnswer.h"
#include "../WaitUntil.h"

#include "back/TaskMgr.h"
#include "back/TaskWaitDlg.h"
#include "back/TermSignal.h"
#include "settings/ConfigMgr.h"

#include "MeshLoader.h"
#include "Simple3DObject.h"

#include <QImage>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <functional>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The program as installed, started with `args` in a home folder of its own.
class Program
{
public:
    Program(const OwnDisplay& display, const QStringList& args)
        : Program(display, args, QStringLiteral(STRATIVO_PROGRAM), {}, QString())
    {
    }
    // `path` with `extra` in its environment, in `home` when one is given.
    Program(const OwnDisplay& display, const QStringList& args, const QString& path,
            const QProcessEnvironment& extra, const QString& home)
        : m_homePath(home.isEmpty() ? m_home.path() : home)
    {
        QProcessEnvironment env = programEnvironment(display, m_homePath);
        env.insert(extra);
        startProgram(m_process, path, args, env);
    }
    ~Program() { killIfRunning(m_process); }

    QString home() const { return m_homePath; }
    bool running() const { return m_process.state() == QProcess::Running; }
    void signal(int number) const { ::kill(pid_t(m_process.processId()), number); }
    // Only against a hang: a program that stays up fails the test.
    bool ended() { return m_process.waitForFinished(60000); }
    bool endedCleanly() const
    {
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    // Everything the program wrote: its log file and what came before it was opened.
    QString log() { return QString::fromLocal8Bit(m_process.readAll()) + logIn(m_homePath); }

private:
    QTemporaryDir m_home;
    QString m_homePath;
    QProcess m_process;
};

QString writeText(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// The first start: the machine choice opens by itself. With a file the program cannot open on
// the command line, its box opens before the main loop runs, and the machine choice over it.
TEST(EndedFromOutside, TheProgramEndsInTheBoxesOfItsFirstStart)
{
    windowApp(); // the box titles in the program's language
    OwnDisplay display;
    ASSERT_TRUE(display.started()) << "no X server for the program";
    QTemporaryDir files;
    const QString notes = writeText(files.filePath(QStringLiteral("notes.txt")), "shopping list\n");
    const struct
    {
        const char* name;
        QStringList args;
        int title;
    } cases[] = {
        {"the machine choice", {}, 25},
        {"a box from the command line", {notes}, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Twice in a row: the second run starts as the first ended.
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            Program program(display, c.args);
            ASSERT_TRUE(waitUntil([&] { return display.shows(text(c.title)) || !program.running(); }, 60000));
            ASSERT_TRUE(program.running()) << program.log().toStdString();
            // A second signal on the heels of the first changes nothing.
            program.signal(SIGTERM);
            program.signal(SIGTERM);
            ASSERT_TRUE(program.ended()) << "still up after the signal";
            const QString log = program.log();
            EXPECT_TRUE(program.endedCleanly()) << log.toStdString();
            EXPECT_FALSE(log.contains(QStringLiteral("Destroyed while thread"))) << log.toStdString();
        }
    }
}

// The program started with `file` by a parent that had blocked SIGTERM and was then sent one:
// the signal waits in the new process from its first instruction until the program lets it
// in, before any of its loops runs.
class ProgramWithSignalWaiting
{
public:
    ProgramWithSignalWaiting(const OwnDisplay& display, const QString& file)
    {
        const QByteArray home = QFile::encodeName(m_home.path());
        const QByteArray out = QFile::encodeName(m_home.filePath(QStringLiteral("out.txt")));
        const QByteArray shown = display.name().toLatin1();
        const QByteArray name = QFile::encodeName(file);
        m_pid = ::fork();
        if (m_pid != 0)
            return;
        const int fd = ::open(out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::setenv("HOME", home.constData(), 1);
        ::setenv("TMPDIR", home.constData(), 1);
        ::setenv("DISPLAY", shown.constData(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        ::sigprocmask(SIG_BLOCK, &term, nullptr);
        ::raise(SIGTERM);
        ::execl(STRATIVO_PROGRAM, STRATIVO_PROGRAM, name.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ~ProgramWithSignalWaiting()
    {
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &m_status, 0);
        }
    }

    // Only against a hang: a program that stays up fails the test.
    bool ended()
    {
        return waitUntil([this] { return m_ended = m_ended || ::waitpid(m_pid, &m_status, WNOHANG) == m_pid; },
                         60000);
    }
    bool endedCleanly() const { return m_ended && WIFEXITED(m_status) && WEXITSTATUS(m_status) == 0; }
    QString log()
    {
        QFile out(m_home.filePath(QStringLiteral("out.txt")));
        out.open(QIODevice::ReadOnly);
        return QString::fromLocal8Bit(out.readAll()) + logIn(m_home.path());
    }

private:
    QTemporaryDir m_home;
    pid_t m_pid = -1;
    bool m_ended = false;
    int m_status = 0;
};

// How the program's standard output and error are set up by whoever starts it.
enum class Streams
{
    UnreadPipe, // a pipe nobody reads any more, as from a launcher that has gone
    OutClosed,  // started with ">&-"
    ErrClosed,  // "2>&-"
    BothClosed, // ">&- 2>&-"
    Full,       // both onto /dev/full, where every write fails
};

// The program started with its standard output and error as `streams` says.
class ProgramWithClosedOutput
{
public:
    ProgramWithClosedOutput(const OwnDisplay& display, Streams streams)
    {
        const QByteArray home = QFile::encodeName(m_home.path());
        const QByteArray shown = display.name().toLatin1();
        int ends[2] = {-1, -1};
        if (streams == Streams::UnreadPipe && ::pipe(ends) != 0)
            return;
        m_pid = ::fork();
        if (m_pid != 0) {
            if (streams == Streams::UnreadPipe) {
                ::close(ends[0]);
                ::close(ends[1]);
            }
            return;
        }
        switch (streams) {
        case Streams::UnreadPipe:
            ::close(ends[0]);
            ::dup2(ends[1], 1);
            ::dup2(ends[1], 2);
            ::close(ends[1]);
            break;
        case Streams::OutClosed:
            ::close(1);
            break;
        case Streams::ErrClosed:
            ::close(2);
            break;
        case Streams::BothClosed:
            ::close(1);
            ::close(2);
            break;
        case Streams::Full: {
            const int full = ::open("/dev/full", O_WRONLY);
            ::dup2(full, 1);
            ::dup2(full, 2);
            ::close(full);
            break;
        }
        }
        ::setenv("HOME", home.constData(), 1);
        ::setenv("TMPDIR", home.constData(), 1);
        ::setenv("DISPLAY", shown.constData(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::unsetenv("XDG_RUNTIME_DIR"); // the toolkit warns about it at once
        ::setenv("STRATIVO_DISCOVERY", "nowhere", 1); // refused with a line on standard error
        ::execl(STRATIVO_PROGRAM, STRATIVO_PROGRAM, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ~ProgramWithClosedOutput()
    {
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &m_status, 0);
        }
    }
    bool running() { return m_pid > 0 && !(m_ended = m_ended || ::waitpid(m_pid, &m_status, WNOHANG) == m_pid); }
    void signal(int number) const { ::kill(m_pid, number); }
    bool ended()
    {
        return waitUntil([this] { return !running(); }, 60000);
    }
    bool endedCleanly() const { return m_ended && WIFEXITED(m_status) && WEXITSTATUS(m_status) == 0; }
    int status() const { return m_status; }
    QString log() const { return logIn(m_home.path()); }

private:
    QTemporaryDir m_home;
    pid_t m_pid = -1;
    bool m_ended = false;
    int m_status = 0;
};

// Nothing reads what the program writes, or there is nothing to write to: its warnings are
// lost, never sent where the display's connection is; the window comes and the program ends
// as asked.
TEST(EndedFromOutside, AClosedStandardOutputNeverEndsTheProgram)
{
    windowApp();
    const struct
    {
        const char* name;
        Streams streams;
    } cases[] = {
        {"an unread pipe", Streams::UnreadPipe},
        {"standard output closed", Streams::OutClosed},
        {"standard error closed", Streams::ErrClosed},
        {"both closed", Streams::BothClosed},
        {"both full", Streams::Full},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OwnDisplay display;
        ASSERT_TRUE(display.started()) << "no X server for the program";
        ProgramWithClosedOutput program(display, c.streams);
        ASSERT_TRUE(waitUntil([&] { return display.shows(text(25)) || !program.running(); }, 60000))
            << "no window; " << program.log().toStdString();
        ASSERT_TRUE(program.running()) << "ended with status " << program.status();
        program.signal(SIGTERM);
        ASSERT_TRUE(program.ended()) << "still up after the signal";
        EXPECT_TRUE(program.endedCleanly()) << "ended with status " << program.status();
        // The log has the program's lines, and only those: none of the display's traffic.
        const QString log = program.log();
        EXPECT_TRUE(log.startsWith(QStringLiteral("Linux\n"))) << log.toStdString();
        EXPECT_FALSE(log.contains(QChar(0))) << log.toStdString();
    }
}

// A model of 2 M faces, whose load takes seconds.
QString writeLargeModel(const QTemporaryDir& folder)
{
    const QString path = folder.filePath(QStringLiteral("torus.stl"));
    const auto torus = cwmesh::Simple3DObject::makeTorus(50.0f, 10.0f, 1000, 1000);
    EXPECT_EQ(cwmesh::MeshLoader::saveMesh(path.toStdString(), {{torus, cwmesh::Matrix4::identity}}, true,
                                           nullptr, nullptr),
              0);
    return path;
}

// A model named on the command line: a signal sent before the main loop ends the program before
// its load begins, and one sent once the load began stops the load between or inside its steps.
// Either way the program ends cleanly with no model loaded.
TEST(EndedFromOutside, TheProgramEndsWithoutFinishingTheLoadOfItsCommandLineModel)
{
    windowApp();
    OwnDisplay display;
    ASSERT_TRUE(display.started()) << "no X server for the program";
    QTemporaryDir files;
    const QString model = writeLargeModel(files);
    const QString finished = QStringLiteral("Loaded ") + model;
    {
        SCOPED_TRACE("sent before the main loop");
        ProgramWithSignalWaiting program(display, model);
        ASSERT_TRUE(program.ended()) << "still up after the signal";
        const QString log = program.log();
        EXPECT_TRUE(program.endedCleanly()) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("Begin LoadMesh"))) << log.toStdString();
    }
    {
        SCOPED_TRACE("sent once the load began");
        Program program(display, {model});
        ASSERT_TRUE(waitUntil([&] { return program.log().contains(QStringLiteral("Begin LoadMesh")); }, 60000));
        program.signal(SIGTERM);
        ASSERT_TRUE(program.ended()) << "still up after the signal";
        const QString log = program.log();
        EXPECT_TRUE(program.endedCleanly()) << log.toStdString();
        EXPECT_FALSE(log.contains(finished)) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("Destroyed while thread"))) << log.toStdString();
    }
}

// Offline, or with a content server that accepts and never answers, the probes of the
// server choice and the workers' requests wait (up to 10 s and 30 s). Ended at any point of
// that, the program ends cleanly, and no thread is left once its main function returned:
// one still inside a request then would use the toolkit's torn-down globals.
TEST(EndedFromOutside, NoThreadOutlivesTheProgramWhileTheContentServersAreSilent)
{
    windowApp();
    OwnDisplay display;
    ASSERT_TRUE(display.started()) << "no X server for the program";
    using R = HttpTestServer;
    HttpTestServer first;
    HttpTestServer second;
    QProcessEnvironment servers;
    servers.insert(QStringLiteral("STRATIVO_CONTENT_SERVERS"), first.base("c/") + ',' + second.base("c/"));
    const QString path = QStringLiteral(THREADS_LEFT_PROGRAM);
    QTemporaryDir home;
    const auto run = [&](const std::function<bool()>& point) {
        Program program(display, {}, path, servers, home.path());
        ASSERT_TRUE(waitUntil([&] { return point() || !program.running(); }, 60000));
        ASSERT_TRUE(program.running()) << program.log().toStdString();
        program.signal(SIGTERM);
        ASSERT_TRUE(program.ended()) << "still up after the signal";
        const QString log = program.log();
        EXPECT_TRUE(program.endedCleanly()) << log.toStdString();
        EXPECT_EQ(threadsLeft(log), QStringList()) << log.toStdString();
    };
    const R::Reply silent = R::stalled(R::Stall::BeforeHeaders);
    // Asked during the current run: the servers keep the requests of the earlier ones.
    QStringList firstBefore, secondBefore;
    const auto asked = [&](const HttpTestServer& server, const char* path) {
        const QString p = QString::fromLatin1(path);
        return server.count(p) > (&server == &first ? firstBefore : secondBefore).count(p);
    };
    {
        SCOPED_TRACE("the first start, in the machine choice");
        first.route("/c/hello", silent);
        second.route("/c/hello", silent);
        run([&] { return display.shows(text(25)); });
        // Unanswered, the question comes back at the next start.
        run([&] { return display.shows(text(25)); });
    }
    {
        // The settings of an answered first start, so that the later starts run every worker
        // at once.
        QFile config(home.filePath(QStringLiteral(".Strativo/config")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        config.write(QByteArray("[General]\nversion=") + ConfigMgr::s_version + "\n");
    }
    const struct
    {
        const char* name;
        bool firstAnswers; // the other server is silent
        std::function<bool()> point;
    } cases[] = {
        {"as the first probe asked", false,
         [&] { return asked(first, "/c/hello") || asked(second, "/c/hello"); }},
        {"with both probes held", false, [&] { return asked(first, "/c/hello") && asked(second, "/c/hello"); }},
        {"as the first server was asked, the other one silent", true, [&] { return asked(first, "/c/hello"); }},
        // The losing probe may be cancelled before it even asked: only the workers are waited for.
        {"with the workers' requests held, the other server silent", true,
         [&] { return asked(first, "/c/adInfo1") && asked(first, "/c/appInfo1"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        first.dropStalled();
        second.dropStalled();
        first.route("/c/hello", c.firstAnswers ? R::ok("hi") : silent);
        for (const char* info : {"/c/adInfo1", "/c/appInfo1", "/c/firmwareInfo"})
            first.route(QString::fromLatin1(info), silent);
        firstBefore = first.requests();
        secondBefore = second.requests();
        run(c.point);
    }
}

// Counts the wait boxes that open.
class WaitBoxCount : public QObject
{
public:
    WaitBoxCount() { qApp->installEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<TaskWaitDlg*>(watched))
            ++shown;
        return QObject::eventFilter(watched, event);
    }
};

class EndedFromOutsideWindow : public ShownWindowTest
{
};

// The signal comes while a close waits for a running task: the close is ending the work
// already, so no second ending begins (it would wait in a second box over the first), and
// the close ends the program once the task ended.
TEST_F(EndedFromOutsideWindow, ASignalWhileACloseWaitsForATaskStartsNoSecondEnding)
{
    TermSignal term;
    QSignalSpy told(&term, &TermSignal::received);
    QObject::connect(&term, &TermSignal::received, window.get(), &MainWindow::onTerminate);
    HoldTask hold;
    ASSERT_TRUE(Singleton<TaskMgr>::instance()->doTask(&hold));
    WaitBoxCount boxes;
    bool released = false;
    const auto inBox = [&](TaskWaitDlg*) {
        ASSERT_EQ(::raise(SIGTERM), 0);
        EXPECT_TRUE(waitUntil([&] { return told.count() == 1; }));
        QCoreApplication::processEvents();
        released = true;
        hold.release();
    };
    ModalAnswer box(onDialog<TaskWaitDlg>(inBox));
    // Only against a hang: without the box the task would hold the close for good.
    QObject guard;
    QTimer::singleShot(30000, &guard, [&] {
        if (!released)
            hold.release();
    });
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(released);
    EXPECT_EQ(told.count(), 1);
    EXPECT_EQ(boxes.shown, 1) << "one box waits for the task";
    EXPECT_TRUE(Singleton<TaskMgr>::instance()->wait(30000)) << "the task thread ended";
}

// The colours in the middle of the view's frame, where the plate is drawn and no control lies.
int middleColours(const QImage& frame)
{
    QSet<QRgb> seen;
    for (int y = frame.height() * 3 / 10; y < frame.height() * 7 / 10; y += 3)
        for (int x = frame.width() * 3 / 10; x < frame.width() * 7 / 10; x += 3)
            seen.insert(frame.pixel(x, y));
    return seen.size();
}

// A frame of a scene of millions of faces takes seconds to draw in software, and the end's
// bound counts them: once the end has begun (a close that waits for a task), the view draws
// no scene, whatever asks it to repaint; the box over it is drawn as before.
TEST_F(EndedFromOutsideWindow, NoSceneFrameIsDrawnOnceTheEndHasBegun)
{
    ASSERT_GT(middleColours(viewdriving::frame(*window)), 1) << "the scene is drawn before the end";
    HoldTask hold;
    ASSERT_TRUE(Singleton<TaskMgr>::instance()->doTask(&hold));
    QImage whileEnding;
    bool released = false;
    ModalAnswer box(onDialog<TaskWaitDlg>([&](TaskWaitDlg*) {
        whileEnding = viewdriving::frame(*window);
        released = true;
        hold.release();
    }));
    // Only against a hang: without the box the task would hold the close for good.
    QObject guard;
    QTimer::singleShot(30000, &guard, [&] {
        if (!released)
            hold.release();
    });
    EXPECT_TRUE(window->close());
    ASSERT_TRUE(released);
    EXPECT_FALSE(whileEnding.isNull());
    EXPECT_EQ(middleColours(whileEnding), 1) << "a scene frame was drawn";
}

} // namespace

// The program started as a user starts it, on an X server of its own with a fresh home, where
// its 3D view can draw with no OpenGL or only an old one: without any it tells the user, ends
// by itself with a status of its own and leaves nothing in the system; with an old one it warns
// as it always did and opens its window. The display's answer is the test's (THREADS_LEFT_PROGRAM,
// program/GlHook.cpp), except on the offscreen platform, which offers no OpenGL without a display.
#include "OwnDisplay.h"
#include "ProgramUnderTest.h"
#include "WindowTestApp.h"
#include "../WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

#include <sys/types.h>

namespace {

constexpr int kNoOpenGlStatus = 69;

// The program with a home and a temporary folder of its own each, so that what it leaves in
// the temporary folder is seen alone.
class Start
{
public:
    Start(const OwnDisplay& display, const QProcessEnvironment& extra, bool onDisplay = true)
    {
        QProcessEnvironment env = programEnvironment(display, m_home.path());
        env.insert(QStringLiteral("TMPDIR"), m_temp.path());
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        if (!onDisplay)
            env.remove(QStringLiteral("DISPLAY"));
        env.insert(extra);
        startProgram(m_process, QStringLiteral(THREADS_LEFT_PROGRAM), QStringList(), env);
    }
    ~Start() { killIfRunning(m_process); }

    QString home() const { return m_home.path(); }
    QString output()
    {
        m_output += QString::fromLocal8Bit(m_process.readAll());
        return m_output;
    }
    bool running() const { return m_process.state() == QProcess::Running; }
    // Only against a hang.
    bool told(const QString& line)
    {
        waitUntil([&] { return output().contains(line) || !running(); }, 60000);
        return output().contains(line);
    }
    bool ended() { return waitUntil([this] { return !running(); }, 60000); }
    void signal(int number) const { ::kill(pid_t(m_process.processId()), number); }
    bool endedByItself() const { return m_process.exitStatus() == QProcess::NormalExit; }
    int status() const { return m_process.exitCode(); }
    // What the program left in its temporary folder: its log and temporary folder, the key
    // files of its liveness mark. The toolkit's own run-time folder is not the program's.
    QStringList leftBehind() const
    {
        QStringList left = QDir(m_temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        left.removeAll(QStringLiteral("runtime-root"));
        return left;
    }

private:
    QTemporaryDir m_home;
    QTemporaryDir m_temp;
    QProcess m_process;
    QString m_output;
};

QProcessEnvironment environment(std::initializer_list<std::pair<const char*, const char*>> values)
{
    QProcessEnvironment env;
    for (const auto& v : values)
        env.insert(QLatin1String(v.first), QLatin1String(v.second));
    return env;
}

const QString kReason = QStringLiteral("The 3D view cannot draw on this display");

// No OpenGL the view could draw with: the box tells why and what to try, and once it is
// answered the program ends with its own status. A signal while the box shows ends the program
// as at any other time. On the offscreen platform, where nobody would see a box, the log says
// why. Either way the program leaves no log, no temporary folder, no liveness mark behind, and
// makes no file or folder in the home.
TEST(StartWithoutOpenGl, NoOpenGlIsToldAndTheProgramEndsLeavingNothingBehind)
{
    windowApp(); // the texts in the program's language
    const struct
    {
        const char* name;
        QProcessEnvironment env;
        bool onDisplay;
        bool signal;
        int status;
    } cases[] = {
        {"the box answered", environment({{"STRATIVO_TEST_GL", "none"}, {"STRATIVO_TEST_ANSWER_BOXES", "1"}}), true,
         false, kNoOpenGlStatus},
        {"a signal while the box shows", environment({{"STRATIVO_TEST_GL", "none"}}), true, true, 0},
        {"the offscreen platform", environment({{"QT_QPA_PLATFORM", "offscreen"}}), false, false, kNoOpenGlStatus},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OwnDisplay display;
        ASSERT_TRUE(display.started()) << "no X server for the program";
        Start program(display, c.env, c.onDisplay);
        if (c.signal) {
            ASSERT_TRUE(waitUntil([&] { return display.shows(text(10)) || !program.running(); }, 60000));
            ASSERT_TRUE(program.running()) << program.output().toStdString();
            program.signal(SIGTERM);
        }
        ASSERT_TRUE(program.ended()) << "still up: " << program.output().toStdString();
        const QString out = program.output();
        EXPECT_TRUE(program.endedByItself()) << out.toStdString();
        EXPECT_EQ(program.status(), c.status) << out.toStdString();
        EXPECT_TRUE(out.contains(kReason)) << out.toStdString();
        const bool answered = c.env.contains(QStringLiteral("STRATIVO_TEST_ANSWER_BOXES"));
        EXPECT_EQ(out.contains(QStringLiteral("test: box %1|%2").arg(text(10), text(907))), answered)
            << out.toStdString();
        EXPECT_FALSE(out.contains(QStringLiteral("test: window shown"))) << out.toStdString();
        EXPECT_EQ(program.leftBehind(), QStringList()) << out.toStdString();
        EXPECT_EQ(QDir(program.home()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList())
            << "nothing made in the home";
    }
}

// Settings of an earlier start, with the warning about an old OpenGL on or off.
void writeEarlierStartWarning(const QString& home, bool warn)
{
    ASSERT_TRUE(QDir(home).mkpath(QStringLiteral(".Strativo")));
    QFile config(home + QStringLiteral("/.Strativo/config"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(QByteArray("[General]\nversion=") + ConfigMgr::s_version + "\n[general_]\nshowOpenGLExcept="
                 + (warn ? "true" : "false") + "\n");
}

// An OpenGL older than 2.1: the warning shows unless it was switched off, and its answer
// never stops the start: the window opens.
TEST(StartWithoutOpenGl, AnOldOpenGlIsWarnedOfUnlessSwitchedOffAndTheWindowOpens)
{
    windowApp();
    const QString warning = QStringLiteral("test: box %1|%2").arg(text(37), text(598));
    for (const bool warn : {true, false}) {
        SCOPED_TRACE(warn ? "warning on" : "warning off");
        OwnDisplay display;
        ASSERT_TRUE(display.started()) << "no X server for the program";
        QTemporaryDir home;
        writeEarlierStartWarning(home.path(), warn);
        QProcessEnvironment env = environment({{"STRATIVO_TEST_GL", "1.4"}, {"STRATIVO_TEST_ANSWER_BOXES", "1"}});
        env.insert(QStringLiteral("HOME"), home.path());
        Start program(display, env);
        ASSERT_TRUE(program.told(QStringLiteral("test: window shown"))) << program.output().toStdString();
        EXPECT_EQ(program.output().contains(warning), warn) << program.output().toStdString();
        EXPECT_FALSE(program.output().contains(kReason)) << program.output().toStdString();
        program.signal(SIGTERM);
        ASSERT_TRUE(program.ended());
        EXPECT_TRUE(program.endedByItself()) << program.output().toStdString();
        EXPECT_EQ(program.status(), 0) << program.output().toStdString();
    }
}

} // namespace

namespace {

// Where a window may be current in one thread only (EGL, here on an X server with GLX as well),
// the task thread's context, current all the time, has a surface of its own: the view's
// context is made current on the window beside it, and the view draws.
TEST(StartWithoutOpenGl, TheViewDrawsWhereAWindowIsCurrentInOneThreadOnly)
{
    windowApp();
    OwnDisplay display;
    ASSERT_TRUE(display.started()) << "no X server for the program";
    QTemporaryDir home;
    writeEarlierStartWarning(home.path(), false);
    QProcessEnvironment env = environment({{"QT_XCB_GL_INTEGRATION", "xcb_egl"}, {"STRATIVO_TEST_ANSWER_BOXES", "1"}});
    env.insert(QStringLiteral("HOME"), home.path());
    Start program(display, env);
    ASSERT_TRUE(program.told(QStringLiteral("test: window shown"))) << program.output().toStdString();
    EXPECT_FALSE(program.output().contains(QStringLiteral("test: view lost"))) << program.output().toStdString();
    program.signal(SIGTERM);
    ASSERT_TRUE(program.ended());
    EXPECT_TRUE(program.endedByItself()) << program.output().toStdString();
    EXPECT_EQ(program.status(), 0) << program.output().toStdString();
}

} // namespace

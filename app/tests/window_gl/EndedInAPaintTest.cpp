// The display goes away while the window's thread is inside a paint of the 3D view and a task
// that cannot be cut (a long repair) holds the task thread: the toolkit ends the process from
// inside that paint, and the program's end runs there, in the middle of the exit. Whatever the
// interrupted paint and the exit's teardown leave behind, the end takes no lock they hold:
// the program ends every time, within the end's bound, its task's work dropped and nothing of
// its own left in the system.
#include "WindowTestApp.h"
#include "ProgramUnderTest.h"

namespace {

constexpr qint64 kEndBoundMs = 3000;
constexpr int kRuns = 20;

TEST(EndedInAPaint, TheDisplayLostInsideAPaintWhileATaskRunsEndsTheProgramEveryTime)
{
    windowApp();
    QProcessEnvironment held;
    held.insert(QStringLiteral("STRATIVO_TEST_HOLD_TASK"), QStringLiteral("1"));
    held.insert(QStringLiteral("STRATIVO_TEST_HOLD_PAINT"), QStringLiteral("1"));
    const EndRow displayLost{"the display going away", 0, true, 1};
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE(run);
        OwnDisplay display;
        ASSERT_TRUE(display.started()) << "no X server for the program";
        QTemporaryDir home;
        ASSERT_TRUE(writeEarlierStart(home));
        ProgramWithPrinter program(display, home.path(), 0, QString(), held);
        ASSERT_TRUE(program.told("task held")) << program.output().toStdString();
        ASSERT_TRUE(program.told("painting")) << program.output().toStdString();
        const TimedEnd end = endTimed(program, display, displayLost, kEndBoundMs);
        ASSERT_TRUE(end.ended) << "still up after the display went away";
        const QString log = program.output() + logIn(home.path());
        std::printf("[ measured ] run %d: %lld ms (bound %lld ms)\n", run, static_cast<long long>(end.ms),
                    static_cast<long long>(end.boundMs));
        EXPECT_EQ(program.exitCode(), displayLost.status) << log.toStdString();
        EXPECT_LT(end.ms, end.boundMs) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("its work is dropped"))) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("did not end within"))) << log.toStdString();
        EXPECT_EQ(QDir(home.path()).entryList({QStringLiteral("qipc_*")}, QDir::Files | QDir::Hidden),
                  QStringList());
    }
}

} // namespace

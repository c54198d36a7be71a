// A USB printer that stops answering holds no end: the program, connected to a simulated
// printer on a simulated USB bus whose board hangs once connected, is ended while its link
// waits on the printer, and ends within its bound by its own path, not the forced one.
#include "WindowTestApp.h"
#include "ProgramUnderTest.h"
#include "ThreadsLeft.h"

namespace {

// The bound the program's end keeps on an idle machine, measured from the request to the
// process's end: a transfer waiting on the printer would alone take 3 s.
constexpr qint64 kEndBoundMs = 3000;

// The toolkit ends the program with status 1 when its display goes away.
const EndRow kEndRows[] = {
    {"SIGTERM", SIGTERM, false, 0},
    {"Quit", 0, false, 0},
    {"the display going away", 0, true, 1},
};

TEST(EndedWithSilentUsbPrinter, TheProgramEndsWithinItsBoundByItsOwnPath)
{
    windowApp();
    for (const EndRow& e : kEndRows) {
        SCOPED_TRACE(std::string("ended by ") + e.name);
        OwnDisplay display;
        ASSERT_TRUE(display.started()) << "no X server for the program";
        QTemporaryDir home;
        ASSERT_TRUE(writeEarlierStart(home));
        QProcessEnvironment usb;
        usb.insert(QStringLiteral("STRATIVO_TEST_USB_PRINTER"), QStringLiteral("silent"));
        ProgramWithPrinter program(display, home.path(), 0, QString(), usb);
        const QString waitedOn = QStringLiteral("test: usb printer waited on");
        ASSERT_TRUE(waitUntil([&] { return program.output().contains(waitedOn) || !program.running(); }, 60000))
            << program.output().toStdString();
        ASSERT_TRUE(program.output().contains(waitedOn)) << program.output().toStdString();
        const TimedEnd end = endTimed(program, display, e, kEndBoundMs);
        ASSERT_TRUE(end.ended) << "still up after the end was asked";
        const QString log = program.output();
        std::printf("[ measured ] a silent USB printer, ended by %s: %lld ms (bound %lld ms)\n", e.name,
                    static_cast<long long>(end.ms), static_cast<long long>(end.boundMs));
        EXPECT_EQ(program.exitCode(), e.status) << log.toStdString();
        EXPECT_LT(end.ms, end.boundMs) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("did not end within"))) << log.toStdString();
        EXPECT_EQ(threadsLeft(log), QStringList()) << log.toStdString();
    }
}

} // namespace
